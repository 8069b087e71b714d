// Twelve referee modules (robots 1-10 and both bases), each on a link device
// of its own (a pseudo-terminal), each reporting 50 times a second, into a
// running console with ten operator stations logged in, as on match day.
// Measured over the run: frames lost between a module and its robot status
// datagram, the console process's CPU time (user and system, all threads),
// and the time from a frame written on its terminal to its datagram
// received.
//
// The modules, the stations and the datagram receiver run in a child
// process, so that the console's process holds nothing but the console.
//
// With "strace" or "perf" after the seconds, the console process is traced
// over the measured interval and its system calls are reported per status
// frame (the CPU and latency figures of such a run are not comparable). With
// "floor", the modules and stations talk to FloorConsole instead: what the
// design alone costs per frame.
//
//   tools/netns-run build/bench/bench_modules/bench_modules [seconds] [floor] [strace|perf]

#include "benchstats.h"
#include "brakkoserver.h"
#include "floorconsole.h"
#include "modulesimulator.h"
#include "netprotocol.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

struct BrakkoServerTestAccess {
    static int stationsOnline(BrakkoServer& w)
    {
        return int(std::count_if(w.robotRows.begin(), w.robotRows.end(),
                                 [](const RobotRow* row) { return row->online == 1; }));
    }
};

namespace {

constexpr int kFramesPerSecond = 50;
constexpr int kWarmUpMs = 1000;
constexpr int kDrainMs = 500;
constexpr std::uint16_t kStatusPort = 53628;
const char* const kStatusGroup = "239.255.43.22";
constexpr std::uint8_t kRobotStatusType = 2;
constexpr std::uint16_t kServerPort = 5555;
constexpr int kStations = 10;

// Messages from the modules' process to the console's.
constexpr char kMeasureStart = 'S';
constexpr char kMeasureEnd = 'E';

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::vector<std::uint8_t> moduleAddresses()
{
    std::vector<std::uint8_t> addresses;
    for (int id = 1; id <= ROBOT_COUNT; ++id)
        addresses.push_back(makeRobotAddress(id, ROBOT_TYPE_SHOOTER + (id - 1) % 3));
    addresses.push_back(ADDRESS_RED_BASE);
    addresses.push_back(ADDRESS_BLUE_BASE);
    return addresses;
}

// Arrival times of robot status datagrams, by module address and the report
// number's low byte (the spare byte of a numbered report).
class DatagramReceiver
{
public:
    bool open()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(kStatusPort);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        ip_mreq membership {};
        inet_pton(AF_INET, kStatusGroup, &membership.imr_multiaddr);
        membership.imr_interface.s_addr = htonl(INADDR_ANY);
        timeval timeout { 0, 100000 };
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
               && setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0;
    }
    void start() { thread = std::thread([this] { run(); }); }
    void stop()
    {
        stopping = true;
        thread.join();
        close(fd);
    }
    // The first arrival of the report after it was written; 0 when it did
    // not come (a report number's low byte comes again 256 reports later).
    std::int64_t arrival(std::uint8_t address, std::uint32_t number, std::int64_t writtenNs) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = arrivals.find({address, std::uint8_t(number)});
        if (found == arrivals.end())
            return 0;
        const auto after = std::lower_bound(found->second.begin(), found->second.end(), writtenNs);
        return after == found->second.end() || *after - writtenNs > kNumberWrapNs ? 0 : *after;
    }

private:
    // Half the time in which a module's report numbers wrap at 256.
    static constexpr std::int64_t kNumberWrapNs = 128LL * 1000000000 / kFramesPerSecond;

    void run()
    {
        unsigned char datagram[512];
        while (!stopping) {
            const ssize_t length = recv(fd, datagram, sizeof datagram, 0);
            const std::int64_t at = nowNs();
            // Header: receiver, sender, type, u16 length; then the 20-byte
            // record: address, hpWord, spare, ...
            if (length != 25 || datagram[2] != kRobotStatusType)
                continue;
            std::lock_guard<std::mutex> lock(mutex);
            arrivals[{datagram[5], datagram[5 + 3]}].push_back(at);
        }
    }

    int fd = -1;
    std::atomic<bool> stopping { false };
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::vector<std::int64_t>> arrivals;
};

