// The station window's side of the control record and of its two serial
// devices: mouse capture, raw movement into the record, the foreground, the
// Controller and Data Devices opened and closed from the port enumerator's
// reports, the write time-out and the shutdown, with pseudo-terminals as the
// adapters and injected input.

#include "controlframes.h"
#include "injectedinput.h"
#include "stationfixture.h"
#include "stdoutcapture.h"

#include "frameformat.h"

#include <QCursor>
#include <QGuiApplication>
#include <QtTest>

#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 5000;
const QString CONTROLLER_IDS = "fff0:0008";
const QString DATA_IDS = "0403:6001";

PortInfo portOf(const PtyPair& pty, int vendor, int product)
{
    PortInfo info;
    info.portName = pty.portName();
    info.friendName = "Simulated serial port";
    info.vendorID = vendor;
    info.productID = product;
    return info;
}

PortInfo controllerPort(const PtyPair& pty)
{
    return portOf(pty, 0xFFF0, 0x0008);
}

PortInfo dataPort(const PtyPair& pty)
{
    return portOf(pty, 0x0403, 0x6001);
}

int countOf(const QStringList& lines, const QString& text)
{
    int count = 0;
    for (const QString& line : lines)
        count += line.contains(text);
    return count;
}

// Writes to the slave side until the terminal is full: the adapter has
// stalled, and the station's next write waits for its time-out.
void stall(const QString& portName)
{
    // A descriptor of its own, so that the station's stays as it opened it.
    const int own = ::open(("/dev/" + portName).toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    // Filled to the last byte, so that the station's next write blocks; the
    // kernel moves what was written into the line discipline's buffer a
    // little later, which frees room once more.
    const QByteArray junk(4096, '\x11');
    for (int round = 0; round < 3; ++round) {
        for (size_t chunk = size_t(junk.size()); chunk > 0; chunk /= 2) {
            while (::write(own, junk.constData(), chunk) > 0) {
            }
        }
        QThread::msleep(10);
    }
    ::close(own);
}

// A station whose Controller Device is a pseudo-terminal named in
// KARVONA_SIMULATED_PORTS, with injected input unless the X11 layer is
// wanted.
class ControlStation {
public:
    explicit ControlStation(const QStringList& extraPorts = {}, bool injected = true)
    {
        if (injected)
            input.emplace();
        QStringList ports{controller.portName() + "=" + CONTROLLER_IDS};
        ports << extraPorts;
        qputenv("KARVONA_SIMULATED_PORTS", ports.join(',').toLatin1());
        fixture = std::make_unique<StationFixture>();
    }
    ~ControlStation()
    {
        close();
        qunsetenv("KARVONA_SIMULATED_PORTS");
    }

    Karvona& window() { return fixture->station(); }
    InjectedInput& injected() { return *input; }
    QStringList lines() { return fixture->lines(); }
    bool waitForCapture()
    {
        return QTest::qWaitFor([&] { return Access::mouseCaptured(window()); }, kWaitMs);
    }
    // The next frames written from now on. The GUI thread is held while they
    // are read, so no timer of the window fires in between.
    QList<ControlFrame> nextFrames(int count)
    {
        frames.skipWritten();
        return frames.read(count);
    }
    ControlFrame nextFrame() { return nextFrames(1).value(0); }
    void close() { fixture.reset(); }

    std::optional<InjectedInput> input;
    PtyPair controller;
    ControlFrameReader frames{controller};

private:
    std::unique_ptr<StationFixture> fixture;
};

void setStoredPosition(Karvona& w, int x, int y)
{
    ScopedLock lock(&controlStatusLock);
    Access::handler(w)->stControlStatus.posX = std::uint16_t(x);
    Access::handler(w)->stControlStatus.posY = std::uint16_t(y);
}

} // namespace

class TestControlStation : public QObject {
    Q_OBJECT

private slots:
    void init() { clearStationSettings(); }

