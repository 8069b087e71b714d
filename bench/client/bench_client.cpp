// An operator station logged in to a console stand-in that multicasts the
// match status at 20 Hz and robot status for ten robots at 50 Hz each, from
// a thread of its own. For each new clock value, the time from its datagram
// leaving the sender to the station's clock label showing it, and the CPU
// time of the station's GUI thread. Three runs:
//  - status: the clock moves once a second, as the console's does;
//  - every-status: every match status carries a new clock value (twenty
//    times the clock's repaints, and twenty times the samples);
//  - fight: as status, with the own robot hit every 100 ms (and healed back
//    to full when low), so that the hit fade and the heal floats run; also
//    the longest gap between two paints of the HUD while they run, the
//    window updates a second and the share of the window each repaints.
// Then two floods of console texts, 10,000 a second for the same time, over
// TCP and as datagrams: the longest the GUI thread went without serving a
// 10 ms timer (painting and input wait as long), its CPU, and how much the
// process's resident memory grew.
//
//   tools/netns-run build/bench/bench_client/bench_client [seconds per run] [run]
//   (run: status, every-status, fight, flood-tcp or flood-datagrams)

#include "benchstats.h"
#include "karvona.h"
#include "stationprocess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPaintEvent>
#include <QPropertyAnimation>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

using SteadyClock = std::chrono::steady_clock;

struct KarvonaTestAccess {
    static QUdpSocket* udpSocket(Karvona& w) { return w.udpSocket; }
    static QLabel* clockLabel(Karvona& w) { return w.clockLabel; }
    static QPropertyAnimation* attackAnimation(Karvona& w) { return w.attackAnimation; }
    static const QWidget* oldestFloat(Karvona& w) { return w.floatLabels.isEmpty() ? nullptr : w.floatLabels.first(); }
    static bool connected(Karvona& w) { return w.isConnected(); }
};
using Access = KarvonaTestAccess;

namespace {

constexpr int kOwnId = 3;
constexpr int kOwnHp = 1000;     // a shooter
constexpr int kFirstTimeLeft = 299;

// The console's multicast, written from the wire description.
class StatusSender {
public:
    StatusSender()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
        in_addr loopback{};
        loopback.s_addr = htonl(INADDR_LOOPBACK);
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof(loopback));
        group.sin_family = AF_INET;
        group.sin_port = htons(53628);
        ::inet_pton(AF_INET, "239.255.43.22", &group.sin_addr);
    }
    ~StatusSender() { ::close(fd); }

    void send(quint8 type, const void* payload, quint16 length)
    {
        unsigned char datagram[64] = {0, 255, type, quint8(length & 0xFF), quint8(length >> 8)};
        std::memcpy(datagram + 5, payload, length);
        ::sendto(fd, datagram, 5 + length, 0, reinterpret_cast<sockaddr*>(&group), sizeof(group));
    }
    void matchStatus(quint32 timeLeft)
    {
        unsigned char status[44] = {};
        std::memcpy(status, &timeLeft, 4);
        status[4] = 0xFF;  // no reason
        status[5] = 0xFF;  // no winner
        std::memset(status + 20, 0xFF, 20);
        send(3, status, sizeof(status));
    }
    void robotStatus(int id, int hp, int hitPosition)
    {
        unsigned char robot[20] = {};
        robot[0] = quint8(id << 4 | 1);
        const quint16 hpWord = quint16((hp & 0x0FFF) | (hitPosition << 12));
        std::memcpy(robot + 1, &hpWord, 2);
        const qint32 x = 20 * id, y = 10 * id;
        std::memcpy(robot + 8, &x, 4);
        std::memcpy(robot + 12, &y, 4);
        send(2, robot, sizeof(robot));
    }

private:
    int fd = -1;
    sockaddr_in group{};
};

struct RunResult {
    std::vector<double> latenciesUs;
    int statusesSent = 0;
    double cpuShare = 0;
    double processCpuShare = 0;   // all its threads (the painter's among them)
    double wallSeconds = 0;
    double longestPaintGapMs = 0;
    double p99PaintGapMs = 0;
    int paintsWhileAnimating = 0;
    int windowUpdates = 0;
    double repaintedShare = 0;   // of the window, summed over the updates
};

