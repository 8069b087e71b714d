// CSerial and the communications layer beneath it, on pseudo-terminals.

#include "cserial.h"
#include "ptypair.h"
#include "winhandle.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <termios.h>
#include <thread>

namespace {

const wchar_t* const MISSING_DEVICE = L"\\\\.\\ttyKarvonaMissing0";

// Reads the settings from the terminal itself, so the tests can compare what reached the device
// with what the port object reports.
termios slaveSettings(const PtyPair& pty)
{
    termios settings{};
    tcgetattr(pty.slave(), &settings);
    return settings;
}

// Makes test data in which a lost or shifted byte shows up. The values run 1, 8, 15 and so on; as
// 7 is odd, all 256 byte values occur before the sequence repeats. At i = 73 the value is 512,
// which becomes a zero byte, so longer blocks must be handled by length and not as text.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 1);
    return bytes;
}

} // namespace

// The last argument of openPort() decides what a test may do. With true, calls can take a time-out
// or the caller's OVERLAPPED; with false both are refused, as synchronousPort() shows.
class TestSerialPort : public QObject {
    Q_OBJECT

private slots:
    void openMissingDevice();
    void openPortInUse();
    void settingsAfterOpen();
    void lineSettings_data();
    void lineSettings();
    void flowControlModes();
    void invalidModesChangeNothing();
    void closedPortOperations();
    void synchronousPort();
    void overlappedReadAndWrite();
    void writeThatCannotDrainTimesOut();
    void eventWaits();
    void modemStatusOfPseudoTerminal();
    void hungUpDeviceFails();
    void closedHandleFailsOnEveryThread();
};

void TestSerialPort::openMissingDevice()
{
    CSerial port;
    QCOMPARE(port.openPort(MISSING_DEVICE, 0, 0, true), ERROR_FILE_NOT_FOUND);
    QVERIFY(!port.isPortOpen());
    QCOMPARE(port.lastError(), ERROR_FILE_NOT_FOUND);
    // The probe answers 1 for a missing device, 2 for one in use and 0 for one that can be opened,
    // as the next test shows too.
    QCOMPARE(CSerial::probePort(MISSING_DEVICE), 1);
}

void TestSerialPort::openPortInUse()
{
    PtyPair pty;
    QVERIFY(pty.isOpen());
    const std::wstring path = pty.devicePath();
    // The probe must let go of the device again, or the open that follows would be refused.
    QCOMPARE(CSerial::probePort(path.c_str()), 0);

    CSerial first;
    QCOMPARE(first.openPort(path.c_str(), 0, 0, true), 0);
    // Opening an open port is refused and leaves the existing connection as it was.
    QCOMPARE(first.openPort(path.c_str(), 0, 0, true), ERROR_ALREADY_INITIALIZED);
    QVERIFY(first.isPortOpen());

    CSerial second;
    // The refusal holds within one process as well: it depends on the device being open, not on
    // who opened it.
    QCOMPARE(second.openPort(path.c_str(), 0, 0, true), ERROR_ACCESS_DENIED);
    QVERIFY(!second.isPortOpen());
    QCOMPARE(CSerial::probePort(path.c_str()), 2);

    // Closing releases the port at once.
    QCOMPARE(first.closePort(), 0);
    QCOMPARE(CSerial::probePort(path.c_str()), 0);
    // An object whose open was refused earlier can be used for another attempt.
    QCOMPARE(second.openPort(path.c_str(), 1024, 1024, true), 0);
}

