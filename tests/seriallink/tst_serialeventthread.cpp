// CSerialEx: the event thread, its start and stop.

#include "cserialex.h"
#include "ptypair.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Threads of this process, from the kernel's own count.
int threadCount()
{
    // A proc file reports a size of zero, so the text is read in one go with readAll() rather than
    // by size.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The label is 8 characters long, so "Threads:\t3" leaves "\t3", which trims to 3.
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    // No real count is negative, so a caller waiting for a given count runs into its time-out
    // instead of matching by accident.
    return -1;
}

// The count is tested before the clock, so a count that is reached late but seen on the next poll
// still passes.
bool waitForThreadCount(int count, int timeoutMs = 2000)
{
    QElapsedTimer timer;
    timer.start();
    while (threadCount() != count) {
        if (timer.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The thread count once it has stayed the same for 100 ms: an event thread of
// an earlier test may still be on its way out.
int settledThreadCount()
{
    // Two clocks run here: stable restarts with every change, while timer limits the whole wait to
    // 2 seconds. If the count never settles, the last one seen is returned.
    QElapsedTimer timer;
    timer.start();
    int count = threadCount();
    QElapsedTimer stable;
    stable.start();
    while (stable.elapsed() < 100 && timer.elapsed() < 2000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int now = threadCount();
        if (now != count) {
            count = now;
            stable.restart();
        }
    }
    return count;
}

// Records every event word and reads what came, as a receiver would.
class RecordingPort : public CSerialEx {
public:
    // The port is closed here and not left to the base class: the event thread calls the override
    // below, which uses the mutex and containers of this class, so the thread must have ended
    // before they are destroyed.
    ~RecordingPort() override { closePort(); }

    // Runs on the event thread, while the test thread looks at the results through the locked
    // accessors below.
    void onSerialEvent(DWORD events, DWORD) override
    {
        char buffer[256];
        // Starts at zero so that a read that delivers nothing appends nothing; the event word is
        // still recorded.
        DWORD count = 0;
        // The read comes before the lock, so a test asking for results is not held up by the port.
        readBytes(buffer, sizeof buffer, &count, nullptr, 1000);
        std::lock_guard<std::mutex> lock(mutex);
        eventWords.push_back(events);
        bytes.append(buffer, int(count));
        changed.notify_all();
    }

    bool waitForBytes(int count, int timeoutMs = 2000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The count is the total since the port object was made, not since the last call. The lock
        // is released while waiting, which lets the handler append, and at the time-out the result
        // is whatever the condition says then.
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return bytes.size() >= count; });
    }

    std::vector<DWORD> events()
    {
        // A copy is returned under the lock, so the caller can walk through it while the handler
        // goes on appending.
        std::lock_guard<std::mutex> lock(mutex);
        return eventWords;
    }

    QByteArray received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return bytes;
    }

private:
    // Guards eventWords and bytes, which the handler changes together.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<DWORD> eventWords;
    QByteArray bytes;
};

} // namespace

// Each test makes its own terminal pair first and its port second, so the port is destroyed, and
// thereby closed, while the terminal still exists. What the tests do share is the process-wide
// thread count, hence the settled baseline taken before opening.
class TestSerialEventThread : public QObject {
    Q_OBJECT

private slots:
    void openStartsThreadAndCloseEndsIt();
    void eventsReachHandler();
    void startAndStopAreIdempotent();
    void openWithoutEventThread();
    void maskChangeDeliversNothing();
    void unpluggedDeviceEndsThread();
    void reopenAfterClose();
    void stopIsBoundedByItsTimeout();
};