    void zeroFramesUntilCaptureThenLive();
    void releaseZeroesStoredRecord();
    void rawMovementReplacesAndGoesIdle();
    void registrationFailureRunsOnWithoutMovement();
    void foregroundKeptWhileLoginHidden();
    void writeTimeoutClosesControllerOnce();
    void writeTimeoutUnderTheStartBoxIsReported();
    void unplugAndReplugKeepHeat();
    void controllerIgnoresOtherPorts();
    void secondDataDeviceIgnoredAndItsRemovalClosesFirst();
    void receivedBytesAreReadAndDropped();
    void shutdownWhileSending();
};

// From construction the Controller gets a frame every tick, twelve zero bytes
// until the 50 ms capture; then keys and the position go out, and the
// pointer is confined to the central widget with the cursor hidden.
void TestControlStation::zeroFramesUntilCaptureThenLive()
{
    ControlStation s;
    s.injected().setKeyHeld(InputKey::W, true);
    const QList<ControlFrame> first = s.frames.read(3);
    QCOMPARE(first.size(), 3);
    for (int i = 0; i < first.size(); ++i) {
        QCOMPARE(first.at(i).sequence, std::uint16_t(i));
        QVERIFY(recordIsZero(first.at(i).record));
    }

    QVERIFY(s.waitForCapture());
    QWidget* central = s.window().centralWidget();
    QCOMPARE(s.injected().confinedRect(), QRect(central->mapToGlobal(QPoint(0, 0)), central->size()));
    QVERIFY(s.injected().isConfined());
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    QVERIFY(s.window().hasMouseTracking());

    setStoredPosition(s.window(), 201, 99);
    const ControlFrame live = s.nextFrame();
    QCOMPARE(int(live.record.keys), int(CTRL_KEY_UP));
    QCOMPARE(live.record.posX, std::uint16_t(201));
    QCOMPARE(live.record.posY, std::uint16_t(99));
}

// Releasing the mouse releases the pointer, shows the arrow and zeroes the
// stored record: after the next capture the position is 0 until the server
// link writes it again.
void TestControlStation::releaseZeroesStoredRecord()
{
    ControlStation s;
    QVERIFY(s.waitForCapture());
    s.injected().setKeyHeld(InputKey::E, true);
    setStoredPosition(s.window(), 7, 8);
    QCOMPARE(s.nextFrame().record.posX, std::uint16_t(7));

    Access::setMouseCapture(s.window(), false);
    QVERIFY(!s.injected().isConfined());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    QVERIFY(!s.window().hasMouseTracking());
    QVERIFY(recordIsZero(s.nextFrame().record));
    QVERIFY(recordIsZero(Access::controlRecord(s.window())));
    // Movement is not taken while the mouse is free.
    s.injected().injectMotion(9, 9);
    QVERIFY(recordIsZero(s.nextFrame().record));

    Access::setMouseCapture(s.window(), true);
    QCOMPARE(s.injected().confineCount(), 2);
    const ControlFrame again = s.nextFrame();
    QCOMPARE(int(again.record.keys), int(CTRL_KEY_E));
    QCOMPARE(again.record.posX, std::uint16_t(0));
    QCOMPARE(again.record.posY, std::uint16_t(0));
    QCOMPARE(again.record.mouseDX, std::int16_t(0));
}

// Each relative movement replaces the last (two within a tick: only the
// second goes out), in its low 16 bits; an absolute one changes nothing; 10 ms
// without movement set the deltas to 0.
void TestControlStation::rawMovementReplacesAndGoesIdle()
{
    ControlStation s;
    QVERIFY(s.waitForCapture());

    s.injected().injectMotion(5, 5);
    s.injected().injectMotion(7, -2);
    for (const ControlFrame& frame : s.nextFrames(3)) {
        QCOMPARE(frame.record.mouseDX, std::int16_t(7));
        QCOMPARE(frame.record.mouseDY, std::int16_t(-2));
    }
    s.injected().injectMotion(300, 400, false);
    for (const ControlFrame& frame : s.nextFrames(2)) {
        QCOMPARE(frame.record.mouseDX, std::int16_t(7));
        QCOMPARE(frame.record.mouseDY, std::int16_t(-2));
    }

    // The idle timer fires once the GUI thread runs its loop again.
    QTRY_COMPARE_WITH_TIMEOUT(Access::controlRecord(s.window()).mouseDX, std::int16_t(0), kWaitMs);
    const ControlFrame idle = s.nextFrame();
    QCOMPARE(idle.record.mouseDX, std::int16_t(0));
    QCOMPARE(idle.record.mouseDY, std::int16_t(0));

    s.injected().injectMotion(70000, -70000);
    const ControlFrame wide = s.nextFrame();
    QCOMPARE(wide.record.mouseDX, std::int16_t(70000 - 65536));
    QCOMPARE(wide.record.mouseDY, std::int16_t(65536 - 70000));
}

