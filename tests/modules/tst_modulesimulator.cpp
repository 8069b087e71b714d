/*
 * Tests the module simulator by playing the console against it over a pseudo-terminal. A test adds
 * modules to a simulator, opens the port it names through SlaveEnd and waits for the attachment to
 * be noticed. Bytes then flow both ways: reports and replies are read raw and checked at fixed
 * offsets, while commands are built as short frames, written to the port and later looked up in
 * the simulator's own record.
 */
#include "frameformat.h"
#include "modulesimulator.h"

#include <QtTest>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The console's side of the pseudo-terminal, read and written directly.
class SlaveEnd
{
public:
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_NONBLOCK
    // stops a read from hanging. A failed open leaves fd negative, which isOpen() reports and the
    // destructor skips.
    explicit SlaveEnd(const QString& portName)
        : fd(open(("/dev/" + portName).toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
    }
    ~SlaveEnd()
    {
        if (fd >= 0)
            close(fd);
    }
    bool isOpen() const { return fd >= 0; }

    // Reads until `length` bytes have come or the time is up.
    QByteArray read(int length, int timeoutMs = 2000)
    {
        // May return fewer bytes than asked when time runs out, so callers compare the size before
        // indexing. Nothing here runs the Qt event loop, so the simulator's bytes have to arrive
        // without it.
        QByteArray bytes;
        QElapsedTimer timer;
        timer.start();
        while (bytes.size() < length && timer.elapsed() < timeoutMs) {
            pollfd in { fd, POLLIN, 0 };
            // Short 10 ms waits bring control back to the loop condition, so the overall time
            // limit holds even when nothing arrives.
            if (poll(&in, 1, 10) <= 0)
                continue;
            char chunk[512];
            // Capped at what is still missing, so bytes of a following frame stay in the terminal
            // for the next call.
            const ssize_t count = ::read(fd, chunk, std::min(sizeof chunk, std::size_t(length - bytes.size())));
            if (count > 0)
                bytes.append(chunk, int(count));
        }
        return bytes;
    }

    void writeCommand(std::uint8_t address, std::uint8_t command, const QByteArray& data)
    {
        std::uint8_t frame[SHORT_FRAME_MAX_LENGTH];
        // buildShortFrame takes the command before the address, the reverse of this method's own
        // parameters.
        const std::uint32_t length = buildShortFrame(frame, command, address, 0,
                                                     reinterpret_cast<const std::uint8_t*>(data.constData()),
                                                     std::uint32_t(data.size()));
        // On a mismatch QCOMPARE records the failure and returns from this helper, but the calling
        // test carries on.
        QCOMPARE(::write(fd, frame, length), ssize_t(length));
    }

private:
    int fd;
};

} // namespace

// The simulator the console tests rely on: its frames, replies and switches.
class TestModuleSimulator : public QObject
{
    Q_OBJECT
private slots:
    void statusReportFrame();
    void weakpointCommandsAnsweredAndRecorded();
    void failureSwitches();
    void periodicReportsAndLossWhileDetached();
};

void TestModuleSimulator::statusReportFrame()
{
    ModuleSimulator simulator;
    QVERIFY(simulator.isOpen());
    QVERIFY(simulator.portName().startsWith("pts/"));
    QCOMPARE(simulator.simulatedPortsEntry(), simulator.portName() + "=fff0:0008");
    simulator.addModule(0x72, 0x01020304, 1000);
    simulator.setWeakpointFlags(0x72, 0xAB);

    SlaveEnd console(simulator.portName());
    QVERIFY(console.isOpen());
    // Has to come before the hit: a report sent while nobody is attached is lost, as the last test
    // shows.
    QVERIFY(simulator.waitForAttached(1000));
    QVERIFY(simulator.hit(0x72, 3, 400));

    const QByteArray frame = console.read(19);
    QCOMPARE(frame.size(), 19);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.constData());
    QVERIFY(verifyCrc16(bytes, 19));
    StatusReport report;
    std::memcpy(&report, bytes + SHORT_HEADER_LENGTH, sizeof report);
    QCOMPARE(bytes[3], std::uint8_t(0x72));
    QCOMPARE(bytes[4], std::uint8_t(CMD_STATUS_REPORT));
    // The low 12 bits hold the remaining hit points and the top four the second argument of hit():
    // 1000 - 400 = 600 = 0x258, and 3 << 12 = 0x3000, together 0x3258.
    QCOMPARE(report.hpWord, std::uint16_t(0x3258));
    QCOMPARE(report.weakpointFlags, 0xABu);
    QCOMPARE(report.moduleId, 0x01020304u);
}

