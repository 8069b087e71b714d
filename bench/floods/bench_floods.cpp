// What anyone on the match network can make the console do, measured:
//  1. the cost of one log line as the log window fills (0 to 100,000 lines);
//  2. the longest gap of the 50 ms match status multicast while a station
//     floods the console before any login: one 10 KB write of 2,000 five-byte
//     messages with an out-of-range sender, on 50 connections one after
//     another;
//  3. the same while 2,000 connections are opened and closed as fast as the
//     machine allows.
// The floods and the status receiver are plain sockets on threads of their
// own; the console runs its real timers on the GUI thread.
//
//   tools/netns-run build/bench/bench_floods/bench_floods

#include "brakkoserver.h"
#include "logsdlg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

struct BrakkoServerTestAccess {
    static int logLines(BrakkoServer& w) { return w.logsDlg->findChild<QListWidget*>()->count(); }
};

namespace {

using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// Microseconds per line for 1,000 lines added to a log window that already
// holds `filled` lines, the event loop run after each line as the console's
// slots do.
void measureLogLineCost()
{
    std::printf("log line cost (1,000 lines, event loop run after each):\n");
    for (int filled : {0, 10000, 100000}) {
        LogsDlg logs;
        logs.resize(480, 791);
        logs.show();
        for (int i = 0; i < filled; ++i)
            logs.appendLog(QStringLiteral("Client Id out of range! "), LOG_LEVEL_SYSTEM);
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 1000; ++i) {
            logs.appendLog(QStringLiteral("Client Id out of range! "), LOG_LEVEL_SYSTEM);
            QCoreApplication::processEvents();
        }
        std::printf("  with %6d lines: %7.1f us per line\n", filled, double(timer.nsecsElapsed()) / 1e6);
    }
}

// Arrival times of the match status datagrams (type 3) at the group.
class StatusReceiver {
public:
    StatusReceiver()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53628);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ip_mreq group{};
        group.imr_multiaddr.s_addr = inet_addr("239.255.43.22");
        group.imr_interface.s_addr = inet_addr("127.0.0.1");
        ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group);
        timeval timeout{0, 200000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        thread = std::thread([this] { run(); });
    }
    ~StatusReceiver()
    {
        stop = true;
        thread.join();
        ::close(fd);
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        arrivals.clear();
    }
    // Longest gap between two status datagrams, and how many came.
    std::pair<double, size_t> longestGap()
    {
        std::lock_guard<std::mutex> lock(mutex);
        double longest = 0;
        for (size_t i = 1; i < arrivals.size(); ++i)
            longest = std::max(longest, std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
        return {longest, arrivals.size()};
    }

private:
    void run()
    {
        char buffer[256];
        while (!stop) {
            const ssize_t size = ::recv(fd, buffer, sizeof buffer, 0);
            if (size >= 5 && buffer[2] == 3) {
                std::lock_guard<std::mutex> lock(mutex);
                arrivals.push_back(SteadyClock::now());
            }
        }
    }
    int fd = -1;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<SteadyClock::time_point> arrivals;
    std::thread thread;
};

int connectToConsole()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(5555);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// 2,000 five-byte messages with sender 200, in one write, on each of
// `connections` connections in turn.
void rejectedMessageFlood(int connections)
{
    std::vector<char> burst;
    for (int i = 0; i < 2000; ++i) {
        const char message[5] = {char(0xFF), char(200), 1, 0, 0};
        burst.insert(burst.end(), message, message + 5);
    }
    for (int c = 0; c < connections; ++c) {
        const int fd = connectToConsole();
        if (fd < 0)
            continue;
        (void)::write(fd, burst.data(), burst.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::close(fd);
    }
}

void quickConnections(int connections)
{
    for (int c = 0; c < connections; ++c) {
        const int fd = connectToConsole();
        if (fd >= 0)
            ::close(fd);
    }
}

// Runs a flood on its own thread while the console's event loop runs, then
// another second, and prints the status period seen meanwhile.
void measureFlood(BrakkoServer& console, StatusReceiver& receiver, const char* name, void (*flood)(int), int count)
{
    receiver.clear();
    const int linesBefore = BrakkoServerTestAccess::logLines(console);
    const auto start = SteadyClock::now();
    std::atomic<bool> done{false};
    std::thread flooder([&] {
        flood(count);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    flooder.join();
    const double floodMs = msSince(start);
    const auto settle = SteadyClock::now();
    while (msSince(settle) < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto [gap, datagrams] = receiver.longestGap();
    std::printf("%s: flood %.0f ms, %zu status datagrams, longest gap %.1f ms, %d log lines added\n", name,
                floodMs, datagrams, gap, BrakkoServerTestAccess::logLines(console) - linesBefore);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir workDir;
    QDir(workDir.path()).mkdir("databases");
    QDir::setCurrent(workDir.path());

    measureLogLineCost();

    BrakkoServer console;
    console.show();
    StatusReceiver receiver;
    QElapsedTimer warmUp;
    warmUp.start();
    while (warmUp.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    measureFlood(console, receiver, "rejected messages, 50 connections x 2,000", rejectedMessageFlood, 50);
    measureFlood(console, receiver, "2,000 quick connections", quickConnections, 2000);
    return 0;
}
