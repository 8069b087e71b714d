// Ten operator stations logged in, the 50 ms match status and the heartbeat
// running, and status frames handed to the console 100 times a second. For
// each frame the time from entering the console to its robot status datagram
// at a station is taken; the console's GUI thread CPU time is read around the
// run. The stations live on a thread of their own.
//
//   tools/netns-run build/bench/bench_stations/bench_stations [seconds]

#include "benchstats.h"
#include "brakkoserver.h"
#include "frameformat.h"
#include "teststation.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

using SteadyClock = std::chrono::steady_clock;

struct BrakkoServerTestAccess {
    static bool allOnline(BrakkoServer& w)
    {
        return std::all_of(w.robotRows.begin(), w.robotRows.end(),
                           [](const RobotRow* row) { return row->online == 1; });
    }
    // The status-frame handler, as the serial side hands a frame over.
    static void statusFrame(BrakkoServer& w, const CommonHeader* frame) { w.onRobotCmdReceived(frame); }
};
using Access = BrakkoServerTestAccess;

namespace {

constexpr int kStations = 10;
constexpr int kFrameIntervalMs = 10;

// Arrival times of robot status datagrams, keyed by the sequence number the
// frame carried in its weak-point flags.
class Arrivals {
public:
    void record(quint32 sequence, SteadyClock::time_point at)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (sequence < times.size() && times[sequence] == SteadyClock::time_point())
            times[sequence] = at;
    }
    void resize(size_t count) { times.assign(count, SteadyClock::time_point()); }
    std::vector<SteadyClock::time_point> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return times;
    }

private:
    std::mutex mutex;
    std::vector<SteadyClock::time_point> times;
};

// The ten stations, made and run on the stations' thread.
class StationFleet : public QObject {
public:
    explicit StationFleet(Arrivals& arrivals) : arrivals(arrivals) {}

    void start()
    {
        for (int index = 0; index < kStations; ++index) {
            auto* station = new TestStation(this);
            station->joinStatusGroup();
            if (!station->connectToConsole("127.0.0.1", 5555))
                std::fprintf(stderr, "station %d could not connect\n", index);
            station->login(quint8(index), "bench " + QByteArray::number(index));
            if (index == 0)
                connect(station, &TestStation::datagramReceived, this, &StationFleet::onDatagram);
            // Every station keeps its list short, as a real one parses and forgets.
            connect(station, &TestStation::datagramReceived, station, [station] { station->datagrams.clear(); });
        }
    }

private:
    void onDatagram(const StationMessage& message)
    {
        if (message.type != TestStation::TypeRobotStatus || message.payload.size() != 20)
            return;
        quint32 sequence = 0;
        std::memcpy(&sequence, message.payload.constData() + 4, sizeof(sequence));
        arrivals.record(sequence, SteadyClock::now());
    }

    Arrivals& arrivals;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    // The console makes its database under the working folder.
    QTemporaryDir workDir;
    QDir::setCurrent(workDir.path());
    QDir().mkdir("databases");
    const size_t frameCount = size_t(seconds) * (1000 / kFrameIntervalMs);

    // Its match tick sends the status every 50 ms, its heartbeat every second.
    BrakkoServer console;

    Arrivals arrivals;
    arrivals.resize(frameCount);
    QThread stationThread;
    StationFleet fleet(arrivals);
    fleet.moveToThread(&stationThread);
    QObject::connect(&stationThread, &QThread::started, &fleet, [&] { fleet.start(); });
    stationThread.start();

    QElapsedTimer loginWait;
    loginWait.start();
    while (!Access::allOnline(console) && loginWait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!Access::allOnline(console)) {
        std::fprintf(stderr, "the stations did not all log in\n");
        return 1;
    }

    std::vector<SteadyClock::time_point> entered(frameCount);
    size_t sent = 0;
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, &console, [&] {
        if (sent >= frameCount) {
            frames.stop();
            QTimer::singleShot(500, &app, &QCoreApplication::quit);
            return;
        }
        const quint32 sequence = quint32(sent);
        std::uint8_t data[11] = {0x58, 0x02, 0x00};  // 600 hit points
        std::memcpy(data + 3, &sequence, sizeof(sequence));
        std::uint8_t frame[SHORT_FRAME_MAX_LENGTH];
        const int id = int(sent % kStations) + 1;
        buildShortFrame(frame, CMD_STATUS_REPORT, makeRobotAddress(id, 2), std::uint16_t(sent), data,
                        sizeof(data));
        entered[sent] = SteadyClock::now();
        Access::statusFrame(console, reinterpret_cast<const CommonHeader*>(frame));
        ++sent;
    });

    const double cpuStart = threadCpuSeconds();
    const auto wallStart = SteadyClock::now();
    frames.start(kFrameIntervalMs);
    app.exec();
    const double cpuUsed = threadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(SteadyClock::now() - wallStart).count();

    stationThread.quit();
    stationThread.wait();

    std::vector<double> latencies;
    const std::vector<SteadyClock::time_point> arrived = arrivals.snapshot();
    for (size_t i = 0; i < sent; ++i) {
        if (arrived[i] != SteadyClock::time_point())
            latencies.push_back(std::chrono::duration<double, std::micro>(arrived[i] - entered[i]).count());
    }

    std::printf("stations online:        %d\n", kStations);
    std::printf("status frames:          %zu sent, %zu received\n", sent, latencies.size());
    std::printf("frame to datagram (us): p50 %.1f  p99 %.1f  max %.1f\n", percentile(latencies, 0.50),
                percentile(latencies, 0.99), percentile(latencies, 1.0));
    std::printf("console CPU:            %.2f ms per second (%.2f%% of a core) over %.1f s\n",
                cpuUsed / wall * 1000.0, cpuUsed / wall * 100.0, wall);
    return 0;
}