void TestModuleSimulator::weakpointCommandsAnsweredAndRecorded()
{
    ModuleSimulator simulator;
    simulator.addModule(0x73, 1, 600);
    simulator.addModule(0x2A, 2, 2000);
    SlaveEnd console(simulator.portName());
    QVERIFY(simulator.waitForAttached(1000));

    // Set k 4464, min 44, max 60 on weak points 0 and 5 of robot 7 only.
    const WeakpointParams params { 0x0021, 4464, 44, 60 };
    // Mask 0x0021 sets bits 0 and 5. The payload is 6 bytes: two 16-bit values, then two single
    // bytes.
    console.writeCommand(0x73, CMD_SET_WEAKPOINT_PARAMS, QByteArray(reinterpret_cast<const char*>(&params), 6));
    const QByteArray ack = console.read(9);
    QCOMPARE(ack.size(), 9);
    QCOMPARE(std::uint8_t(ack[3]), std::uint8_t(0x73));
    QCOMPARE(std::uint8_t(ack[6]), ModuleSimulator::ACK_OK);
    QCOMPARE(simulator.weakpoint(0x73, 5).k, std::uint16_t(4464));
    // Weak point 1 is outside the mask and module 0x2A was not addressed, so both keep the initial
    // k of 10.
    QCOMPARE(simulator.weakpoint(0x73, 1).k, std::uint16_t(10));
    QCOMPARE(simulator.weakpoint(0x2A, 5).k, std::uint16_t(10));

    // Address 0 reaches both modules.
    console.writeCommand(0x00, CMD_WEAKPOINT_THRESHOLD, QByteArray(1, char(200)));
    const QByteArray replies = console.read(22);
    QCOMPARE(replies.size(), 22);
    QCOMPARE(simulator.threshold(0x73), std::uint8_t(200));
    QCOMPARE(simulator.threshold(0x2A), std::uint8_t(200));

    console.writeCommand(0x73, CMD_READ_WEAKPOINT_PARAMS, QByteArray());
    // 6 header bytes, 16 entries of 4 bytes and a 2-byte CRC make 72.
    const QByteArray table = console.read(72);
    QCOMPARE(table.size(), 72);
    WeakpointEntry entry;
    // Entry 5 starts 20 bytes into the data, at offset 26 of the frame.
    std::memcpy(&entry, table.constData() + SHORT_HEADER_LENGTH + 4 * 5, sizeof entry);
    QCOMPARE(entry.min, std::uint8_t(44));

    // Waits for the three commands written above, whose record is then checked in sending order.
    QVERIFY(simulator.waitForCommands(3, 1000));
    const auto commands = simulator.receivedCommands();
    QCOMPARE(commands.at(0).command, std::uint8_t(CMD_SET_WEAKPOINT_PARAMS));
    QCOMPARE(commands.at(1).data, QByteArray(1, char(200)));
    QCOMPARE(commands.at(2).address, std::uint8_t(0x73));
}

void TestModuleSimulator::failureSwitches()
{
    ModuleSimulator simulator;
    simulator.addModule(0x11, 1, 1000);
    SlaveEnd console(simulator.portName());
    QVERIFY(simulator.waitForAttached(1000));

    simulator.setGarbageBeforeFrames(3);
    simulator.setDamageEvery(2);
    QVERIFY(simulator.sendReport(0x11));
    QVERIFY(simulator.sendReport(0x11));
    // Two reports of 3 garbage bytes plus a 19-byte frame: 2 * 22 = 44. The frames start at 3 and
    // at 22 + 3 = 25, and with damage on every second frame the latter must fail its CRC.
    const QByteArray bytes = console.read(44);
    QCOMPARE(bytes.size(), 44);
    // Finding the start byte first at 3 also shows that the garbage before it contains no 0x5A.
    QCOMPARE(bytes.indexOf(char(0x5A)), 3);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    QVERIFY(verifyCrc16(data + 3, 19));
    QVERIFY(!verifyCrc16(data + 25, 19));

    simulator.setGarbageBeforeFrames(0);
    simulator.setDamageEvery(0);
    simulator.setShortReplies(true);
    console.writeCommand(0x11, CMD_READ_WEAKPOINT_PARAMS, QByteArray());
    const QByteArray truncated = console.read(71);
    QCOMPARE(truncated.size(), 71);
    // The length byte counts data only, and it shrinks with the reply: 63 instead of 64, giving a
    // frame of 71 bytes instead of 72.
    QCOMPARE(std::uint8_t(truncated[1]), std::uint8_t(63));

    simulator.setWeakpointReplies(false);
    console.writeCommand(0x11, CMD_WEAKPOINT_THRESHOLD, QByteArray());
    // Silence can be shown only by waiting, so the shorter limit of 200 ms replaces the default
    // 2000.
    QVERIFY(console.read(1, 200).isEmpty());

    // Busy: another program holds the port exclusively.
    QVERIFY(simulator.setBusy(true));
    const int second = open(("/dev/" + simulator.portName()).toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(second >= 0);
    // flock locks belong to the open file description, so this separate open conflicts even within
    // one process. LOCK_NB makes the call fail at once instead of blocking.
    QVERIFY(flock(second, LOCK_EX | LOCK_NB) != 0);
    close(second);
    QVERIFY(simulator.setBusy(false));
}

void TestModuleSimulator::periodicReportsAndLossWhileDetached()
{
    ModuleSimulator simulator;
    simulator.addModule(0x11, 1, 1000);
    simulator.addModule(0x1A, 2, 2000);
    simulator.setNumberedReports(true);

    // Nobody attached: the reports are lost.
    QVERIFY(!simulator.sendReport(0x11));
    QCOMPARE(simulator.lostFrames(), 1);

    SlaveEnd console(simulator.portName());
    QVERIFY(simulator.waitForAttached(1000));
    // With 0x1A silent, the ten frames read below must all carry address 0x11.
    simulator.setSilent(0x1A, true);
    simulator.startReporting(100);
    const QByteArray bytes = console.read(19 * 10);
    simulator.stopReporting();
    QCOMPARE(bytes.size(), 19 * 10);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(std::uint8_t(bytes[19 * i + 3]), std::uint8_t(0x11));
        // Numbers start at 1 here although one report was lost earlier, so a lost report uses up
        // no number.
        QCOMPARE(std::uint8_t(bytes[19 * i + 8]), std::uint8_t(i + 1));  // the spare byte
    }
    const auto written = simulator.writtenReports();
    // At least ten, not exactly ten, because another report may be written between the read and
    // stopReporting().
    QVERIFY(written.size() >= 10);
    QCOMPARE(written.at(0).number, 1u);
}

QTEST_GUILESS_MAIN(TestModuleSimulator)
#include "tst_modulesimulator.moc"
