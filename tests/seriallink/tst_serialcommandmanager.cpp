// CommandManager: numbered writes, the receive path and the stop while a
// frame hand-over blocks, on pseudo-terminals.

#include "commandmanager.h"
#include "ptypair.h"
#include "stdoutcapture.h"

#include <QElapsedTimer>
#include <QList>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

// The buffer starts at the largest size and is cut to the length the builder returns. Note the
// order: address comes first here, but the builder takes the command first.
QByteArray shortFrame(std::uint8_t address, std::uint8_t command, const QByteArray& data,
                      std::uint16_t sequence = 0)
{
    QByteArray frame(int(SHORT_FRAME_MAX_LENGTH), '\0');
    std::uint32_t size = buildShortFrame(reinterpret_cast<std::uint8_t*>(frame.data()), command, address,
                                         sequence, reinterpret_cast<const std::uint8_t*>(data.constData()),
                                         std::uint32_t(data.size()));
    frame.truncate(int(size));
    return frame;
}

QByteArray statusFrame(std::uint8_t address, std::uint16_t sequence = 0)
{
    // All 11 data bytes repeat the low byte of the number, so neighbouring frames differ in
    // content as well as in the header. With 8 bytes around the data a status frame has 19 bytes.
    return shortFrame(address, CMD_STATUS_REPORT, QByteArray(11, char(sequence)), sequence);
}

int frameLength(const unsigned char* frame)
{
    // Byte 1 holds the number of data bytes, so 11 gives 11 + 8 = 19. The caller must pass a frame
    // whose header is already known to be good.
    return frame[1] + int(SHORT_FRAME_MIN_LENGTH);
}

// Records frames and time-outs as a window would.
class RecordingCallBack : public ICallBack {
public:
    void onFrameReceived(const unsigned char* frame) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Copies the bytes while the handler still runs, so the record does not depend on how long
        // the pointer stays valid. The lock is needed because the event thread may add frames
        // while the test reads the list.
        frames.append(QByteArray(reinterpret_cast<const char*>(frame), frameLength(frame)));
        changed.notify_all();
    }
    void onWriteTimeout() override { ++timeouts; }

    QList<QByteArray> received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    bool waitForFrames(int count, int timeoutMs = 3000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is tested before sleeping, so frames that came before the call count too.
        // More frames than asked for also end the wait, so callers that need the exact number
        // compare the list afterwards.
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return frames.size() >= count; });
    }

    std::atomic<int> timeouts{0};

private:
    std::mutex mutex;
    std::condition_variable changed;
    QList<QByteArray> frames;
};