void TestSerialPort::settingsAfterOpen()
{
    PtyPair pty;
    CSerial port;
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, true), 0);
    QCOMPARE(port.eventMask(), DWORD(0xC1));
    QCOMPARE(port.baudRate(), DWORD(115200));
    QCOMPARE(port.dataBits(), 8);
    QCOMPARE(port.parity(), int(NOPARITY));
    QCOMPARE(port.stopBits(), int(ONESTOPBIT));
    QCOMPARE(port.flowControl(), SERIAL_FLOW_NONE);

    // The port must pass bytes through unchanged, so line editing, echo, signal characters,
    // carriage return translation and output processing all have to be off on the terminal.
    const termios settings = slaveSettings(pty);
    QCOMPARE(cfgetospeed(&settings), speed_t(B115200));
    QCOMPARE(settings.c_cflag & CSIZE, tcflag_t(CS8));
    QVERIFY(!(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS)));
    QVERIFY(!(settings.c_lflag & (ICANON | ECHO | ISIG)));
    QVERIFY(!(settings.c_iflag & (IXON | IXOFF | ICRNL)));
    QVERIFY(!(settings.c_oflag & OPOST));

    // Non-blocking reads: nothing queued returns at once with nothing.
    char buffer[16];
    // Starts at a value the read cannot leave behind, so the zero below must have been written by
    // the call.
    DWORD read = 99;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(port.readBytes(buffer, sizeof buffer, &read, nullptr, 1000), 0);
    QCOMPARE(read, DWORD(0));
    // Well under the time-out of 1000 ms passed to the read, so the read did not wait for data.
    QVERIFY(timer.elapsed() < 500);
}

void TestSerialPort::lineSettings_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("cflag"); // expected CSIZE | PARENB | PARODD | CMSPAR | CSTOPB bits
    // For rows that are refused this is the speed set by the open, since nothing may change.
    QTest::addColumn<uint>("speed");

    QTest::newRow("9600 7E2") << 9600 << 7 << int(EVENPARITY) << int(TWOSTOPBITS) << 0
                              << int(CS7 | PARENB | CSTOPB) << uint(B9600);
    // Odd parity is PARENB with PARODD; even parity, in the row above, is PARENB alone.
    QTest::newRow("57600 8O1") << 57600 << 8 << int(ODDPARITY) << int(ONESTOPBIT) << 0
                               << int(CS8 | PARENB | PARODD) << uint(B57600);
    // CMSPAR turns odd parity into mark parity, and without PARODD, as in the next row, into space
    // parity.
    QTest::newRow("19200 6M1") << 19200 << 6 << int(MARKPARITY) << int(ONESTOPBIT) << 0
                               << int(CS6 | PARENB | PARODD | CMSPAR) << uint(B19200);
    // The terminal flags have no separate value for 1.5 stop bits: with 5 data bits CSTOPB stands
    // for them.
    QTest::newRow("4800 5S1.5") << 4800 << 5 << int(SPACEPARITY) << int(ONE5STOPBITS) << 0
                                << int(CS5 | PARENB | CMSPAR | CSTOPB) << uint(B4800);
    QTest::newRow("unknown speed") << 12345 << 8 << int(NOPARITY) << int(ONESTOPBIT)
                                   << int(ERROR_INVALID_PARAMETER) << 0 << uint(B115200);
    QTest::newRow("9 data bits") << 9600 << 9 << int(NOPARITY) << int(ONESTOPBIT)
                                 << int(ERROR_INVALID_PARAMETER) << 0 << uint(B115200);
    // The speed and the data bits are valid on their own here; it is the combination that is
    // refused.
    QTest::newRow("1.5 stop bits with 8 data bits")
        << 9600 << 8 << int(NOPARITY) << int(ONE5STOPBITS) << int(ERROR_INVALID_PARAMETER) << 0 << uint(B115200);
}