void TestSerialEventThread::openStartsThreadAndCloseEndsIt()
{
    PtyPair pty;
    RecordingPort port;
    const int before = settledThreadCount();
    // With false as the last argument the open also starts the event thread; with true, as in
    // openWithoutEventThread(), it does not.
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
    QVERIFY(waitForThreadCount(before + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the thread waits for events

    // Idle: no byte flows; re-applying the mask ends the pending wait.
    QElapsedTimer timer;
    // Started after the pause, so that only the close itself is measured.
    timer.start();
    QCOMPARE(port.closePort(), 0);
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(waitForThreadCount(before, 200));
    QVERIFY(!port.isPortOpen());
    // Closing a port that is already closed also reports success.
    QCOMPARE(port.closePort(), 0);
}

void TestSerialEventThread::eventsReachHandler()
{
    PtyPair pty;
    RecordingPort port;
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
    QVERIFY(pty.send("first"));
    // Waiting here before sending more makes the handler run at least twice: 5 bytes for "first",
    // then 5 + 6 = 11 in total.
    QVERIFY(port.waitForBytes(5));
    QVERIFY(pty.send("second"));
    QVERIFY(port.waitForBytes(11));
    QCOMPARE(port.received(), QByteArray("firstsecond"));
    for (DWORD events : port.events())
        QCOMPARE(events, DWORD(EV_RXCHAR));
}

void TestSerialEventThread::startAndStopAreIdempotent()
{
    PtyPair pty;
    RecordingPort port;
    const int before = settledThreadCount();
    // Stopping succeeds even before the port was ever opened, when there is no thread.
    QCOMPARE(port.stopEventThread(1000), 0);
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
    // The open has already started the thread, so this call must succeed without adding one. The
    // pause below gives a surplus thread time to show up in the count.
    QCOMPARE(port.startEventThread(), 0);
    QVERIFY(waitForThreadCount(before + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QCOMPARE(threadCount(), before + 1);
    QVERIFY(pty.send("x"));
    QVERIFY(port.waitForBytes(1));

    QCOMPARE(port.stopEventThread(1000), 0);
    QVERIFY(waitForThreadCount(before));
    QVERIFY(port.isPortOpen());
    QCOMPARE(port.stopEventThread(1000), 0);
    // Started again, it goes on where the first one stopped.
    QCOMPARE(port.startEventThread(), 0);
    // The port object kept the "x", so the wait below is for two bytes in total.
    QVERIFY(pty.send("y"));
    QVERIFY(port.waitForBytes(2));
    QCOMPARE(port.received(), QByteArray("xy"));
}

void TestSerialEventThread::openWithoutEventThread()
{
    PtyPair pty;
    RecordingPort port;
    const int before = settledThreadCount();
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, true), 0);
    QVERIFY(port.isPortOpen());
    QVERIFY(pty.send("queued"));
    // This wait is meant to time out: without the thread nobody calls the handler, and the bytes
    // stay queued in the terminal.
    QVERIFY(!port.waitForBytes(1, 100));
    QCOMPARE(threadCount(), before);

    // A thread started late still reports what arrived before its first wait, here all 6 bytes of
    // "queued".
    QCOMPARE(port.startEventThread(), 0);
    QVERIFY(port.waitForBytes(6));
    QCOMPARE(port.received(), QByteArray("queued"));
}

void TestSerialEventThread::maskChangeDeliversNothing()
{
    PtyPair pty;
    RecordingPort port;
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Each change completes the pending wait with an empty event word, which
    // does not reach the handler; the thread waits again.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(port.setEventMask(port.eventMask()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Had the empty words been passed on, the list would hold entries of zero.
    QVERIFY(port.events().empty());
    QVERIFY(pty.send("z"));
    QVERIFY(port.waitForBytes(1));
    // The handler stores the word and the bytes under one lock, so once the byte is visible its
    // event word is too.
    QCOMPARE(port.events(), std::vector<DWORD>{EV_RXCHAR});
}

void TestSerialEventThread::unpluggedDeviceEndsThread()
{
    PtyPair pty;
    RecordingPort port;
    const int before = settledThreadCount();
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
    QVERIFY(waitForThreadCount(before + 1));
    pty.hangUp();
    // The failing event wait ends the thread silently; the port stays open
    // until its owner closes it.
    QVERIFY(waitForThreadCount(before));
    QVERIFY(port.isPortOpen());
    QElapsedTimer timer;
    timer.start();
    // The thread is already gone, so the close must not sit waiting for it.
    QCOMPARE(port.closePort(), 0);
    QVERIFY(timer.elapsed() < 1000);
}

void TestSerialEventThread::reopenAfterClose()
{
    PtyPair pty;
    RecordingPort port;
    // No pause between open and close, so a close may catch the thread before it has begun to wait
    // for events.
    for (int round = 0; round < 20; ++round) {
        QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
        QCOMPARE(port.closePort(), 0);
    }
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
    QVERIFY(pty.send("again"));
    QVERIFY(port.waitForBytes(5));
}

// A handler that blocks without marking itself (another caller's callback,
// say) keeps the thread busy with the port: the stop gives up after its
// time-out, and closing the port then waits for the thread's end.
void TestSerialEventThread::stopIsBoundedByItsTimeout()
{
    class BlockingPort : public CSerialEx {
    public:
        ~BlockingPort() override { closePort(); }
        void onSerialEvent(DWORD, DWORD) override
        {
            // Waiting on the condition gives up the mutex, so the test can lock it and see entered
            // while the handler is blocked.
            std::unique_lock<std::mutex> lock(mutex);
            entered = true;
            changed.notify_all();
            // The limit of 10 seconds lets the handler return even if a failed check leaves the
            // test before released is set; the destructor's close can then finish.
            changed.wait_for(lock, std::chrono::seconds(10), [this] { return released; });
        }
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
    };

    PtyPair pty;
    BlockingPort port;
    const int before = settledThreadCount();
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
    QVERIFY(pty.send("x"));
    {
        std::unique_lock<std::mutex> lock(port.mutex);
        QVERIFY(port.changed.wait_for(lock, std::chrono::seconds(2), [&] { return port.entered; }));
    }

    QElapsedTimer timer;
    timer.start();
    // Running out of time is not reported as an error: the result is 0 although the handler is
    // still blocked.
    QCOMPARE(port.stopEventThread(200), 0);
    const qint64 stopMs = timer.elapsed();
    bool stillBlocked = false;
    {
        std::lock_guard<std::mutex> lock(port.mutex);
        stillBlocked = !port.released;
        // Must come before closePort(), which waits for the thread to end and so for the handler
        // to return.
        port.released = true;
        port.changed.notify_all();
    }
    // Checked only after the release, so a failure here does not leave the handler blocked. The
    // upper limit lies below the handler's own 10 seconds, so a stop that waited for the handler
    // would fail.
    QVERIFY2(stillBlocked && stopMs >= 150 && stopMs < 5000, qPrintable(QString::number(stopMs)));

    QCOMPARE(port.closePort(), 0);
    QVERIFY(waitForThreadCount(before));
}

QTEST_MAIN(TestSerialEventThread)
#include "tst_serialeventthread.moc"