// Sends status frames to the port as fast as the terminal takes them, until
// stopped.
class FrameStreamer {
public:
    explicit FrameStreamer(PtyPair& pty)
        : thread([this, &pty] {
              for (std::uint16_t sequence = 0; !stop; ++sequence) {
                  // The short time-out lets the loop see the stop soon even when nobody reads. A
                  // send that gives up may have put out part of a frame, so the receiver can also
                  // meet cut frames.
                  if (!pty.send(statusFrame(0x72, sequence), 5))
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    // Joins the thread, so nothing is sent once the object is gone. The terminal must outlive it,
    // because the thread holds a reference.
    ~FrameStreamer()
    {
        stop = true;
        thread.join();
    }

private:
    // Has to stay above the thread: members are built in this order, and the thread reads the flag
    // as soon as it starts.
    std::atomic<bool> stop{false};
    std::thread thread;
};

} // namespace

// The tests use the link in two ways. With false as the last argument of openPort the link's own
// thread reads the port, and the tests wait for results; with true there is no such thread, and a
// test calls onSerialEvent itself, so each read happens at a known moment.
class TestCommandManager : public QObject {
    Q_OBJECT

private slots:
    void sendCommandWritesNumberedFrames();
    void closedPortWritesNothing();
    void sequenceCounterWraps();
    void writeTimeout();
    void failedWriteIsNotWritten();
    void receive_data();
    void receive();
    void errorEventsReadNothing();
    void framesWithoutCallBackAreDropped();
    void framesThroughEventThread();
    void junkWithoutHeaderIsBounded();
    void handlerExceptionIsCaught();
    void closeWhileHandlerWaitsForCloser();
    void removalDuringBlockingQueuedHandOver();
    void unpluggedWhileFramesFlow();
};

void TestCommandManager::sendCommandWritesNumberedFrames()
{
    PtyPair pty;
    CommandManager link;
    QCOMPARE(link.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
    link.clearReceiveBuffer();

    const unsigned char killAll[] = {0x02, 0x00, 0x00, 0x00};
    QVERIFY(link.sendCommand(0x00, CMD_ROBOT_CONTROL, killAll, 4));
    // Traced: 5a, data length 04, number 00, address 00, header check 02, command a6, the four
    // data bytes, closing check 09 48, together 12 bytes.
    QCOMPARE(pty.receive(12), QByteArray::fromHex("5a0400000 2a602000000 0948").replace(' ', ""));

    const unsigned char reset[] = {0x03, 0x00, 0x00, 0x00};
    QVERIFY(link.sendCommand(ADDRESS_RED_BASE, CMD_ROBOT_CONTROL, reset, 4));
    QCOMPARE(pty.receive(12), shortFrame(ADDRESS_RED_BASE, CMD_ROBOT_CONTROL, QByteArray("\x03\0\0\0", 4), 1));

    // No data: the data bytes are zero.
    QVERIFY(link.sendCommand(0x21, CMD_READ_WEAKPOINT_PARAMS, nullptr, 3));
    const QByteArray empty = pty.receive(11);
    QCOMPARE(empty, shortFrame(0x21, CMD_READ_WEAKPOINT_PARAMS, QByteArray(3, '\0'), 2));

    // Long frames share the counter.
    const unsigned char control[12] = {};
    QVERIFY(link.sendLongCommand(CMD_CONTROL_STATUS, control, 12));
    const QByteArray longFrame = pty.receive(22);
    QCOMPARE(longFrame.size(), 22);
    // A long frame has 10 bytes around its data, so 12 data bytes make 22. Its number is in bytes
    // 4 and 5, low byte first: 03 00, after the short frames 0, 1 and 2.
    QCOMPARE(longFrame.mid(4, 4), QByteArray::fromHex("03000020"));

    // The length must fit in one byte, so -1 and 256 are refused. Refused calls use up no number:
    // the next frame carries 4, following the long frame's 3.
    QVERIFY(!link.sendCommand(0x00, CMD_ROBOT_CONTROL, killAll, -1));
    QVERIFY(!link.sendCommand(0x00, CMD_ROBOT_CONTROL, nullptr, 256));
    QVERIFY(link.sendCommand(0x00, CMD_ROBOT_CONTROL, killAll, 4));
    QCOMPARE(pty.receive(12).at(2), char(4));
}

void TestCommandManager::closedPortWritesNothing()
{
    PtyPair pty;
    CommandManager link;
    const unsigned char killAll[] = {0x02, 0x00, 0x00, 0x00};
    // Both calls fail before a port is open and leave the counter alone, so the first frame after
    // opening still has number 0.
    QVERIFY(!link.sendCommand(0x00, CMD_ROBOT_CONTROL, killAll, 4));
    QVERIFY(!link.writeFrame(killAll, 4));
    QCOMPARE(link.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
    QVERIFY(link.sendCommand(0x00, CMD_ROBOT_CONTROL, killAll, 4));
    QCOMPARE(pty.receive(12).at(2), char(0));
    link.closePort();
    QVERIFY(!link.sendLongCommand(CMD_CONTROL_STATUS, nullptr, 0));
    QCOMPARE(link.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
    QVERIFY(link.sendCommand(0x00, CMD_ROBOT_CONTROL, killAll, 4));
    // The counter belongs to the link and not to the opening: closing does not reset it, and the
    // refused long command did not count, so the second frame has number 1.
    QCOMPARE(pty.receive(12).at(2), char(1));
}

void TestCommandManager::sequenceCounterWraps()
{
    PtyPair pty;
    CommandManager link;
    QCOMPARE(link.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
    constexpr int frameCount = 65536;
    constexpr int longFrameSize = 10;
    std::atomic<bool> done{false};
    QByteArray written;
    // Reads until every frame is in; once the writer is done, the rest is
    // already queued on the terminal, so only a silence then ends it early.
    std::thread reader([&] {
        // 65536 frames of 10 bytes are 655360 bytes, far more than a terminal holds. Without a
        // reader running alongside, the writes would stall and time out.
        const int total = frameCount * longFrameSize;
        while (written.size() < total) {
            // Taken before the read. If the flag were looked at afterwards, the writer could
            // finish in between and an empty read would end the loop with frames still to come.
            const bool writerDone = done;
            const QByteArray chunk = pty.receive(total - int(written.size()), writerDone ? 1000 : 100);
            if (chunk.isEmpty() && writerDone)
                break;
            written.append(chunk);
        }
    });
    int sent = 0;
    while (sent < frameCount && link.sendLongCommand(CMD_CONTROL_STATUS, nullptr, 0))
        ++sent;
    done = true;
    // The byte array has no lock, so it may be touched here only after the reader has ended.
    reader.join();
    QCOMPARE(sent, frameCount);
    QCOMPARE(written.size(), frameCount * longFrameSize);
    auto sequenceAt = [&written](int index) {
        const auto* frame = reinterpret_cast<const unsigned char*>(written.constData()) + index * longFrameSize;
        // Low byte first: number 255 is ff 00 and 256 is 00 01. The checks on both sides of that
        // step show the carry into the high byte.
        return frame[4] | frame[5] << 8;
    };
    QCOMPARE(sequenceAt(0), 0);
    QCOMPARE(sequenceAt(255), 255);
    QCOMPARE(sequenceAt(256), 256);
    QCOMPARE(sequenceAt(frameCount - 1), 0xFFFF);
    // After 65536 writes the counter is 0 again.
    QVERIFY(link.sendCommand(0x00, CMD_ROBOT_CONTROL, nullptr, 4));
    QCOMPARE(pty.receive(12).at(2), char(0));
}

void TestCommandManager::writeTimeout()
{
    PtyPair pty;
    RecordingCallBack callBack;
    CommandManager link;
    link.setCallBack(&callBack);
    QCOMPARE(link.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
    const QByteArray data(255, 'x');
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());

    // Nobody reads the master: the terminal fills up and a write times out.
    int written = 0;
    QElapsedTimer timer;
    bool ok = true;
    {
        StdoutCapture output;
        // The bound ends the loop even if no write ever times out: 10000 frames of 255 + 8 = 263
        // bytes are over 2.6 million bytes, much more than the terminal takes.
        while (ok && written < 10000) {
            // Restarted before each write, so that after the loop it measures the failing one and
            // not the whole filling.
            timer.start();
            ok = link.sendCommand(0x11, CMD_SET_WEAKPOINT_PARAMS, bytes, 255);
            written += ok;
        }
        QVERIFY(output.text().contains("Write timeout!\n"));
    }
    QVERIFY(!ok);
    // The write must have waited for room. A much shorter time would mean that it failed for
    // another reason.
    QVERIFY(timer.elapsed() >= 450);
    QCOMPARE(callBack.timeouts.load(), 1);
    // A time-out is no reason to close: the same link goes on writing below, once there is room
    // again.
    QVERIFY(link.isPortOpen());

    // The timed-out frame did not count; the next one carries its number.
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        while (reading) {
            pty.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Gives the helper time to empty the terminal, so that the next write finds room. The drain
    // after the join takes what may have arrived since its last round, leaving the terminal clear
    // for the frame to be checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    reading = false;
    reader.join();
    pty.drain();
    QVERIFY(link.sendCommand(0x11, CMD_ROBOT_CONTROL, nullptr, 4));
    // The frames that went out have the numbers 0 to written - 1, so the next is written itself. A
    // short frame carries only its low byte: after 300 frames that would be 300 & 0xFF = 44.
    QCOMPARE(pty.receive(12).at(2), char(written & 0xFF));

    // Without a callback a time-out only prints its line.
    link.setCallBack(nullptr);
    {
        StdoutCapture output;
        // Fills the terminal again and stops at the first write that fails.
        while (link.sendCommand(0x11, CMD_SET_WEAKPOINT_PARAMS, bytes, 255)) {
        }
        QVERIFY(output.text().contains("Write timeout!\n"));
    }
    // The count stays at 1, so the removed callback was not called for the second time-out.
    QCOMPARE(callBack.timeouts.load(), 1);
}

void TestCommandManager::failedWriteIsNotWritten()
{
    PtyPair pty;
    CommandManager link;
    QCOMPARE(link.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
    // The link still holds its port, and the failure must come from the write itself, as when an
    // adapter is pulled out between two commands.
    pty.hangUp();
    const unsigned char killAll[] = {0x02, 0x00, 0x00, 0x00};
    QVERIFY(!link.sendCommand(0x00, CMD_ROBOT_CONTROL, killAll, 4));
    QVERIFY(!link.writeFrame(killAll, 4));
}

void TestCommandManager::receive_data()
{
    // Each chunk is read by one event; `delivered` is the number of frames
    // handed on after each chunk, `frames` all of them in order.
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<int>>("delivered");
    QTest::addColumn<QList<QByteArray>>("frames");

    const QByteArray a = statusFrame(0x72, 1);
    const QByteArray b = statusFrame(0x1A, 2);
    // Data of 0, 1 and 2 bytes give frames of 8, 9 and 10 bytes, just below the 11 bytes the
    // receiver wants to have before it looks for a frame.
    const QByteArray eight = shortFrame(0x21, CMD_READ_WEAKPOINT_PARAMS, {}, 5);
    const QByteArray nine = shortFrame(0x21, CMD_SET_WEAKPOINT_PARAMS, "\x01", 6);
    const QByteArray ten = shortFrame(0x21, CMD_WEAKPOINT_THRESHOLD, "\x01\x02", 7);
    QByteArray damaged = a;
    damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 0x40);
    // The fifth byte, 04, is not the right check for the four before it. If the header were
    // believed, its data length of 1 would make a 9-byte frame and swallow the first three bytes
    // of the real one.
    QByteArray falseStart = QByteArray::fromHex("5a0102030405");

    QTest::newRow("two frames in one read") << QList<QByteArray>{a + b} << QList<int>{2}
                                            << QList<QByteArray>{a, b};
    QTest::newRow("frame split over two reads") << QList<QByteArray>{a.left(7), a.mid(7)} << QList<int>{0, 1}
                                                << QList<QByteArray>{a};
    // Only the last byte of the closing check is missing after the first read, the latest point at
    // which a frame can be incomplete.
    QTest::newRow("status frame from the read that completes it")
        << QList<QByteArray>{a.left(18), a.right(1)} << QList<int>{0, 1} << QList<QByteArray>{a};
    // The counts are running totals. Eight bytes alone give 0; with the next 19 there are 27, and
    // both frames come out of the same read, hence 2.
    QTest::newRow("8-byte frame waits for 11 bytes") << QList<QByteArray>{eight, a} << QList<int>{0, 2}
                                                     << QList<QByteArray>{eight, a};
    QTest::newRow("9-byte frame waits for 11 bytes") << QList<QByteArray>{nine, b} << QList<int>{0, 2}
                                                     << QList<QByteArray>{nine, b};
    QTest::newRow("10-byte frame waits for 11 bytes") << QList<QByteArray>{ten, a} << QList<int>{0, 2}
                                                      << QList<QByteArray>{ten, a};
    // The damaged frame and the good one share a read, so the receiver has to find the next start
    // by itself without waiting for new bytes.
    QTest::newRow("CRC-damaged frame dropped") << QList<QByteArray>{damaged + b} << QList<int>{1}
                                               << QList<QByteArray>{b};
    QTest::newRow("junk before a frame") << QList<QByteArray>{QByteArray("\x01\x02\x03") + a, b}
                                         << QList<int>{1, 2} << QList<QByteArray>{a, b};
    QTest::newRow("0x5A with a wrong header check") << QList<QByteArray>{falseStart + a} << QList<int>{1}
                                                     << QList<QByteArray>{a};
    QTest::newRow("junk alone stays until a frame follows")
        << QList<QByteArray>{QByteArray(40, '\x11'), a} << QList<int>{0, 1} << QList<QByteArray>{a};
}

void TestCommandManager::receive()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<int>, delivered);
    QFETCH(QList<QByteArray>, frames);

    PtyPair pty;
    RecordingCallBack callBack;
    CommandManager link;
    link.setCallBack(&callBack);
    // Without the event thread the test plays it, one event per chunk.
    QCOMPARE(link.openPort(pty.devicePath().c_str(), 0, 0, true), 0);
    link.clearReceiveBuffer();
    for (int i = 0; i < chunks.size(); ++i) {
        QVERIFY(pty.send(chunks[i]));
        // The event reads what the driver has at that moment. Without this wait it might find part
        // of the chunk, and the expected counts would no longer fit.
        QVERIFY(pty.waitQueued(int(chunks[i].size())));
        link.onSerialEvent(EV_RXCHAR, 0);
        // Can be compared at once, because the frames are handed on inside onSerialEvent, on this
        // thread.
        QCOMPARE(callBack.received().size(), delivered[i]);
    }
    QCOMPARE(callBack.received(), frames);
}

void TestCommandManager::errorEventsReadNothing()
{
    PtyPair pty;
    RecordingCallBack callBack;
    CommandManager link;
    link.setCallBack(&callBack);
    QCOMPARE(link.openPort(pty.devicePath().c_str(), 0, 0, true), 0);
    const QByteArray frame = statusFrame(0x35);
    QVERIFY(pty.send(frame));
    QVERIFY(pty.waitQueued(int(frame.size())));
    // An error or a break in the event wins over the received bytes reported with it: nothing is
    // read, and the bytes wait for the next event without an error.
    link.onSerialEvent(EV_RXCHAR | EV_ERR, CE_FRAME);
    link.onSerialEvent(EV_RXCHAR | EV_BREAK, 0);
    link.onSerialEvent(EV_ERR, CE_OVERRUN);
    QVERIFY(callBack.received().isEmpty());
    QVERIFY(pty.waitQueued(int(frame.size()), 0)); // still in the driver
    link.onSerialEvent(EV_RXCHAR, 0);
    QCOMPARE(callBack.received(), QList<QByteArray>{frame});
}

void TestCommandManager::framesWithoutCallBackAreDropped()
{
    PtyPair pty;
    RecordingCallBack callBack;
    CommandManager link;
    QCOMPARE(link.openPort(pty.devicePath().c_str(), 0, 0, true), 0);
    const QByteArray first = statusFrame(0x11, 1);
    const QByteArray second = statusFrame(0x11, 2);
    QVERIFY(pty.send(first));
    QVERIFY(pty.waitQueued(int(first.size())));
    // Reads the first frame with nobody to give it to. It must be gone afterwards and not be kept
    // for the callback set on the next line.
    link.onSerialEvent(EV_RXCHAR, 0);
    link.setCallBack(&callBack);
    QVERIFY(pty.send(second));
    QVERIFY(pty.waitQueued(int(second.size())));
    link.onSerialEvent(EV_RXCHAR, 0);
    QCOMPARE(callBack.received(), QList<QByteArray>{second});
}

void TestCommandManager::framesThroughEventThread()
{
    PtyPair pty;
    RecordingCallBack callBack;
    CommandManager link;
    link.setCallBack(&callBack);
    QCOMPARE(link.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
    link.clearReceiveBuffer();
    QList<QByteArray> sent;
    QByteArray stream;
    // 200 frames of 19 bytes are 3800 bytes. The address runs through five values and the number
    // through all 200, so a lost, doubled or swapped frame changes the final comparison.
    for (std::uint16_t i = 0; i < 200; ++i) {
        sent.append(statusFrame(std::uint8_t(0x10 + i % 5), i));
        stream += sent.last();
    }
    // Odd-sized pieces, so frames are split across reads.
    for (int offset = 0; offset < stream.size(); offset += 37)
        QVERIFY(pty.send(stream.mid(offset, 37)));
    QVERIFY(callBack.waitForFrames(int(sent.size())));
    QCOMPARE(callBack.received(), sent);
}

void TestCommandManager::junkWithoutHeaderIsBounded()
{
    PtyPair pty;
    RecordingCallBack callBack;
    CommandManager link;
    link.setCallBack(&callBack);
    QCOMPARE(link.openPort(pty.devicePath().c_str(), 0, 0, true), 0);
    // The largest short frame: 255 + 8 = 263 bytes. The limit on kept bytes must leave room for
    // it.
    const QByteArray longFrame = shortFrame(0x21, CMD_READ_WEAKPOINT_PARAMS, QByteArray(255, '\x42'), 9);
    const QByteArray junk(3000, '\x11');
    // Does one read of exactly these bytes. The 3000 bytes of junk still fit into the terminal at
    // once, which waitQueued needs, as it wants the whole piece queued before the event.
    auto event = [&](const QByteArray& bytes) {
        QVERIFY(pty.send(bytes));
        QVERIFY(pty.waitQueued(int(bytes.size())));
        link.onSerialEvent(EV_RXCHAR, 0);
    };
    // Much more junk than the bound, then a header cut after 4 bytes at the
    // end of a read, then the largest frame in two more reads.
    for (int i = 0; i < 5; ++i)
        event(junk);
    // 15000 bytes of junk went before. This read ends inside a header, so dropping old bytes must
    // spare the last four.
    event(junk + longFrame.left(4));
    // Now 104 of the 263 bytes are there. The header is complete and good, but nothing may be
    // handed on yet.
    event(longFrame.mid(4, 100));
    QVERIFY(callBack.received().isEmpty());
    const QByteArray status = statusFrame(0x72);
    // The missing 159 bytes, then junk and a status frame in one read: the long frame must be
    // taken out whole, and the search must go on behind it.
    event(longFrame.mid(104) + junk + status);
    QCOMPARE(callBack.received(), (QList<QByteArray>{longFrame, status}));
}

void TestCommandManager::handlerExceptionIsCaught()
{
    struct ThrowingCallBack : RecordingCallBack {
        void onFrameReceived(const unsigned char* frame) override
        {
            // exchange returns the old value, so only the first call throws. That frame is never
            // recorded, which is why the final list holds the second one alone.
            if (!thrown.exchange(true))
                throw std::runtime_error("handler failed");
            RecordingCallBack::onFrameReceived(frame);
        }
        std::atomic<bool> thrown{false};
    } callBack;
    PtyPair pty;
    CommandManager link;
    link.setCallBack(&callBack);
    QCOMPARE(link.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
    const QByteArray first = statusFrame(0x11, 1);
    const QByteArray second = statusFrame(0x11, 2);
    QByteArray printed;
    {
        StdoutCapture output;
        QVERIFY(pty.send(first));
        QTRY_VERIFY(callBack.thrown);
        // The flag is set before the exception leaves the handler. The pause gives the event
        // thread time to catch it and print before the capture ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        printed = output.text();
    }
    QVERIFY(printed.contains("Exception catched when Read Serial port"));
    // The words may not be followed directly by a line break.
    QVERIFY(!printed.contains("Exception catched when Read Serial port\n"));
    // The event thread goes on with the next frames.
    QVERIFY(pty.send(second));
    // One frame is enough to wait for, since the frame that threw was not added to the list.
    QVERIFY(callBack.waitForFrames(1));
    QCOMPARE(callBack.received(), QList<QByteArray>{second});
}

void TestCommandManager::closeWhileHandlerWaitsForCloser()
{
    // The handler blocks until the closing thread lets it go, after the close,
    // as the console's hand-over to its GUI thread does. Half of the rounds
    // close while a frame is held: then no call at all may follow the close.
    // The other half close at a random moment with frames flowing: a
    // hand-over the thread had already committed to may still make its call,
    // no other.
    struct HoldingCallBack : ICallBack {
        void onFrameReceived(const unsigned char*) override
        {
            // Counts the calls inside the handler from its first step to its last, so that
            // waitUntilIdle can tell when the object is no longer in use.
            ++active;
            if (closed)
                ++callsAfterClose;
            {
                std::unique_lock<std::mutex> lock(mutex);
                holding = true;
                changed.notify_all();
                // In rounds that hold no frame, released is true from the start and this returns
                // at once. Otherwise the handler stays here until the test has closed and deleted
                // the link.
                changed.wait(lock, [this] { return released; });
            }
            --active; // the last touch of this object
        }
        void onWriteTimeout() override {}
        // The test's callback must outlive a call that is still running.
        void waitUntilIdle()
        {
            while (active)
                std::this_thread::yield();
        }
        std::atomic<int> active{0};
        std::mutex mutex;
        std::condition_variable changed;
        bool holding = false;
        bool released = false;
        std::atomic<bool> closed{false};
        std::atomic<int> callsAfterClose{0};
    };

    for (int round = 0; round < 300; ++round) {
        PtyPair pty;
        HoldingCallBack callBack;
        const bool holdFrame = round % 2 == 0;
        // Set without the lock, which is fine here because the event thread does not exist until
        // the port opens.
        callBack.released = !holdFrame;
        // On the heap, so that it can be deleted while its thread is still inside the handler.
        auto* link = new CommandManager;
        link->setCallBack(&callBack);
        QCOMPARE(link->openPort(pty.devicePath().c_str(), 0, 0, false), 0);
        {
            // Keeps sending during and after the close, so a thread that went on reading would
            // find frames and give itself away. The end of this block stops it.
            FrameStreamer streamer(pty);
            if (holdFrame) {
                std::unique_lock<std::mutex> lock(callBack.mutex);
                // Goes on only when the event thread is really inside the handler, so the close
                // below meets a held call in each of these rounds.
                QVERIFY(callBack.changed.wait_for(lock, std::chrono::seconds(3),
                                                  [&] { return callBack.holding; }));
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(3000)));
            }
            // The stop does not wait for the held handler (nor for the 1000 ms).
            QElapsedTimer timer;
            timer.start();
            link->closePort();
            delete link;
            // Set after both the close and the delete, so calls that began earlier, the held one
            // included, are not counted as late.
            callBack.closed = true;
            QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
            {
                std::lock_guard<std::mutex> lock(callBack.mutex);
                // Changed under the lock. Otherwise the handler could test the old value, miss the
                // notification and sleep for ever.
                callBack.released = true;
            }
            callBack.changed.notify_all();
        }
        // The detached thread ends by itself, delivering nothing more.
        callBack.waitUntilIdle();
        // A call already decided on may not have entered the handler yet, and the count would be 0
        // too early. The pause lets it in, and the second wait sees it out.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        callBack.waitUntilIdle();
        QVERIFY(callBack.callsAfterClose <= (holdFrame ? 0 : 1));
    }
}

namespace {

// A console window in miniature: frames go to the GUI thread through a
// blocking queued signal, and a device is removed (port closed, link
// deleted) on the GUI thread while a hand-over may be waiting.
class MiniConsole : public QObject, public ICallBack {
    Q_OBJECT
public:
    void onFrameReceived(const unsigned char* frame) override
    {
        ++active;
        if (removed)
            ++framesAfterRemoval;
        // Blocks this thread until the slot has returned, so the slot can use the pointer without
        // a copy.
        emit robotCmdReceived(reinterpret_cast<const CommonHeader*>(frame));
        --active; // the last touch of this object
    }
    void onWriteTimeout() override {}

    // Runs on the GUI thread. When the slot calls it, the event thread is waiting for that same
    // slot, so a close that waited for the event thread to end would never return or would use up
    // its time-out; removalMs shows this.
    void removeDevice()
    {
        QElapsedTimer timer;
        timer.start();
        link->closePort();
        delete link;
        link = nullptr;
        removed = true;
        removalMs = timer.elapsed();
    }

    CommandManager* link = nullptr;
    std::atomic<int> active{0};
    std::atomic<bool> removed{false};
    std::atomic<int> framesAfterRemoval{0};
    // This and the plain members below are used on the GUI thread alone, so they need no atomics,
    // unlike the ones above, which the event thread touches too.
    int handled = 0;
    int handledAfterRemoval = 0;
    int removeAtFrame = 0;
    bool removeInSlot = false;
    bool allFramesValid = true;
    qint64 removalMs = 0;

signals:
    void robotCmdReceived(const CommonHeader* header);

public slots:
    void onRobotCmdReceived(const CommonHeader* header)
    {
        const auto* frame = reinterpret_cast<const std::uint8_t*>(header);
        // Once false it stays false, so a single damaged frame in a round is still seen at its
        // end.
        allFramesValid = allFramesValid && verifyCrc16(frame, std::uint32_t(frameLength(frame)));
        if (removed)
            ++handledAfterRemoval;
        // The number is reached once, so the device is removed once. Later frames only count.
        if (++handled == removeAtFrame) {
            if (removeInSlot)
                removeDevice();
            else
                QTimer::singleShot(0, this, [this] { removeDevice(); });
        }
    }
};

} // namespace

void TestCommandManager::removalDuringBlockingQueuedHandOver()
{
    for (int round = 0; round < 100; ++round) {
        PtyPair pty;
        MiniConsole console;
        // Sender and receiver are the same object, but the signal comes from the event thread and
        // the slot runs on the GUI thread. Emitted on the GUI thread itself, a blocking connection
        // would lock up.
        connect(&console, &MiniConsole::robotCmdReceived, &console, &MiniConsole::onRobotCmdReceived,
                Qt::BlockingQueuedConnection);
        // The removal falls on frame 1 to 7 and alternates between slot and timer. 7 and 2 share
        // no factor, so the 100 rounds go through all 14 combinations at least seven times.
        console.removeAtFrame = 1 + round % 7;
        console.removeInSlot = round % 2 == 0;
        console.link = new CommandManager;
        console.link->setCallBack(&console);
        QCOMPARE(console.link->openPort(pty.devicePath().c_str(), 0, 0, false), 0);
        {
            FrameStreamer streamer(pty);
            // Keeps the event loop running while it waits; without that the slot would not run and
            // the event thread would stay blocked in its first hand-over.
            QTRY_VERIFY_WITH_TIMEOUT(console.removed, 3000);
            // Let a hand-over that was already waiting come through.
            QTest::qWait(5);
            // The console lives on the stack of this round and must not be destroyed while the
            // event thread is still in its handler.
            QTRY_COMPARE(console.active.load(), 0);
        }
        QVERIFY2(console.removalMs < 1000, qPrintable(QString::number(console.removalMs)));
        // Removed inside the slot, the event thread is held in that very
        // hand-over: nothing follows. Removed from a timer, a hand-over that
        // was already under way may still come through, no other.
        QVERIFY(console.framesAfterRemoval <= (console.removeInSlot ? 0 : 1));
        QVERIFY(console.handledAfterRemoval <= (console.removeInSlot ? 0 : 1));
        QVERIFY(console.allFramesValid);
    }
}

void TestCommandManager::unpluggedWhileFramesFlow()
{
    PtyPair pty;
    RecordingCallBack callBack;
    CommandManager link;
    link.setCallBack(&callBack);
    QCOMPARE(link.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
    for (std::uint16_t i = 0; i < 20; ++i)
        QVERIFY(pty.send(statusFrame(0x72, i)));
    // Everything sent has to be delivered before the unplugging, so that the count at the end is
    // exact.
    QVERIFY(callBack.waitForFrames(20));
    pty.hangUp();
    QVERIFY(!link.sendCommand(0x00, CMD_ROBOT_CONTROL, nullptr, 4));
    QElapsedTimer timer;
    timer.start();
    // Closing still reports success and ends promptly, although the device behind the port is
    // gone.
    QCOMPARE(link.closePort(), 0);
    QVERIFY(timer.elapsed() < 1000);
    // Still 20: the hang-up delivered no frame of its own.
    QCOMPARE(callBack.received().size(), 20);
}

QTEST_MAIN(TestCommandManager)
#include "tst_serialcommandmanager.moc"