void TestSerialPort::lineSettings()
{
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(int, result);
    QFETCH(int, cflag);
    QFETCH(uint, speed);

    PtyPair pty;
    CSerial port;
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, true), 0);
    QCOMPARE(port.setLineSettings(DWORD(baud), BYTE(dataBits), BYTE(parity), BYTE(stopBits)), LONG(result));
    // The last error follows the result on success as well, so the expected value is 0 for the
    // valid rows.
    QCOMPARE(port.lastError(), LONG(result));
    // A pseudo-terminal always keeps 8 data bits without parity; the other
    // frame bits and the speed reach the terminal.
    const tcflag_t keptBits = PARODD | CMSPAR | CSTOPB;
    const termios settings = slaveSettings(pty);
    const tcflag_t frameBits = settings.c_cflag & keptBits;
    // A refused row must leave the values from the open in place, both in the port object and on
    // the terminal.
    if (result != 0) {
        // Nothing changed.
        QCOMPARE(port.baudRate(), DWORD(115200));
        QCOMPARE(port.dataBits(), 8);
        QCOMPARE(cfgetospeed(&settings), speed_t(speed));
        QCOMPARE(frameBits, tcflag_t(0));
        return;
    }
    QCOMPARE(port.baudRate(), DWORD(baud));
    // The port reports the requested size, for example 7, although the terminal stays at 8, so
    // this value cannot come from the terminal's flags.
    QCOMPARE(port.dataBits(), dataBits);
    QCOMPARE(port.parity(), parity);
    QCOMPARE(port.stopBits(), stopBits);
    QCOMPARE(frameBits, tcflag_t(cflag) & keptBits);
    // Input parity checking is on for each kind of parity, mark and space included, and off only
    // without parity.
    QCOMPARE(bool(settings.c_iflag & INPCK), parity != NOPARITY);
    QCOMPARE(cfgetospeed(&settings), speed_t(speed));
}

void TestSerialPort::flowControlModes()
{
    PtyPair pty;
    CSerial port;
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, true), 0);

    QCOMPARE(port.setFlowControl(SERIAL_FLOW_HARDWARE), 0);
    QCOMPARE(port.flowControl(), SERIAL_FLOW_HARDWARE);
    QVERIFY(slaveSettings(pty).c_cflag & CRTSCTS);

    // Changing the mode replaces the old one: CRTSCTS from the hardware mode must be gone, not
    // just IXON and IXOFF added.
    QCOMPARE(port.setFlowControl(SERIAL_FLOW_SOFTWARE), 0);
    QCOMPARE(port.flowControl(), SERIAL_FLOW_SOFTWARE);
    termios settings = slaveSettings(pty);
    QVERIFY(!(settings.c_cflag & CRTSCTS));
    QCOMPARE(settings.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));

    QCOMPARE(port.setFlowControl(SERIAL_FLOW_NONE), 0);
    QCOMPARE(port.flowControl(), SERIAL_FLOW_NONE);
    settings = slaveSettings(pty);
    QVERIFY(!(settings.c_cflag & CRTSCTS));
    QVERIFY(!(settings.c_iflag & (IXON | IXOFF)));

    QCOMPARE(port.setEventCharacter('\n', true), 0);
    QCOMPARE(port.eventCharacter(), BYTE('\n'));
    // Passing true adds EV_RXFLAG to the mask that the open had set; the other bits stay.
    QCOMPARE(port.eventMask(), DWORD(0xC1 | EV_RXFLAG));
}

void TestSerialPort::invalidModesChangeNothing()
{
    PtyPair pty;
    CSerial port;
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, true), 0);
    // A mode other than the default is set first, so that a refused call that fell back to no flow
    // control would be noticed.
    QCOMPARE(port.setFlowControl(SERIAL_FLOW_SOFTWARE), 0);
    QCOMPARE(port.setFlowControl(SerialFlowControl(3)), E_INVALIDARG);
    QCOMPARE(port.flowControl(), SERIAL_FLOW_SOFTWARE);
    // Both refusals give the HRESULT value E_INVALIDARG, unlike setLineSettings(), which answers
    // ERROR_INVALID_PARAMETER.
    QCOMPARE(port.setReadMode(SerialReadMode(2)), E_INVALIDARG);
    QCOMPARE(port.lastError(), E_INVALIDARG);

    // Still non-blocking: a read of an empty queue returns at once.
    char byte;
    DWORD read = 1;
    QCOMPARE(port.readBytes(&byte, 1, &read, nullptr, 1000), 0);
    QCOMPARE(read, DWORD(0));
}

