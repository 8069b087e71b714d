// Twelve referee modules (robots 1-10 and both bases), each on a link device
// of its own (a pseudo-terminal), each reporting 50 times a second, into a
// running console. Measured over the run: frames lost between a module and
// its robot status datagram, the console process's CPU time, and the time
// from a frame written on its terminal to its datagram received.
//
// The modules and the datagram receiver run in a child process, so that the
// console's process holds nothing but the console.
//
//   tools/netns-run build/bench/bench_modules/bench_modules [seconds]

#include "benchstats.h"
#include "brakkoserver.h"
#include "modulesimulator.h"

#include <QApplication>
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
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kFramesPerSecond = 50;
constexpr int kWarmUpMs = 1000;
constexpr int kDrainMs = 500;
constexpr std::uint16_t kStatusPort = 53628;
const char* const kStatusGroup = "239.255.43.22";
constexpr std::uint8_t kRobotStatusType = 2;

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

// Arrival times of robot status datagrams, by module address and report number.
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
    std::int64_t arrival(std::uint8_t address, std::uint32_t number) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = arrivals.find({address, number});
        return found == arrivals.end() ? 0 : found->second;
    }

private:
    void run()
    {
        unsigned char datagram[512];
        while (!stopping) {
            const ssize_t length = recv(fd, datagram, sizeof datagram, 0);
            const std::int64_t at = nowNs();
            // Header: receiver, sender, type, u16 length; then the 20-byte record.
            if (length != 25 || datagram[2] != kRobotStatusType)
                continue;
            std::uint32_t number = 0;
            std::memcpy(&number, datagram + 5 + 4, sizeof number);
            std::lock_guard<std::mutex> lock(mutex);
            arrivals.emplace(std::make_pair(datagram[5], number), at);
        }
    }

    int fd = -1;
    std::atomic<bool> stopping { false };
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::pair<std::uint8_t, std::uint32_t>, std::int64_t> arrivals;
};

// The child: twelve link devices, one module each.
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
    for (const auto& device : devices)
        device->startReporting(kFramesPerSecond);
    std::this_thread::sleep_for(std::chrono::milliseconds(kWarmUpMs));

    const std::int64_t start = nowNs();
    [[maybe_unused]] ssize_t signalled = write(toConsole, &kMeasureStart, 1);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::int64_t end = nowNs();
    signalled = write(toConsole, &kMeasureEnd, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(kDrainMs));
    for (const auto& device : devices)
        device->stopReporting();
    std::this_thread::sleep_for(std::chrono::milliseconds(kDrainMs));
    receiver.stop();

    size_t written = 0;
    int lostBeforeConsole = 0;
    std::vector<double> latencies;
    for (const auto& device : devices) {
        lostBeforeConsole += device->lostFrames();
        for (const ModuleSimulator::WrittenReport& report : device->writtenReports()) {
            if (report.writtenNs < start || report.writtenNs >= end)
                continue;
            ++written;
            const std::int64_t arrived = receiver.arrival(report.address, report.number);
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

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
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
    BrakkoServer console;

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
            cpuStart = processCpuSeconds();
            wallStart = nowNs();
            return;
        }
        const double cpu = processCpuSeconds() - cpuStart;
        const double wall = double(nowNs() - wallStart) / 1e9;
        std::printf("console CPU:            %.1f ms per second (%.2f%% of a core) over %.1f s\n",
                    cpu / wall * 1000.0, cpu / wall * 100.0, wall);
        std::fflush(stdout);
        QTimer::singleShot(3 * kDrainMs, &app, &QCoreApplication::quit);
    });
    app.exec();

    [[maybe_unused]] const ssize_t released = write(consoleToModules[1], "x", 1);
    int status = 0;
    waitpid(modules, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
