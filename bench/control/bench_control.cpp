// A station on an X server of its own writes its control frames to a
// pseudo-terminal for a minute, while its GUI thread follows a console's
// 20 Hz match status and ten robots' status at 50 Hz each, and the mouse
// moves through XTest every 2 to 9 ms. Taken from the frames read at the
// terminal: the period error of the frames (p50, p99, max), and the age of a
// mouse movement when the frame carrying it is read, from the moment the
// movement was sent to the X server.
//
// Beside the station, a reference thread writes a frame every 10 ms from a
// bare timer to a second terminal, read the same way: its period error is
// what this machine's scheduling allows at that moment.
//
//   tools/netns-run build/bench/bench_control/bench_control [seconds] [--idle-gui]
//
// --idle-gui leaves the console out: the GUI thread only serves the mouse.

#include "benchstats.h"
#include "commandmanager.h"
#include "controlframes.h"
#include "stationfixture.h"
#include "stationprocess.h"
#include "testconsole.h"
#include "xtestdriver.h"
#include "xvfbserver.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kOwnRobot = 3;          // red 3, as the saved settings say
constexpr int kMatchPeriodMs = 50;    // 20 Hz
constexpr int kRobotPeriodMs = 2;     // ten robots at 50 Hz each
constexpr int kTickMs = 10;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void report(const char* what, const std::vector<double>& values)
{
    std::printf("%-40s n=%-6zu p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms\n", what, values.size(),
                percentile(values, 0.50), percentile(values, 0.99),
                values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()));
}

// |period - 10 ms| between frames read one after the other; frames whose
// numbers are not consecutive are left out and counted.
std::vector<double> periodErrors(const QList<ControlFrameCollector::Entry>& entries, int* gaps)
{
    std::vector<double> errors;
    for (int i = 1; i < entries.size(); ++i) {
        if (entries[i].frame.sequence != std::uint16_t(entries[i - 1].frame.sequence + 1)) {
            ++*gaps;
            continue;
        }
        errors.push_back(std::abs(ms(entries[i].readAt - entries[i - 1].readAt) - kTickMs));
    }
    return errors;
}

// The console's side, on a thread of its own: it accepts the station's login
// and multicasts the match status and every robot's status, the robots
// moving on the minimap and now and then hit.
class ConsoleFeed : public QObject {
public:
    void start()
    {
        console = new TestConsole;
        console->setParent(this);
        console->listen();
        auto* match = new QTimer(this);
        match->setTimerType(Qt::PreciseTimer);
        connect(match, &QTimer::timeout, this, [this] {
            ConsoleMatch status;
            status.timeLeft = quint32(300 - (++matchCount / 20) % 300);
            console->multicast(TestStation::TypeGameStatus, TestConsole::matchStatus(status));
        });
        match->start(kMatchPeriodMs);
        auto* robots = new QTimer(this);
        robots->setTimerType(Qt::PreciseTimer);
        connect(robots, &QTimer::timeout, this, [this] {
            const quint64 n = robotCount++;
            const int id = 1 + int(n % 10);
            ConsoleRobot robot;
            robot.address = quint8(id << 4 | 3);
            robot.hp = 600 - int(n / 500 % 6) * 20;   // a hit every second
            robot.x = int((n / 10 + quint64(id) * 30) % 318);
            robot.y = int((n / 10 + quint64(id) * 15) % 160);
            console->multicast(TestStation::TypeRobotStatus, TestConsole::robotStatus(robot));
        });
        robots->start(kRobotPeriodMs);
    }

private:
    TestConsole* console = nullptr;
    quint64 matchCount = 0;
    quint64 robotCount = 0;
};

// A bare 10 ms timer on a thread of its own writing a control frame to a
// terminal of its own.
class ReferenceTicker : public QObject {
public:
    explicit ReferenceTicker(PtyPair& pty)
    {
        link.openPort(pty.devicePath().c_str(), 0, 0, true);
    }
    void start()
    {
        timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this] {
            const ControlStatusRecord record{};
            link.sendLongCommand(CMD_CONTROL_STATUS, reinterpret_cast<const unsigned char*>(&record),
                                 int(sizeof record));
        });
        timer->start(kTickMs);
    }
    void stop() { delete timer; }

private:
    CommandManager link;
    QTimer* timer = nullptr;
};

struct Movement {
    Clock::time_point sentAt;
    std::int16_t dx;
    std::int16_t dy;
};

// Moves the mouse at random intervals, each movement with deltas of its own
// so that its frame can be found.
class MouseHand {
public:
    void start()
    {
        thread = std::thread([this] {
            XTestDriver hand;
            std::mt19937 random(7);
            std::uniform_int_distribution<int> pause(2000, 9000);
            for (int n = 0; !stopping; ++n) {
                const std::int16_t dx = std::int16_t(1 + n % 100);
                const std::int16_t dy = std::int16_t(-1 - n % 50);
                movements.push_back({Clock::now(), dx, dy});
                hand.moveBy(dx, dy);
                std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
            }
        });
    }
    std::vector<Movement> stop()
    {
        stopping = true;
        thread.join();
        return movements;
    }

private:
    std::atomic<bool> stopping{false};
    std::thread thread;
    std::vector<Movement> movements;
};