// Without raw input (here the X11 layer on the offscreen platform) the
// station says so once and runs on: frames go out, deltas and keys stay 0.
void TestControlStation::registrationFailureRunsOnWithoutMovement()
{
    QByteArray printed;
    {
        StdoutCapture output;
        ControlStation s({}, false);
        QVERIFY(s.waitForCapture());
        const ControlFrame frame = s.nextFrame();
        QCOMPARE(frame.record.mouseDX, std::int16_t(0));
        QCOMPARE(int(frame.record.keys), 0);
        s.close();
        printed = output.text();
    }
    QCOMPARE(printed.count("Error registering input \n"), 1);
}

// Each watchdog tick with the login dialog hidden brings a window that is
// not in front to the front, and keeps the input method off the window.
void TestControlStation::foregroundKeptWhileLoginHidden()
{
    ControlStation s;
    InjectedInput& input = s.injected();
    input.setForeground(false);
    Access::watchdogTick(s.window());
    QCOMPARE(input.foregroundRequestCount(), 1);
    QVERIFY(input.isForeground(&s.window()));
    QVERIFY(!s.window().testAttribute(Qt::WA_InputMethodEnabled));
    Access::watchdogTick(s.window());
    QCOMPARE(input.foregroundRequestCount(), 1);
    QCOMPARE(input.inputMethodOffCount(), 2);

    input.setForeground(false);
    Access::loginDlg(s.window())->show();
    Access::watchdogTick(s.window());
    QCOMPARE(input.foregroundRequestCount(), 1);
    QCOMPARE(input.inputMethodOffCount(), 2);
    Access::loginDlg(s.window())->hide();
}

// A stalled adapter costs one write time-out: the station reports it once,
// closes the Controller and writes nothing more; unplugging alone changes
// nothing, plugging it in again opens it and the frames go on.
void TestControlStation::writeTimeoutClosesControllerOnce()
{
    ControlStation s;
    QVERIFY(s.waitForCapture());
    QCOMPARE(s.nextFrames(2).size(), 2);
    const QString error = "RC communication error,please re-plugin!";
    QByteArray printed;
    {
        StdoutCapture output;
        stall(s.controller.portName());
        QTRY_VERIFY_WITH_TIMEOUT(!Access::controllerDevice(s.window())->isPortOpen(), kWaitMs);
        // Long enough for more time-outs, were the ticks to go on writing.
        QTest::qWait(1500);
        printed = output.text();
    }
    QCOMPARE(printed.count("Write timeout!\n"), 1);
    QCOMPARE(countOf(s.lines(), error), 1);
    QCOMPARE(Access::controllerPortName(s.window()), s.controller.portName());

    const int linesBefore = int(s.lines().size());
    Access::enumerator(s.window())->removePort(controllerPort(s.controller));
    QTest::qWait(50);
    QCOMPARE(int(s.lines().size()), linesBefore);

    s.frames.skipWritten();
    Access::enumerator(s.window())->announcePort(controllerPort(s.controller));
    QVERIFY(Access::controllerDevice(s.window())->isPortOpen());
    QCOMPARE(countOf(s.lines(), "Controller Device connected"), 2);
    const QList<ControlFrame> resumed = s.frames.read(3);
    QCOMPARE(resumed.size(), 3);
    QCOMPARE(resumed.at(1).sequence, std::uint16_t(resumed.at(0).sequence + 1));
}

