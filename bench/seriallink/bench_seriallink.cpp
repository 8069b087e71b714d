// Frames per second through a pseudo-terminal pair into onFrameReceived, and
// the CPU time the receive path (the port's event thread) spends per frame:
// once with 19-byte status frames written as fast as the terminal takes
// them, once paced at the 600 frames a second a USB adapter carries at most.
// For scale, the paced run is repeated with a bare reader (poll, ioctl and
// read on the terminal, nothing else): what waking a thread per frame costs
// on this machine whatever the code above it.

#include "commandmanager.h"
#include "ptypair.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double threadCpuSeconds()
{
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

QByteArray statusFrame(std::uint16_t sequence)
{
    std::uint8_t data[11] = {0x58, 0x32, 0, 0x78, 0x56, 0x34, 0x12, 0x04, 0x03, 0x02, 0x01};
    QByteArray frame(19, '\0');
    buildShortFrame(reinterpret_cast<std::uint8_t*>(frame.data()), CMD_STATUS_REPORT, 0x72, sequence, data,
                    sizeof data);
    return frame;
}

// Counts frames on the event thread; at the first one it notes that thread's
// CPU clock and time, so that the rest costs no measuring.
class CountingCallBack : public ICallBack {
public:
    void onFrameReceived(const unsigned char*) override
    {
        if (frames == 0) {
            pthread_getcpuclockid(pthread_self(), &eventThreadClock);
            firstCpu = threadCpuSeconds();
            started = true;
        }
        ++frames;
    }
    void onWriteTimeout() override {}

    // CPU time of the event thread since the first frame; the thread is alive.
    double cpuSinceFirstFrame() const { return started ? cpuSeconds(eventThreadClock) - firstCpu : 0; }

    std::atomic<long> frames{0};

private:
    clockid_t eventThreadClock{};
    double firstCpu = 0;
    std::atomic<bool> started{false};
};

// Writes single frames at framesPerSecond for `duration`; returns the count.
long sendPaced(PtyPair& pty, std::chrono::milliseconds duration, int framesPerSecond)
{
    const QByteArray single = statusFrame(1);
    const auto period = std::chrono::nanoseconds(1000000000 / framesPerSecond);
    const Clock::time_point end = Clock::now() + duration;
    long sent = 0;
    for (Clock::time_point next = Clock::now(); next < end; next += period) {
        std::this_thread::sleep_until(next);
        sent += pty.send(single);
    }
    return sent;
}

struct RunResult {
    long sent = 0;
    long received = 0;
    double seconds = 0;
    double cpuSeconds = 0;
};

// Writes frames for `duration`: in batches as fast as the terminal takes
// them when framesPerSecond is 0, else one frame at a time at that rate.
RunResult run(std::chrono::milliseconds duration, int framesPerSecond)
{
    PtyPair pty;
    CountingCallBack callBack;
    CommandManager link;
    link.setCallBack(&callBack);
    if (!pty.isOpen() || link.openPort(pty.devicePath().c_str(), 0, 0, false) != 0) {
        std::fprintf(stderr, "cannot open a pseudo-terminal\n");
        return {};
    }
    link.clearReceiveBuffer();

    RunResult result;
    QByteArray batch;
    for (int i = 0; i < 64; ++i)
        batch += statusFrame(std::uint16_t(i));
    const Clock::time_point start = Clock::now();
    if (framesPerSecond == 0) {
        while (Clock::now() < start + duration && pty.send(batch))
            result.sent += 64;
    } else {
        result.sent = sendPaced(pty, duration, framesPerSecond);
    }
    // Let the last frames arrive.
    const Clock::time_point drainLimit = Clock::now() + std::chrono::seconds(2);
    while (callBack.frames < result.sent && Clock::now() < drainLimit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.received = callBack.frames;
    result.cpuSeconds = callBack.cpuSinceFirstFrame();
    link.closePort();
    return result;
}

RunResult runBareReader(std::chrono::milliseconds duration, int framesPerSecond)
{
    PtyPair pty;
    termios settings{};
    tcgetattr(pty.slave(), &settings);
    cfmakeraw(&settings);
    tcsetattr(pty.slave(), TCSANOW, &settings);
    std::atomic<bool> stop{false};
    std::atomic<long> bytes{0};
    double cpuSeconds = 0;
    std::thread reader([&] {
        char buffer[512];
        pollfd fd{pty.slave(), POLLIN, 0};
        while (!stop) {
            int queued = 0;
            if (::poll(&fd, 1, 50) > 0 && ioctl(pty.slave(), FIONREAD, &queued) == 0) {
                ssize_t n = ::read(pty.slave(), buffer, sizeof buffer);
                bytes += n > 0 ? n : 0;
            }
        }
        cpuSeconds = threadCpuSeconds();
    });
    RunResult result;
    const Clock::time_point start = Clock::now();
    result.sent = sendPaced(pty, duration, framesPerSecond);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    reader.join();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.received = bytes / 19;
    result.cpuSeconds = cpuSeconds;
    return result;
}

void report(const char* title, const RunResult& r)
{
    const double perFrameUs = r.received > 1 ? r.cpuSeconds / double(r.received - 1) * 1e6 : 0;
    std::printf("%s\n", title);
    std::printf("  frames sent %ld, received %ld in %.2f s: %.0f frames/s\n", r.sent, r.received, r.seconds,
                double(r.received) / r.seconds);
    std::printf("  receive path CPU %.3f s: %.2f us per frame, %.3f%% of a core\n", r.cpuSeconds, perFrameUs,
                100.0 * r.cpuSeconds / r.seconds);
}

// The run of the median CPU time of `rounds` runs: wake-up costs are noisy.
template <typename Run>
RunResult medianOf(int rounds, Run runOnce)
{
    std::vector<RunResult> results;
    for (int i = 0; i < rounds; ++i)
        results.push_back(runOnce());
    std::sort(results.begin(), results.end(),
              [](const RunResult& a, const RunResult& b) { return a.cpuSeconds < b.cpuSeconds; });
    return results[results.size() / 2];
}

} // namespace

int main()
{
    constexpr int rounds = 5;
    const auto paced = std::chrono::seconds(3);
    report("As fast as the terminal takes them:", run(std::chrono::seconds(3), 0));
    report("Paced at 600 frames/s (median of 5 runs):", medianOf(rounds, [&] { return run(paced, 600); }));
    report("Bare reader paced at 600 frames/s (median of 5 runs):",
           medianOf(rounds, [&] { return runBareReader(paced, 600); }));
    return 0;
}