// For each movement, the first frame read after it that carries its deltas
// (within 50 ms); a movement replaced before a tick, or gone idle, has none.
std::vector<double> movementAges(const std::vector<Movement>& movements,
                                 const QList<ControlFrameCollector::Entry>& entries, int* unsent)
{
    std::vector<double> ages;
    int first = 0;
    for (const Movement& movement : movements) {
        while (first < entries.size() && entries[first].readAt < movement.sentAt)
            ++first;
        bool found = false;
        for (int i = first; i < entries.size() && entries[i].readAt < movement.sentAt + std::chrono::milliseconds(50);
             ++i) {
            const ControlStatusRecord& record = entries[i].frame.record;
            if (record.mouseDX == movement.dx && record.mouseDY == movement.dy) {
                ages.push_back(ms(entries[i].readAt - movement.sentAt));
                found = true;
                break;
            }
        }
        *unsent += found ? 0 : 1;
    }
    return ages;
}

} // namespace

int main(int argc, char** argv)
{
    XvfbServer xvfb;
    if (!xvfb.start(QStringLiteral("1920x1080x24"))) {
        std::fprintf(stderr, "bench_control: %s\n", qPrintable(xvfb.why()));
        return 1;
    }
    prepareStationProcess();   // as the program runs
    QApplication app(argc, argv);
    int seconds = 60;
    bool idleGui = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--idle-gui") == 0)
            idleGui = true;
        else
            seconds = std::max(1, std::atoi(argv[i]));
    }

    PtyPair controller;
    qputenv("KARVONA_SIMULATED_PORTS", (controller.portName() + "=fff0:0008").toLatin1());
    StationSettings settings;
    settings.id = QString::number(kOwnRobot);
    writeStationSettings(settings);

    QThread consoleThread;
    ConsoleFeed feed;
    feed.moveToThread(&consoleThread);
    consoleThread.start();
    if (!idleGui)
        QMetaObject::invokeMethod(&feed, [&feed] { feed.start(); }, Qt::BlockingQueuedConnection);

    ControlFrameCollector frames(controller);
    MessageBoxCloser closer;
    Karvona station;
    if (!QTest::qWaitFor([&] { return Access::mouseCaptured(station) && (idleGui || Access::connected(station)); },
                         10000)) {
        std::fprintf(stderr, "bench_control: the station did not capture the mouse and log in\n");
        return 1;
    }

    PtyPair referencePty;
    ControlFrameCollector referenceFrames(referencePty);
    QThread referenceThread;
    ReferenceTicker reference(referencePty);
    reference.moveToThread(&referenceThread);
    referenceThread.start();
    QMetaObject::invokeMethod(&reference, [&reference] { reference.start(); }, Qt::BlockingQueuedConnection);

    MouseHand hand;
    frames.clear();
    referenceFrames.clear();
    const double cpuBefore = threadCpuSeconds();
    const Clock::time_point start = Clock::now();
    hand.start();
    // A real event loop: QTest::qWait would leave the GUI thread asleep in
    // 10 ms steps between its rounds of events.
    QEventLoop run;
    QTimer::singleShot(seconds * 1000, &run, &QEventLoop::quit);
    run.exec();
    const std::vector<Movement> movements = hand.stop();
    const double guiCpu = threadCpuSeconds() - cpuBefore;
    const double elapsed = ms(Clock::now() - start) / 1000.0;
    const QList<ControlFrameCollector::Entry> entries = frames.entries();
    const QList<ControlFrameCollector::Entry> referenceEntries = referenceFrames.entries();

    int gaps = 0;
    int referenceGaps = 0;
    int unsent = 0;
    const std::vector<double> periodError = periodErrors(entries, &gaps);
    const std::vector<double> referenceError = periodErrors(referenceEntries, &referenceGaps);
    const std::vector<double> ages = movementAges(movements, entries, &unsent);

    std::printf("bench_control: %.1f s, %s, %lld frames (%.1f per second), %d gaps in the numbering, "
                "%d malformed bytes\n",
                elapsed, idleGui ? "GUI thread idle" : "console feed 20 Hz + 10 x 50 Hz",
                static_cast<long long>(entries.size()), double(entries.size()) / elapsed, gaps,
                frames.malformedBytes());
    report("station: period error |period - 10 ms|", periodError);
    report("reference timer: period error", referenceError);
    report("movement age, sent to frame read", ages);
    std::printf("%zu movements sent, %d replaced or gone idle before a tick\n", movements.size(), unsent);
    std::printf("station GUI thread CPU: %.1f%% of a core\n", 100.0 * guiCpu / elapsed);

    QMetaObject::invokeMethod(&reference, [&reference] { reference.stop(); }, Qt::BlockingQueuedConnection);
    referenceThread.quit();
    referenceThread.wait();
    QMetaObject::invokeMethod(&feed, [&feed] { qDeleteAll(feed.children()); }, Qt::BlockingQueuedConnection);
    consoleThread.quit();
    consoleThread.wait();
    return 0;
}
