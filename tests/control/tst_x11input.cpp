// The X11 input layer against an X server of the test's own, driven through
// XTest as a mouse and a keyboard would drive it, and the whole road from the
// server to the bytes the station writes to its Controller Device.

#include "controlframes.h"
#include "stationfixture.h"
#include "x11inputlayer.h"
#include "xtestdriver.h"
#include "xvfbserver.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <X11/keysym.h>

#include <thread>

namespace {

XvfbServer* xvfb = nullptr;
bool xvfbUp = false;

class ClickCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

void showAt(QWidget& window, const QRect& geometry)
{
    window.setGeometry(geometry);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

} // namespace

class TestX11Input : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rawMotionWhateverHasTheFocus();
    void keysAndButtonsFromAnotherThread();
    void confinementHoldsAndClicksStillArrive();
    void foregroundRequestActivatesAndRaises();
    void stationSendsWhatTheServerReports();

private:
    X11InputLayer layer;
};

void TestX11Input::initTestCase()
{
    if (!xvfbUp)
        QSKIP(qPrintable("no X server for the X11 input layer: " + xvfb->why()));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

// Raw records reach the registered window's sink while another window has the
// focus, one per movement, with the device's deltas; none after the window
// has gone.
void TestX11Input::rawMotionWhateverHasTheFocus()
{
    XTestDriver operatorInput;
    QList<RawMouseMotion> motions;
    auto station = std::make_unique<QWidget>();
    QWidget other;
    showAt(*station, {0, 0, 400, 300});
    showAt(other, {500, 0, 300, 300});
    QVERIFY(layer.registerRawMouse(station.get(), [&](const RawMouseMotion& m) { motions.append(m); }));
    layer.bringToForeground(&other);
    QTRY_VERIFY(layer.isForeground(&other));

    operatorInput.moveBy(5, -3);
    operatorInput.moveBy(-7, 0);
    QTRY_COMPARE(motions.size(), 2);
    QCOMPARE(motions.at(0).dx, 5);
    QCOMPARE(motions.at(0).dy, -3);
    QVERIFY(motions.at(0).relative);
    QCOMPARE(motions.at(1).dx, -7);
    QCOMPARE(motions.at(1).dy, 0);

    station.reset();
    operatorInput.moveBy(1, 1);
    QTest::qWait(100);
    QCOMPARE(motions.size(), 2);
}

// The key state is the server's, asked on a thread other than the GUI thread
// as the control thread does, whatever window has the focus. A sample waits
// only briefly for the server: a busy one's answer serves a later sample.
void TestX11Input::keysAndButtonsFromAnotherThread()
{
    XTestDriver operatorInput;
    auto heldOnThread = [this] {
        InputKeySet held = 0;
        std::thread sampler([&] { held = layer.heldKeys(); });
        sampler.join();
        return held;
    };
    QTRY_COMPARE(heldOnThread(), InputKeySet(0));

    const struct {
        xcb_keysym_t symbol;
        InputKey key;
    } keys[] = {{XK_w, InputKey::W},         {XK_a, InputKey::A},        {XK_s, InputKey::S},
                {XK_d, InputKey::D},         {XK_Up, InputKey::Up},      {XK_Down, InputKey::Down},
                {XK_Left, InputKey::Left},   {XK_Right, InputKey::Right}, {XK_Shift_R, InputKey::Shift},
                {XK_Control_L, InputKey::Ctrl}, {XK_q, InputKey::Q},     {XK_e, InputKey::E}};
    for (const auto& entry : keys) {
        operatorInput.key(entry.symbol, true);
        QTRY_COMPARE(heldOnThread(), inputKeyBit(entry.key));
        QTRY_VERIFY(layer.isKeyHeld(entry.key));
        operatorInput.key(entry.symbol, false);
    }
    operatorInput.key(XK_Shift_L, true);
    operatorInput.key(XK_Control_R, true);
    QTRY_COMPARE(heldOnThread(), inputKeyBit(InputKey::Shift) | inputKeyBit(InputKey::Ctrl));
    operatorInput.key(XK_Shift_L, false);
    operatorInput.key(XK_Control_R, false);

    operatorInput.button(1, true);
    operatorInput.button(3, true);
    QTRY_COMPARE(heldOnThread(), inputKeyBit(InputKey::LeftButton) | inputKeyBit(InputKey::RightButton));
    // A server that stops answering holds nothing once its last answer is
    // stale; answering again, it is believed again.
    // Qt's own connection would wait for the stopped server: no event loop
    // runs meanwhile.
    xvfb->pause();
    InputKeySet whilePaused = heldOnThread();
    for (int i = 0; i < 200 && whilePaused != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        whilePaused = heldOnThread();
    }
    xvfb->resume();
    QCOMPARE(whilePaused, InputKeySet(0));
    QTRY_COMPARE(heldOnThread(), inputKeyBit(InputKey::LeftButton) | inputKeyBit(InputKey::RightButton));

    operatorInput.button(1, false);
    operatorInput.button(3, false);
    QTRY_COMPARE(heldOnThread(), InputKeySet(0));
}

// Confined, the pointer cannot leave the rectangle, and the window still gets
// its clicks; released, it moves freely again.
void TestX11Input::confinementHoldsAndClicksStillArrive()
{
    XTestDriver operatorInput;
    ClickCounter station;
    showAt(station, {100, 100, 600, 400});
    const QRect area(150, 120, 400, 300);
    operatorInput.moveTo(300, 300);
    layer.confinePointer(&station, area);

    operatorInput.moveTo(1200, 780);
    QTRY_VERIFY(area.contains(operatorInput.pointerPosition()));
    QCOMPARE(operatorInput.pointerPosition(), area.bottomRight());
    operatorInput.moveBy(-2000, -2000);
    QCOMPARE(operatorInput.pointerPosition(), area.topLeft());

    operatorInput.button(1, true);
    operatorInput.button(1, false);
    QTRY_COMPARE(station.presses, 1);

    layer.releasePointer();
    operatorInput.moveTo(1200, 780);
    QCOMPARE(operatorInput.pointerPosition(), QPoint(1200, 780));
}

// Without a window manager the request falls back to the input focus; the
// window is raised above the others either way.
void TestX11Input::foregroundRequestActivatesAndRaises()
{
    QWidget station;
    QWidget other;
    showAt(station, {0, 0, 400, 300});
    showAt(other, {100, 100, 400, 300});
    layer.bringToForeground(&other);
    QTRY_VERIFY(layer.isForeground(&other));
    QVERIFY(!layer.isForeground(&station));

    layer.bringToForeground(&station);
    QTRY_VERIFY(layer.isForeground(&station));
    QVERIFY(!layer.isForeground(&other));
    // The raised window is the one seen where both overlap.
    QTRY_COMPARE(QApplication::widgetAt(200, 200), &station);
}

// The station on the X server with its own input layer: what XTest moves and
// presses comes out in the control frames on the terminal, and a still mouse
// goes back to zero deltas.
void TestX11Input::stationSendsWhatTheServerReports()
{
    PtyPair controller;
    qputenv("KARVONA_SIMULATED_PORTS", (controller.portName() + "=fff0:0008").toLatin1());
    ControlFrameCollector frames(controller);
    XTestDriver operatorInput;
    auto station = std::make_unique<StationFixture>();
    QTRY_VERIFY(Access::mouseCaptured(station->station()));

    // A mouse in motion: on a loaded machine a single movement may go idle
    // before the control thread's next tick.
    auto moved = [&] {
        return frames.seen([](const ControlStatusRecord& r) { return r.mouseDX == 6 && r.mouseDY == -4; });
    };
    for (int i = 0; i < 500 && !moved(); ++i) {
        operatorInput.moveBy(6, -4);
        QTest::qWait(4);
    }
    QVERIFY(moved());
    frames.clear();
    QTRY_VERIFY(frames.seen([](const ControlStatusRecord& r) { return r.mouseDX == 0 && r.mouseDY == 0; }));

    operatorInput.key(XK_w, true);
    operatorInput.key(XK_Shift_R, true);
    operatorInput.button(3, true);
    QTRY_VERIFY(frames.seen([](const ControlStatusRecord& r) {
        return r.keys == (CTRL_KEY_UP | CTRL_KEY_SHIFT) && r.rightButton == 1 && r.leftButton == 0;
    }));
    operatorInput.key(XK_w, false);
    operatorInput.key(XK_Shift_R, false);
    operatorInput.button(3, false);
    frames.clear();
    QTRY_VERIFY(frames.seen([](const ControlStatusRecord& r) { return r.keys == 0 && r.rightButton == 0; }));

    station.reset();
    qunsetenv("KARVONA_SIMULATED_PORTS");
    QCOMPARE(frames.malformedBytes(), 0);
}

int main(int argc, char** argv)
{
    XvfbServer server;
    xvfb = &server;
    xvfbUp = server.start();
    QApplication app(argc, argv);
    TestX11Input test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11input.moc"