// Unplugged mid-match the ticks stop and the heat stays; plugged in again
// they go on from the same heat: with the trigger held throughout, exactly
// 130 frames fire before the overload, on both sides of the gap.
void TestControlStation::unplugAndReplugKeepHeat()
{
    ControlStation s;
    QVERIFY(s.waitForCapture());
    Access::handler(s.window())->setHeatRuleEnabled(true);
    // The weapon cools down to 0 first: its heat lives as long as the process.
    QCOMPARE(s.frames.read(HEAT_OVERLOAD_LEVEL + 1).size(), HEAT_OVERLOAD_LEVEL + 1);

    // Frames written before the trigger is held count nothing: skip them
    // first, so that no frame fired is skipped with them.
    s.frames.skipWritten();
    s.injected().setKeyHeld(InputKey::LeftButton, true);
    int fired = 0;
    for (const ControlFrame& frame : s.frames.read(60))
        fired += frame.record.leftButton;
    QVERIFY(fired > 0 && fired <= 60);

    Access::debugLabel(s.window())->setText("debug");
    Access::enumerator(s.window())->removePort(controllerPort(s.controller));
    QVERIFY(!Access::controllerDevice(s.window())->isPortOpen());
    QCOMPARE(countOf(s.lines(), "Controller Device disconnected"), 1);
    QVERIFY(Access::debugLabel(s.window())->text().isEmpty());
    QVERIFY(Access::controllerPortName(s.window()).isEmpty());
    // What was written before the close, then nothing.
    QList<ControlFrame> beforeClose = s.frames.read(100, 100);
    for (const ControlFrame& frame : beforeClose)
        fired += frame.record.leftButton;
    QTest::qWait(200);
    QCOMPARE(s.controller.receive(1, 50).size(), 0);

    Access::enumerator(s.window())->announcePort(controllerPort(s.controller));
    QCOMPARE(countOf(s.lines(), "Controller Device connected"), 2);
    for (int read = 0; read < 200; ++read) {
        const QList<ControlFrame> frame = s.frames.read(1);
        QVERIFY(!frame.isEmpty());
        if (frame.first().record.leftButton == 0)
            break;
        ++fired;
    }
    QCOMPARE(fired, HEAT_LIMIT);
}

// Only a removal of the open Controller's own port closes it; a port with the
// Controller's vendor id and another product id is no Controller.
void TestControlStation::controllerIgnoresOtherPorts()
{
    ControlStation s;
    PtyPair other;
    Access::enumerator(s.window())->announcePort(controllerPort(other));
    Access::enumerator(s.window())->removePort(controllerPort(other));
    QVERIFY(Access::controllerDevice(s.window())->isPortOpen());
    QCOMPARE(Access::controllerPortName(s.window()), s.controller.portName());

    PtyPair lookalike;
    Access::enumerator(s.window())->removePort(controllerPort(s.controller));
    Access::enumerator(s.window())->announcePort(portOf(lookalike, 0xFFF0, 0x0009));
    QVERIFY(!Access::controllerDevice(s.window())->isPortOpen());
    QCOMPARE(countOf(s.lines(), "Controller Device connected"), 1);
}

// The first Data Device opens; a second one with the same ids is ignored, and
// its removal closes the first.
void TestControlStation::secondDataDeviceIgnoredAndItsRemovalClosesFirst()
{
    PtyPair first;
    PtyPair second;
    QByteArray printed;
    {
        StdoutCapture output;
        ControlStation s({first.portName() + "=" + DATA_IDS});
        QVERIFY(Access::dataDevice(s.window())->isPortOpen());
        Access::enumerator(s.window())->announcePort(dataPort(second));
        QCOMPARE(countOf(s.lines(), "Data Device connected"), 1);

        Access::enumerator(s.window())->removePort(dataPort(second));
        QVERIFY(!Access::dataDevice(s.window())->isPortOpen());
        QCOMPARE(countOf(s.lines(), "Data Device disconnected"), 1);
        Access::enumerator(s.window())->removePort(dataPort(first));
        QCOMPARE(countOf(s.lines(), "Data Device disconnected"), 1);
        // The Controller never noticed.
        QVERIFY(Access::controllerDevice(s.window())->isPortOpen());
        s.close();
        printed = output.text();
    }
    QCOMPARE(printed.count("Device connected:" + first.portName().toLocal8Bit() + " \n"), 1);
    QCOMPARE(printed.count("Device connected:" + second.portName().toLocal8Bit()), 0);
    QCOMPARE(printed.count("Device Open Success: " + first.portName().toLocal8Bit() + "\n"), 1);
    QCOMPARE(printed.count("Device disconnected:" + second.portName().toLocal8Bit() + " \n"), 1);
}