// Sends for the given time: every 2 ms one robot status (ten robots, 50 Hz
// each), every 50 ms a match status with a new clock value.
// When each clock value was last sent, in steady-clock nanoseconds.
using SendTimes = std::array<std::atomic<std::int64_t>, 300>;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

struct Scenario {
    const char* name;
    bool newClockEveryStatus;
    bool hits;
};

void sendFor(StatusSender& sender, int seconds, const Scenario& scenario, SendTimes& sentAt,
             std::atomic<int>& statusesSent)
{
    const auto start = SteadyClock::now();
    int hp = kOwnHp;
    for (int step = 0;; ++step) {
        const auto due = start + std::chrono::milliseconds(2 * step);
        std::this_thread::sleep_until(due);
        if (due - start >= std::chrono::seconds(seconds))
            return;
        const int id = step % 10 + 1;
        if (id == kOwnId && scenario.hits && step % 50 == kOwnId - 1) {
            // Every 100 ms a hit of 40, and a heal back to full below 200.
            hp = hp < 200 ? kOwnHp : hp - 40;
        }
        sender.robotStatus(id, id == kOwnId ? hp : 500, step / 50 % 14);
        if (step % 25 == 0) {
            const int n = statusesSent.load();
            const int tick = scenario.newClockEveryStatus ? n : n / 20;
            const quint32 timeLeft = quint32(kFirstTimeLeft - tick % 300);
            // The first datagram of a clock value is the one the label shows.
            if (scenario.newClockEveryStatus || n % 20 == 0)
                sentAt[size_t(timeLeft)].store(nowNs());
            sender.matchStatus(timeLeft);
            statusesSent.store(n + 1);
        }
    }
}

// Paints of the HUD while the hit fade or a heal float runs. A gap counts
// only when one and the same fade, or one and the same oldest float, runs at
// both of its ends: between a fade's end and the next hit nothing moves.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(Karvona& window)
        : window(window), background(window.findChild<QWidget*>("backgroundLabel"))
    {
        connect(Access::attackAnimation(window), &QAbstractAnimation::stateChanged, this,
                [this](QAbstractAnimation::State state) {
                    if (state == QAbstractAnimation::Running)
                        ++fadeRun;
                });
    }
    double longestGapMs = 0;
    std::vector<double> gapsMs;
    int paints = 0;
    int updates = 0;
    double repaintedShare = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The background covers the window beneath every other layer: each
        // update of the window paints it, over the whole area repainted.
        if (event->type() == QEvent::Paint && widget == background) {
            ++updates;
            qint64 area = 0;
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                area += qint64(rect.width()) * rect.height();
            repaintedShare += double(area) / (double(window.width()) * window.height());
        }
        if (event->type() == QEvent::Paint && widget && widget->window() == &window) {
            const bool fading = Access::attackAnimation(window)->state() == QAbstractAnimation::Running;
            const QWidget* float0 = Access::oldestFloat(window);
            const auto now = SteadyClock::now();
            const bool sameFade = fading && lastFading && fadeRun == lastFadeRun;
            const bool sameFloat = float0 && float0 == lastFloat;
            if (sameFade || sameFloat) {
                const double gap = std::chrono::duration<double, std::milli>(now - last).count();
                longestGapMs = std::max(longestGapMs, gap);
                // Paints of one update come within a millisecond: one gap per update.
                if (gap > 1.0)
                    gapsMs.push_back(gap);
                ++paints;
            }
            lastFading = fading;
            lastFadeRun = fadeRun;
            lastFloat = float0;
            last = now;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Karvona& window;
    QWidget* background;
    SteadyClock::time_point last;
    int fadeRun = 0;
    int lastFadeRun = -1;
    bool lastFading = false;
    const QWidget* lastFloat = nullptr;
};

// CPU seconds the whole process has used, all its threads.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