void TestSerialPort::closedPortOperations()
{
    CSerial port;
    char buffer[4] = {};
    // Not zero, so that the check after writeBytes() proves that a failing write clears the count.
    DWORD count = 7;
    // Closing a port that was never opened is no error, unlike the operations that follow.
    QCOMPARE(port.closePort(), 0);
    QCOMPARE(port.setLineSettings(9600, 8, NOPARITY, ONESTOPBIT), ERROR_INVALID_HANDLE);
    QCOMPARE(port.setEventCharacter('x', true), ERROR_INVALID_HANDLE);
    QCOMPARE(port.setEventMask(EV_RXCHAR), ERROR_INVALID_HANDLE);
    QCOMPARE(port.waitForCommEvent(nullptr, 10), ERROR_INVALID_HANDLE);
    QCOMPARE(port.setFlowControl(SERIAL_FLOW_NONE), ERROR_INVALID_HANDLE);
    QCOMPARE(port.setReadMode(SERIAL_READ_BLOCKING), ERROR_INVALID_HANDLE);
    QCOMPARE(port.writeBytes(buffer, 4, &count, nullptr, INFINITE), ERROR_INVALID_HANDLE);
    QCOMPARE(count, DWORD(0));
    QCOMPARE(port.writeText("x", nullptr, nullptr, INFINITE), ERROR_INVALID_HANDLE);
    QCOMPARE(port.readBytes(buffer, 4, nullptr, nullptr, INFINITE), ERROR_INVALID_HANDLE);
    QCOMPARE(port.purgeBuffers(), ERROR_INVALID_HANDLE);
    QCOMPARE(port.sendBreak(), ERROR_INVALID_HANDLE);
    QCOMPARE(port.cancelPendingIo(), ERROR_INVALID_HANDLE);
    // Getters whose zero would be a real setting answer -1 on a closed port, which for the
    // unsigned speed is 0xFFFFFFFF.
    QCOMPARE(port.baudRate(), DWORD(-1));
    QCOMPARE(port.dataBits(), -1);
    QCOMPARE(port.parity(), -1);
    QCOMPARE(port.stopBits(), -1);
    QCOMPARE(port.flowControl(), SerialFlowControl(-1));
    // Zero could also be a real mask, so a caller must look at lastError() to tell a closed port
    // from an empty mask.
    QCOMPARE(port.eventMask(), DWORD(0));
    QCOMPARE(port.lastError(), ERROR_INVALID_HANDLE);
    QCOMPARE(port.eventCharacter(), BYTE(0));
    QCOMPARE(port.takeErrors(), DWORD(0));
    QVERIFY(!port.isCtsOn());
    QCOMPARE(port.lastError(), ERROR_INVALID_HANDLE);
}

void TestSerialPort::synchronousPort()
{
    PtyPair pty;
    CSerial port;
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, false), 0);
    const QByteArray data = pattern(300);
    DWORD count = 5;
    // A synchronous write cannot be abandoned after a time, so any time-out but INFINITE is
    // refused before a byte is sent; the empty receive below confirms that.
    QCOMPARE(port.writeBytes(data.constData(), DWORD(data.size()), &count, nullptr, 500),
             ERROR_INVALID_FUNCTION);
    QCOMPARE(count, DWORD(0));
    OVERLAPPED overlapped{};
    // The count variable serves only as a one-byte buffer here; the call is refused because of the
    // OVERLAPPED.
    QCOMPARE(port.readBytes(&count, 1, nullptr, &overlapped, INFINITE), ERROR_INVALID_FUNCTION);
    QCOMPARE(pty.receive(1, 100), QByteArray());

    QCOMPARE(port.writeBytes(data.constData(), DWORD(data.size()), &count, nullptr, INFINITE), 0);
    QCOMPARE(count, DWORD(data.size()));
    QCOMPARE(pty.receive(data.size()), data);

    // Blocking read mode: the read waits for the full count.
    QCOMPARE(port.setReadMode(SERIAL_READ_BLOCKING), 0);
    // The data comes in two parts, 100 bytes now and 200 after 50 ms. A read that returned with
    // the first part would give a count of 100 instead of 300.
    QVERIFY(pty.send(data.left(100)));
    std::thread late([&pty, &data] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty.send(data.mid(100));
    });
    QByteArray got(data.size(), '\0');
    QCOMPARE(port.readBytes(got.data(), DWORD(got.size()), &count, nullptr, INFINITE), 0);
    late.join();
    QCOMPARE(count, DWORD(data.size()));
    QCOMPARE(got, data);
}