// Whatever the devices send (junk, short frames, echoed control frames) is
// read and dropped: the terminals never fill, and the control frames go on
// without a gap.
void TestControlStation::receivedBytesAreReadAndDropped()
{
    PtyPair data;
    ControlStation s({data.portName() + "=" + DATA_IDS});
    QVERIFY(s.waitForCapture());
    const QByteArray echoed = s.nextFrame().bytes;
    QByteArray flood;
    unsigned char frame[SHORT_FRAME_MAX_LENGTH];
    const unsigned char payload[11] = {};
    const std::uint32_t size = buildShortFrame(frame, CMD_STATUS_REPORT, 0x13, 0, payload, 11);
    while (flood.size() < 1 << 20) {
        flood += QByteArray(300, '\x5A');
        flood += QByteArray(reinterpret_cast<const char*>(frame), int(size));
        flood += echoed;
        flood += QByteArray(1000, '\x33');
    }
    s.frames.skipWritten();
    QVERIFY(data.send(flood, kWaitMs));
    QVERIFY(s.controller.send(flood, kWaitMs));
    const QList<ControlFrame> frames = s.frames.read(20);
    QCOMPARE(frames.size(), 20);
    for (int i = 1; i < frames.size(); ++i)
        QCOMPARE(frames.at(i).sequence, std::uint16_t(frames.at(i - 1).sequence + 1));
}

// The control thread writes from before the "Start Process Error!" box: a
// write that times out while the box is open is reported once it has closed,
// and the Controller is closed, not left open and silent.
void TestControlStation::writeTimeoutUnderTheStartBoxIsReported()
{
    bool stalled = false;
    QTimer underTheBox;
    connect(&underTheBox, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        auto* station = box ? qobject_cast<Karvona*>(box->parentWidget()) : nullptr;
        if (stalled || !station || !Access::controllerDevice(*station)->isPortOpen())
            return;
        stalled = true;
        stall(qEnvironmentVariable("KARVONA_SIMULATED_PORTS").section('=', 0, 0));
        // Held under the box until the write has timed out.
        QTest::qWait(800);
    });
    underTheBox.start(1);
    ControlStation s;
    underTheBox.stop();
    QVERIFY(stalled);
    QTRY_VERIFY_WITH_TIMEOUT(!Access::controllerDevice(s.window())->isPortOpen(), kWaitMs);
    QCOMPARE(countOf(s.lines(), "RC communication error,please re-plugin!"), 1);
}

// Closing the station while the thread sends, also while a tick is stuck in
// a stalled write: the thread ends before what it uses is deleted, its timer
// is stopped in its own thread, and nothing is written after the window has
// gone.
void TestControlStation::shutdownWhileSending()
{
    QTest::failOnWarning(QRegularExpression("Timers cannot be stopped"));
    for (bool stalled : {false, true}) {
        ControlStation s;
        QVERIFY(s.waitForCapture());
        s.injected().setKeyHeld(InputKey::Q, true);
        s.injected().injectMotion(3, 4);
        QCOMPARE(s.frames.read(2).size(), 2);
        if (stalled) {
            stall(s.controller.portName());
            // The next tick is then in its write; no event loop meanwhile, as
            // it would wait on the lock that the tick holds.
            QThread::msleep(50);
        }
        s.close();
        s.controller.drain();
        QTest::qWait(50);
        QCOMPARE(s.controller.receive(1, 50).size(), 0);
    }
}

KARVONA_SCREEN_TEST_MAIN(TestControlStation)
#include "tst_controlstation.moc"
