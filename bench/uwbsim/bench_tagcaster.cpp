// Tagcaster's send rate: the window runs for some seconds with a listener on
// the console's port in this process; after one second of warming up, the
// rounds per second, the gaps between two rounds of tag 1 and the GUI
// thread's CPU time per round (the listener's included) are reported. The
// tag 6 lines go to /dev/null.
//
//   tools/netns-run build/bench/bench_tagcaster [seconds]

#include "benchstats.h"
#include "uwbdata.h"
#include "vizi_ruzavovo.h"

#include <QApplication>
#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

using SteadyClock = std::chrono::steady_clock;

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;

    QUdpSocket listener;
    if (!listener.bind(QHostAddress::LocalHost, 5558, QUdpSocket::ShareAddress)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:5558\n");
        return 1;
    }
    std::vector<SteadyClock::time_point> rounds;
    long datagrams = 0;
    QObject::connect(&listener, &QUdpSocket::readyRead, [&] {
        while (listener.hasPendingDatagrams()) {
            QByteArray datagram(listener.pendingDatagramSize(), '\0');
            listener.readDatagram(datagram.data(), datagram.size());
            UWBData record;
            if (!readUwbDatagram(datagram, record))
                continue;
            ++datagrams;
            if (record.tagId == 1)
                rounds.push_back(SteadyClock::now());
        }
    });

    VIZIruzavovo window;
    window.show();
    double cpuStart = 0;
    std::size_t firstRound = 0;
    SteadyClock::time_point start;
    QTimer::singleShot(1000, [&] {
        cpuStart = threadCpuSeconds();
        firstRound = rounds.size();
        start = SteadyClock::now();
    });
    QTimer::singleShot((seconds + 1) * 1000, &app, &QApplication::quit);
    app.exec();
    const double cpu = threadCpuSeconds() - cpuStart;
    const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();

    std::vector<double> gapsMs;
    for (std::size_t i = firstRound + 1; i < rounds.size(); ++i)
        gapsMs.push_back(std::chrono::duration<double, std::milli>(rounds[i] - rounds[i - 1]).count());
    const std::size_t counted = rounds.size() - firstRound;
    std::fprintf(stderr,
                 "%.1f s: %zu rounds (%.1f per second), %ld datagrams in all; gap between "
                 "rounds p50 %.2f ms, p99 %.2f ms, max %.2f ms; GUI thread CPU %.1f us per round\n",
                 elapsed, counted, double(counted) / elapsed, datagrams, percentile(gapsMs, 0.5),
                 percentile(gapsMs, 0.99), percentile(gapsMs, 1.0),
                 counted == 0 ? 0.0 : cpu / double(counted) * 1e6);
    return 0;
}