void TestSerialPort::overlappedReadAndWrite()
{
    PtyPair pty;
    CSerial port;
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, true), 0);
    // Without an OVERLAPPED of the caller the call itself waits, here for up to 500 ms, until the
    // write is done.
    QCOMPARE(port.writeText("hello", nullptr, nullptr, 500), 0);
    QCOMPARE(pty.receive(5), QByteArray("hello"));

    const QByteArray data = pattern(64);
    QVERIFY(pty.send(data));
    // The read takes what is queued at that moment, so all 64 bytes must have arrived first or it
    // could return fewer.
    QVERIFY(pty.waitQueued(int(data.size())));
    QByteArray got(128, '\0');
    DWORD count = 0;
    // Asks for 128 bytes while 64 are queued: the read ends with the short count and does not wait
    // for the rest.
    QCOMPARE(port.readBytes(got.data(), 128, &count, nullptr, 1000), 0);
    QCOMPARE(got.left(int(count)), data);
}

void TestSerialPort::writeThatCannotDrainTimesOut()
{
    PtyPair pty;
    CSerial port;
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, true), 0);
    // Nobody reads the master: the terminal's buffers fill up.
    const QByteArray block = pattern(4096);
    LONG result = 0;
    DWORD count = 0;
    QElapsedTimer timer;
    // Stops at the first write that fails. The limit of 1000 blocks, about 4 MB, keeps the loop
    // from running on should the buffers never fill.
    for (int i = 0; i < 1000 && result == 0; ++i) {
        // Restarted for each block, so after the loop it tells how long the failing write took.
        timer.start();
        result = port.writeBytes(block.constData(), DWORD(block.size()), &count, nullptr, 500);
    }
    QCOMPARE(result, ERROR_TIMEOUT);
    // Writes that succeeded before have left the block size here, so the zero comes from the write
    // that timed out.
    QCOMPARE(count, DWORD(0));
    QVERIFY(timer.elapsed() >= 450);
    // The cancelled write freed the internal event: once the device reads
    // again, the next write goes through.
    pty.drain();
    // Drains alongside the write for at least a second, 200 rounds of 5 ms, because the block may
    // need more room than a single drain frees.
    std::thread reader([&pty] {
        for (int i = 0; i < 200; ++i) {
            pty.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QCOMPARE(port.writeBytes(block.constData(), DWORD(block.size()), &count, nullptr, 2000), 0);
    QCOMPARE(count, DWORD(block.size()));
    reader.join();
}

void TestSerialPort::eventWaits()
{
    PtyPair pty;
    CSerial port;
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, true), 0);

    // Nothing arrives: the bounded wait is cancelled.
    QCOMPARE(port.waitForCommEvent(nullptr, 50), ERROR_TIMEOUT);
    QCOMPARE(port.takeEvents(), DWORD(0));

    QVERIFY(pty.send("abc"));
    QCOMPARE(port.waitForCommEvent(nullptr, 1000), 0);
    QCOMPARE(port.takeEvents(), DWORD(EV_RXCHAR));
    // Taking the events also clears them, so a second call finds nothing.
    QCOMPARE(port.takeEvents(), DWORD(0));
    // The three bytes were reported but never read. They are discarded so that they cannot
    // complete the next wait, which has to stay pending.
    QCOMPARE(port.purgeBuffers(), 0);

    // A wait on the caller's OVERLAPPED stays pending until a mask change
    // completes it with an empty event word.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    // With the caller's OVERLAPPED, 0 means that the wait was started, not that an event came; the
    // short wait below shows that it is still pending.
    QCOMPARE(port.waitForCommEvent(&overlapped, INFINITE), 0);
    QCOMPARE(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
    std::thread other([&port] { port.setEventMask(port.eventMask()); });
    QCOMPARE(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
    other.join();
    QCOMPARE(port.takeEvents(), DWORD(0));
    // The event and the OVERLAPPED belong to the caller and must last until the wait has
    // completed, so the handle is closed only now.
    CloseHandle(event);
}

void TestSerialPort::modemStatusOfPseudoTerminal()
{
    PtyPair pty;
    CSerial port;
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, true), 0);
    // A pseudo-terminal has no modem lines: the query fails and says so.
    QVERIFY(!port.isDsrOn());
    // False alone could also mean that the line is off; only the last error tells the two apart.
    QVERIFY(port.lastError() != 0);
    QCOMPARE(port.sendBreak(), 0);
}