// Ten stations logged in over TCP, reading what comes. They stand on other
// machines on match day, so they do not join the status group here: the one
// receiver above stands for the network (each local member would add a
// delivery and a wake-up to every datagram the console sends).
class StationFleet
{
public:
    bool logIn()
    {
        for (int index = 0; index < kStations; ++index) {
            const int tcp = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in console {};
            console.sin_family = AF_INET;
            console.sin_port = htons(kServerPort);
            console.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (tcp < 0 || connect(tcp, reinterpret_cast<sockaddr*>(&console), sizeof console) != 0)
                return false;
            LoginRequest login {};
            login.version = 0x02000003;
            std::snprintf(login.name, sizeof login.name, "bench %d", index);
            login.robotIndex = quint16(index);
            const QByteArray message = buildNetMessage(quint8(NET_SERVER_ID), quint8(index), MSG_LOGIN,
                                                       &login, int(sizeof login));
            if (write(tcp, message.constData(), size_t(message.size())) != ssize_t(message.size()))
                return false;
            fds.push_back(tcp);
        }
        thread = std::thread([this] { run(); });
        return true;
    }
    void stop()
    {
        stopping = true;
        thread.join();
        for (const int fd : fds)
            close(fd);
    }

private:
    void run()
    {
        std::vector<pollfd> polled;
        for (const int fd : fds)
            polled.push_back({fd, POLLIN, 0});
        char buffer[2048];
        while (!stopping) {
            if (poll(polled.data(), polled.size(), 100) <= 0)
                continue;
            for (const pollfd& entry : polled) {
                if (entry.revents & POLLIN)
                    [[maybe_unused]] const ssize_t n = recv(entry.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            }
        }
    }

    std::vector<int> fds;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

// The child: twelve link devices, one module each, and ten stations.
int runModules(int seconds, int toConsole, int fromConsole)
{
    const std::vector<std::uint8_t> addresses = moduleAddresses();
    std::vector<std::unique_ptr<ModuleSimulator>> devices;
    std::string entries;
    for (const std::uint8_t address : addresses) {
        auto device = std::make_unique<ModuleSimulator>();
        device->addModule(address, 0x1000u + address,
                          std::uint16_t(maxHpForType(robotAddressType(address))));
        device->setNumberedReports(true);
        entries += (entries.empty() ? "" : ",") + device->simulatedPortsEntry().toStdString();
        devices.push_back(std::move(device));
    }
    entries += "\n";
    if (write(toConsole, entries.data(), entries.size()) != ssize_t(entries.size()))
        return 1;

    DatagramReceiver receiver;
    if (!receiver.open()) {
        std::fprintf(stderr, "no multicast receiver\n");
        return 1;
    }
    receiver.start();
    for (const auto& device : devices) {
        if (!device->waitForAttached(10000)) {
            std::fprintf(stderr, "the console did not open %s\n", qPrintable(device->portName()));
            return 1;
        }
    }
    StationFleet stations;
    if (!stations.logIn()) {
        std::fprintf(stderr, "the stations could not log in\n");
        return 1;
    }
    for (const auto& device : devices)
        device->startReporting(kFramesPerSecond);
    std::this_thread::sleep_for(std::chrono::milliseconds(kWarmUpMs));

    const std::int64_t start = nowNs();
    [[maybe_unused]] ssize_t signalled = write(toConsole, &kMeasureStart, 1);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::int64_t end = nowNs();
    size_t written = 0;
    for (const auto& device : devices) {
        for (const ModuleSimulator::WrittenReport& report : device->writtenReports())
            written += report.writtenNs >= start && report.writtenNs < end ? 1 : 0;
    }
    const std::string endMessage = kMeasureEnd + std::to_string(written) + "\n";
    signalled = write(toConsole, endMessage.data(), endMessage.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(kDrainMs));
    for (const auto& device : devices)
        device->stopReporting();
    std::this_thread::sleep_for(std::chrono::milliseconds(kDrainMs));
    receiver.stop();
    stations.stop();

    int lostBeforeConsole = 0;
    std::vector<double> latencies;
    for (const auto& device : devices) {
        lostBeforeConsole += device->lostFrames();
        for (const ModuleSimulator::WrittenReport& report : device->writtenReports()) {
            if (report.writtenNs < start || report.writtenNs >= end)
                continue;
            const std::int64_t arrived = receiver.arrival(report.address, report.number, report.writtenNs);
            if (arrived != 0)
                latencies.push_back(double(arrived - report.writtenNs) / 1000.0);
        }
    }
    std::printf("modules:                %zu on %zu link devices, %d frames/s each\n", addresses.size(),
                devices.size(), kFramesPerSecond);
    std::printf("status frames:          %zu written in %d s, %zu forwarded, %zu lost (%d not written)\n",
                written, seconds, latencies.size(), written - latencies.size(), lostBeforeConsole);
    std::printf("frame to datagram (us): p50 %.1f  p99 %.1f  max %.1f\n", percentile(latencies, 0.50),
                percentile(latencies, 0.99), percentile(latencies, 1.0));
    std::fflush(stdout);
    char done = 0;
    return read(fromConsole, &done, 1) >= 0 ? 0 : 1;
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string readLine(int fd)
{
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// The console process's system calls from start() until finish(), counted
// by strace -c -f (every call stops the process: it falls behind and reads
// several frames at once) or by perf stat on the kernel's system call
// tracepoints (counted in the kernel, the process runs on).
class SyscallCount
{
    // Every call, then the ones a frame's road can make (others are "other").
    static constexpr const char* kCountedCalls =
        "raw_syscalls:sys_enter,syscalls:sys_enter_futex,syscalls:sys_enter_ioctl,"
        "syscalls:sys_enter_poll,syscalls:sys_enter_ppoll,syscalls:sys_enter_read,"
        "syscalls:sys_enter_write,syscalls:sys_enter_writev,syscalls:sys_enter_sendmsg,"
        "syscalls:sys_enter_sendto,syscalls:sys_enter_recvmsg,syscalls:sys_enter_recvfrom,"
        "syscalls:sys_enter_newfstatat,syscalls:sys_enter_statx,syscalls:sys_enter_lseek,"
        "syscalls:sys_enter_eventfd2,syscalls:sys_enter_close,syscalls:sys_enter_openat,"
        "syscalls:sys_enter_mmap,syscalls:sys_enter_munmap,syscalls:sys_enter_madvise,"
        "syscalls:sys_enter_brk,syscalls:sys_enter_clock_nanosleep,syscalls:sys_enter_sched_yield";

public:
    explicit SyscallCount(std::string tool) : tool(std::move(tool)) {}

    void start()
    {
        path = "/tmp/bench_modules_" + tool + "_" + std::to_string(getpid()) + ".txt";
        const std::string target = std::to_string(getpid());
        tracer = fork();
        if (tracer == 0) {
            if (tool == "strace")
                execlp("strace", "strace", "-c", "-f", "-q", "-o", path.c_str(), "-p", target.c_str(),
                       static_cast<char*>(nullptr));
            else
                execlp("perf", "perf", "stat", "-x", ",", "-e", kCountedCalls, "-o", path.c_str(), "-p",
                       target.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The tracer takes a moment to attach to every thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    // Prints the calls per status frame, by call, summed over the threads.
    void finish(double frames)
    {
        kill(tracer, SIGINT);
        int status = 0;
        waitpid(tracer, &status, 0);
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly) || frames <= 0) {
            std::printf("no %s summary\n", tool.c_str());
            return;
        }
        std::map<QByteArray, double> calls;
        double allCalls = 0;
        for (const QByteArray& line : file.readAll().split('\n')) {
            bool numeric = false;
            if (tool == "strace") {
                // % time, seconds, usecs/call, calls, [errors,] syscall
                const QList<QByteArray> fields = line.simplified().split(' ');
                fields.value(0).toDouble(&numeric);
                if (numeric && fields.size() >= 5 && fields.last() != "total")
                    calls[fields.last()] += fields.at(3).toDouble();
            } else {
                // count,,syscalls:sys_enter_NAME,...
                const QList<QByteArray> fields = line.split(',');
                const double count = fields.value(0).toDouble(&numeric);
                const QByteArray event = fields.value(2);
                if (numeric && event == "raw_syscalls:sys_enter")
                    allCalls = count;
                else if (numeric && count > 0 && event.startsWith("syscalls:sys_enter_"))
                    calls[event.mid(int(qstrlen("syscalls:sys_enter_")))] += count;
            }
        }
        std::printf("system calls per status frame (%s, %.0f frames):\n", tool.c_str(), frames);
        double named = 0;
        for (const auto& [name, count] : calls) {
            named += count;
            if (count / frames >= 0.005)
                std::printf("  %-16s %6.2f\n", name.constData(), count / frames);
        }
        if (tool == "perf")
            std::printf("  %-16s %6.2f\n", "other", (allCalls - named) / frames);
        std::printf("  %-16s %6.2f\n", "all", std::max(allCalls, named) / frames);
        file.remove();
    }

private:
    std::string tool;
    pid_t tracer = -1;
    std::string path;
};

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const std::vector<std::string> options(argv + std::min(argc, 2), argv + argc);
    const auto has = [&options](const char* option) {
        return std::find(options.begin(), options.end(), option) != options.end();
    };
    const bool floor = has("floor");
    const std::string tracer = has("strace") ? "strace" : has("perf") ? "perf" : "";
    const bool traced = !tracer.empty();
    int modulesToConsole[2];
    int consoleToModules[2];
    if (pipe(modulesToConsole) != 0 || pipe(consoleToModules) != 0)
        return 1;
    const pid_t modules = fork();
    if (modules == 0) {
        close(modulesToConsole[0]);
        close(consoleToModules[1]);
        _exit(runModules(seconds, modulesToConsole[1], consoleToModules[0]));
    }
    close(modulesToConsole[1]);
    close(consoleToModules[0]);

    // The link devices are announced as the console starts, as on a match PC.
    qputenv("KARVONA_SIMULATED_PORTS", QByteArray::fromStdString(readLine(modulesToConsole[0])));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The console makes its database under the working folder.
    QTemporaryDir workDir;
    QDir::setCurrent(workDir.path());
    QDir().mkdir("databases");
    std::unique_ptr<BrakkoServer> console;
    std::unique_ptr<FloorConsole> floorConsole;
    if (floor) {
        QStringList ports;
        for (const QString& entry : qEnvironmentVariable("KARVONA_SIMULATED_PORTS").split(','))
            ports << entry.section('=', 0, 0);
        floorConsole = std::make_unique<FloorConsole>(ports);
    } else {
        console = std::make_unique<BrakkoServer>();
    }

    SyscallCount syscalls(tracer);
    double cpuStart = 0;
    std::int64_t wallStart = 0;
    QSocketNotifier fromModules(modulesToConsole[0], QSocketNotifier::Read);
    QObject::connect(&fromModules, &QSocketNotifier::activated, &app, [&] {
        char message = 0;
        if (read(modulesToConsole[0], &message, 1) != 1) {
            app.quit();
            return;
        }
        if (message == kMeasureStart) {
            if (console)
                std::printf("stations online:        %d\n", BrakkoServerTestAccess::stationsOnline(*console));
            if (traced)
                syscalls.start();
            cpuStart = processCpuSeconds();
            wallStart = nowNs();
            return;
        }
        const double cpu = processCpuSeconds() - cpuStart;
        const double wall = double(nowNs() - wallStart) / 1e9;
        const double frames = std::stod("0" + readLine(modulesToConsole[0]));
        std::printf("console CPU:            %.1f ms per second (%.2f%% of a core) over %.1f s\n",
                    cpu / wall * 1000.0, cpu / wall * 100.0, wall);
        if (traced)
            syscalls.finish(frames * (wall - 0.3) / wall);  // the frames while traced
        std::fflush(stdout);
        QTimer::singleShot(3 * kDrainMs, &app, &QCoreApplication::quit);
    });
    app.exec();

    [[maybe_unused]] const ssize_t released = write(consoleToModules[1], "x", 1);
    int status = 0;
    waitpid(modules, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