RunResult run(Karvona& station, StatusSender& sender, int seconds, const Scenario& scenario)
{
    RunResult result;
    SendTimes sentAt{};
    std::atomic<int> statusesSent{0};

    // Runs right after the station's own reader: the label shows what the
    // reader has just set.
    QString shown = Access::clockLabel(station)->text();
    const auto onDatagrams = [&] {
        const QString text = Access::clockLabel(station)->text();
        if (text == shown)
            return;
        shown = text;
        const int timeLeft = text.section(':', 0, 0).toInt() * 60 + text.section(':', 1, 1).toInt();
        // A datagram of the run before, still on its way, has no send time here.
        const std::int64_t sent = timeLeft >= 0 && timeLeft < 300 ? sentAt[size_t(timeLeft)].load() : 0;
        if (sent != 0)
            result.latenciesUs.push_back(double(nowNs() - sent) / 1000.0);
    };
    const QMetaObject::Connection watch =
        QObject::connect(Access::udpSocket(station), &QUdpSocket::readyRead, &station, onDatagrams);
    // Every widget of the window that paints counts as painted.
    PaintWatch paints(station);
    if (scenario.hits)
        qApp->installEventFilter(&paints);

    const double cpuStart = threadCpuSeconds();
    const double processCpuStart = processCpuSeconds();
    const auto wallStart = SteadyClock::now();
    double sendingCpu = 0;
    std::thread sending([&] {
        sendFor(sender, seconds, scenario, sentAt, statusesSent);
        sendingCpu = threadCpuSeconds();
    });
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000 + 300, &loop, &QEventLoop::quit);
    loop.exec();
    sending.join();
    result.cpuShare = (threadCpuSeconds() - cpuStart)
                      / std::chrono::duration<double>(SteadyClock::now() - wallStart).count();
    result.wallSeconds = std::chrono::duration<double>(SteadyClock::now() - wallStart).count();
    // Without the sending thread, which belongs to the console's side.
    result.processCpuShare = (processCpuSeconds() - processCpuStart - sendingCpu) / result.wallSeconds;
    result.statusesSent = statusesSent.load();
    result.longestPaintGapMs = paints.longestGapMs;
    result.p99PaintGapMs = percentile(paints.gapsMs, 0.99);
    result.paintsWhileAnimating = paints.paints;
    result.windowUpdates = paints.updates;
    result.repaintedShare = paints.repaintedShare;
    QObject::disconnect(watch);
    qApp->removeEventFilter(&paints);
    return result;
}

void report(const char* name, const RunResult& r)
{
    std::printf("%s: %d match statuses sent, %zu new clock values seen over %.1f s\n", name, r.statusesSent,
                r.latenciesUs.size(), r.wallSeconds);
    std::printf("  datagram to clock label (us): p50 %.1f  p99 %.1f  max %.1f\n", percentile(r.latenciesUs, 0.50),
                percentile(r.latenciesUs, 0.99), percentile(r.latenciesUs, 1.0));
    std::printf("  GUI thread CPU: %.2f%% of a core (the whole station: %.2f%%)\n", r.cpuShare * 100.0,
                r.processCpuShare * 100.0);

    if (r.paintsWhileAnimating > 0)
        std::printf("  longest gap between paints while the fade or a float runs: %.1f ms, p99 %.1f ms (%d paint "
                    "events)\n", r.longestPaintGapMs, r.p99PaintGapMs, r.paintsWhileAnimating);
    if (r.windowUpdates > 0)
        std::printf("  window updates: %.1f a second, each repainting %.1f%% of the window on average\n",
                    r.windowUpdates / r.wallSeconds, 100.0 * r.repaintedShare / r.windowUpdates);
}

double residentMegabytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> pages = statm.readAll().split(' ');
    return pages.size() > 1 ? pages[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

struct FloodResult {
    int textsSent = 0;
    double longestStallMs = 0;
    double cpuShare = 0;
    double memoryGrowthMb = 0;
};

// 10,000 texts a second, ten every millisecond, through the console's TCP
// connection to the station (a blocking send: a station that reads no more
// slows the sender) or as datagrams.
FloodResult flood(StatusSender& sender, int stationFd, int seconds, bool overTcp)
{
    FloodResult result;
    std::atomic<int> sent{0};
    const double memoryStart = residentMegabytes();
    const auto sending = [&] {
        const auto start = SteadyClock::now();
        for (int step = 0;; ++step) {
            const auto due = start + std::chrono::milliseconds(step);
            std::this_thread::sleep_until(due);
            if (due - start >= std::chrono::seconds(seconds))
                return;
            for (int i = 0; i < 10; ++i) {
                const QByteArray text = "flood text " + QByteArray::number(sent.load());
                if (overTcp) {
                    QByteArray message(5, '\0');
                    message[1] = char(255);
                    message[2] = 1;
                    message[3] = char(text.size());
                    message += text;
                    (void)::send(stationFd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
                } else {
                    sender.send(1, text.constData(), quint16(text.size()));
                }
                sent.fetch_add(1);
            }
        }
    };
    QElapsedTimer sinceTick;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        result.longestStallMs = std::max(result.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    const double cpuStart = threadCpuSeconds();
    const auto wallStart = SteadyClock::now();
    sinceTick.start();
    ticker.start(10);
    std::thread thread(sending);
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000 + 300, &loop, &QEventLoop::quit);
    loop.exec();
    thread.join();
    result.cpuShare = (threadCpuSeconds() - cpuStart)
                      / std::chrono::duration<double>(SteadyClock::now() - wallStart).count();
    result.memoryGrowthMb = residentMegabytes() - memoryStart;
    result.textsSent = sent.load();
    return result;
}

void report(const char* name, const FloodResult& r)
{
    std::printf("%s: %d texts sent\n", name, r.textsSent);
    std::printf("  longest the GUI thread served no 10 ms timer: %.1f ms\n", r.longestStallMs);
    std::printf("  GUI thread CPU: %.2f%% of a core; resident memory grew by %.1f MB\n", r.cpuShare * 100.0,
                r.memoryGrowthMb);
}

} // namespace

int main(int argc, char** argv)
{
    // The HUD's own screen: 1920x1080.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KARVONA_BENCH_SCREEN);
    // The station's settings and log stay in a folder of the run.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    prepareStationProcess();   // as the program runs
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 60;
    {
        QSettings settings("Karvona", "BrakkoClient");
        settings.setValue("ServerAddress", "127.0.0.1");
        settings.setValue("RobotName", "bench");
        settings.setValue("RobotId", QString::number(kOwnId));
        settings.setValue("Team", 0);
    }

    // The console's TCP side only needs to accept the login.
    QTcpServer console;
    console.listen(QHostAddress("127.0.0.1"), 5555);
    QTcpSocket* stationSocket = nullptr;
    QObject::connect(&console, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = console.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            stationSocket = socket;
        }
    });

    // Pixolet is missing beside the bench: the box is answered.
    QTimer boxCloser;
    QObject::connect(&boxCloser, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    boxCloser.start(20);
    Karvona station;
    boxCloser.stop();

    // The watchdog logs in on the first tick after the multicast arrives.
    StatusSender sender;
    QElapsedTimer wait;
    wait.start();
    while (!Access::connected(station) && wait.elapsed() < 10000) {
        sender.matchStatus(kFirstTimeLeft);
        app.processEvents(QEventLoop::AllEvents, 50);
    }
    if (!Access::connected(station)) {
        std::fprintf(stderr, "the station did not log in\n");
        return 1;
    }

    // A warm-up fight first: every hit picture has been shown once.
    run(station, sender, 3, Scenario{"warm-up", false, true});
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const Scenario scenarios[] = {{"status", false, false}, {"every-status", true, false}, {"fight", false, true}};
    for (const Scenario& scenario : scenarios) {
        if (only.isEmpty() || only == scenario.name)
            report(scenario.name, run(station, sender, seconds, scenario));
    }
    const int stationFd = stationSocket ? int(stationSocket->socketDescriptor()) : -1;
    for (const bool overTcp : {true, false}) {
        const char* name = overTcp ? "flood-tcp" : "flood-datagrams";
        if (only.isEmpty() || only == name)
            report(name, flood(sender, stationFd, seconds, overTcp));
    }
    return 0;
}