void TestSerialPort::hungUpDeviceFails()
{
    PtyPair pty;
    CSerial port;
    QCOMPARE(port.openPort(pty.devicePath().c_str(), 0, 0, true), 0);
    pty.hangUp();
    // The wait fails because the device is gone, and says so with its own error instead of
    // ERROR_TIMEOUT. The write below does the same, yet the port can still be closed normally.
    QCOMPARE(port.waitForCommEvent(nullptr, 1000), ERROR_GEN_FAILURE);
    char byte = 0;
    QCOMPARE(port.writeBytes(&byte, 1, nullptr, nullptr, 500), ERROR_GEN_FAILURE);
    QCOMPARE(port.closePort(), 0);
}

// Lookups are remembered per thread: a handle closed on one thread fails on
// every thread that used it before, also while its object is still in use,
// and other handles still work.
void TestSerialPort::closedHandleFailsOnEveryThread()
{
    HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE kept = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    QVERIFY(closed && kept);
    // Uses both handles on this thread, so that it has looked them up before one is closed; the
    // other thread does the same in its first step.
    QVERIFY(SetEvent(closed) && ResetEvent(kept));
    // Keeps the two threads in order: 1 means that the other thread has used both handles, 2 that
    // this one has closed the first.
    std::atomic<int> step{0};
    // Each result starts as the opposite of what is expected, so the checks pass only if the other
    // thread has really stored its own.
    BOOL otherBefore = FALSE, otherAfter = TRUE, otherKept = FALSE;
    DWORD otherError = 0;
    std::thread other([&] {
        otherBefore = SetEvent(closed) && ResetEvent(kept);
        step = 1;
        while (step != 2)
            std::this_thread::yield();
        otherAfter = SetEvent(closed);
        // The last error belongs to the calling thread, so it is fetched here, and before the next
        // call can change it.
        otherError = GetLastError();
        otherKept = SetEvent(kept);
    });
    while (step != 1)
        std::this_thread::yield();
    // As a pending operation keeps its event: the object outlives its handle.
    const std::shared_ptr<KernelObject> stillUsed = lookUpHandle(closed);
    QVERIFY(CloseHandle(closed));
    step = 2;
    // The results are plain variables; joining first makes them complete and visible to this
    // thread.
    other.join();
    QVERIFY(otherBefore);
    QVERIFY(!otherAfter);
    QCOMPARE(otherError, DWORD(ERROR_INVALID_HANDLE));
    QVERIFY(otherKept);
    QVERIFY(!ResetEvent(closed));
    QCOMPARE(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // The other thread set this event after the close, so a wait of zero length finds it
    // signalled.
    QCOMPARE(WaitForSingleObject(kept, 0), DWORD(WAIT_OBJECT_0));
    // A handle can be closed only once; the second attempt fails like any other use of it.
    QVERIFY(!CloseHandle(closed));
    QVERIFY(CloseHandle(kept));
}

QTEST_MAIN(TestSerialPort)
#include "tst_serialport.moc"
