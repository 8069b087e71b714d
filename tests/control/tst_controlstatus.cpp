// The control record and the control tick, with a pseudo-terminal as the
// Controller Device and injected keys and buttons.

#include "commandmanager.h"
#include "controlframes.h"
#include "controlstatushandler.h"
#include "controlstatuslock.h"
#include "injectedinput.h"
#include "scopedlock.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstring>

namespace {

struct HeatSignal {
    int heat;
    bool overloaded;
};

// A Controller Device on a pseudo-terminal, a handler writing to it and the
// injected input it samples.
struct ControlFixture {
    ControlFixture()
        : frames(pty)
    {
        controller.openPort(pty.devicePath().c_str(), 0, 0, false);
        controller.clearReceiveBuffer();
        handler.setCommandManager(&controller);
    }

    // One tick on the test's thread, and the frame it wrote.
    ControlFrame tick()
    {
        handler.onSendCtrlStatus();
        const QList<ControlFrame> written = frames.read(1);
        return written.isEmpty() ? ControlFrame{} : written.first();
    }

    // Cools the weapon down to 0: the heat lives as long as the process.
    void coolDown()
    {
        handler.setControlActive(true);
        handler.setHeatRuleEnabled(true);
        input.setKeyHeld(InputKey::LeftButton, false);
        QSignalSpy heat(&handler, &ControlStatusHandler::weaponOverload);
        for (int i = 0; i <= HEAT_OVERLOAD_LEVEL; ++i) {
            handler.onSendCtrlStatus();
            if (!heat.isEmpty() && heat.last().at(0).toInt() == 0)
                break;
        }
        frames.skipWritten();
    }

    PtyPair pty;
    ControlFrameReader frames;
    CommandManager controller;
    InjectedInput input;
    ControlStatusHandler handler;
};

HeatSignal heatAt(const QSignalSpy& spy, int index)
{
    return {spy.at(index).at(0).toInt(), spy.at(index).at(1).toBool()};
}

} // namespace

class TestControlStatus : public QObject {
    Q_OBJECT

private slots:
    void zeroRecordEveryTickBeforeCapture();
    void keysAndButtonsToBits_data();
    void keysAndButtonsToBits();
    void recordSentAsStoredWhileActive();
    void releaseZeroesStoredRecord();
    void heatRuleOffFollowsTrigger();
    void heatRuleFromCold();
    void triggerPressedAgainWhileOverloaded_data();
    void triggerPressedAgainWhileOverloaded();
    void heatIdleAtZero();
    void stoppedControllerStopsTicksAndFreezesHeat();
};

// Set up as the station does: a timer moved with the handler to a thread of
// their own. Before capture every frame carries twelve zero bytes, whatever is
// held or stored, and the frames are numbered without a gap.
void TestControlStatus::zeroRecordEveryTickBeforeCapture()
{
    ControlFixture f;
    f.input.setKeyHeld(InputKey::W, true);
    f.input.setKeyHeld(InputKey::LeftButton, true);
    f.handler.stControlStatus.mouseDX = 12;
    f.handler.stControlStatus.posX = 300;

    QThread thread;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &f.handler, &ControlStatusHandler::onSendCtrlStatus);
    timer.start(10);
    timer.moveToThread(&thread);
    f.handler.moveToThread(&thread);
    thread.start();

    const QList<ControlFrame> frames = f.frames.read(20);
    QMetaObject::invokeMethod(&timer, &QTimer::stop, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();

    QCOMPARE(frames.size(), 20);
    // The very first frame, counter 0, as the controller sees it.
    QCOMPARE(frames.first().bytes.toHex(' '),
             QByteArray("5a 10 01 36 00 00 00 20 00 00 00 00 00 00 00 00 00 00 00 00 4a ea"));
    for (int i = 0; i < frames.size(); ++i) {
        QCOMPARE(frames.at(i).sequence, std::uint16_t(i));
        QVERIFY(recordIsZero(frames.at(i).record));
    }
}

void TestControlStatus::keysAndButtonsToBits_data()
{
    QTest::addColumn<QList<int>>("held");
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");

    auto keys = [](std::initializer_list<InputKey> list) {
        QList<int> result;
        for (InputKey key : list)
            result << int(key);
        return result;
    };
    QTest::newRow("nothing") << keys({}) << 0 << 0 << 0;
    QTest::newRow("W") << keys({InputKey::W}) << 0x01 << 0 << 0;
    QTest::newRow("Up") << keys({InputKey::Up}) << 0x01 << 0 << 0;
    QTest::newRow("W and Up, one bit") << keys({InputKey::W, InputKey::Up}) << 0x01 << 0 << 0;
    QTest::newRow("S, Down") << keys({InputKey::S, InputKey::Down}) << 0x02 << 0 << 0;
    QTest::newRow("A") << keys({InputKey::A}) << 0x04 << 0 << 0;
    QTest::newRow("Left") << keys({InputKey::Left}) << 0x04 << 0 << 0;
    QTest::newRow("D") << keys({InputKey::D}) << 0x08 << 0 << 0;
    QTest::newRow("Right") << keys({InputKey::Right}) << 0x08 << 0 << 0;
    QTest::newRow("Shift") << keys({InputKey::Shift}) << 0x10 << 0 << 0;
    QTest::newRow("Ctrl") << keys({InputKey::Ctrl}) << 0x20 << 0 << 0;
    QTest::newRow("Q") << keys({InputKey::Q}) << 0x40 << 0 << 0;
    QTest::newRow("E") << keys({InputKey::E}) << 0x80 << 0 << 0;
    QTest::newRow("left button") << keys({InputKey::LeftButton}) << 0 << 1 << 0;
    QTest::newRow("right button") << keys({InputKey::RightButton}) << 0 << 0 << 1;
    QTest::newRow("everything")
        << keys({InputKey::W, InputKey::A, InputKey::S, InputKey::D, InputKey::Up, InputKey::Down, InputKey::Left,
                 InputKey::Right, InputKey::Shift, InputKey::Ctrl, InputKey::Q, InputKey::E, InputKey::LeftButton,
                 InputKey::RightButton})
        << 0xFF << 1 << 1;
}

void TestControlStatus::keysAndButtonsToBits()
{
    QFETCH(QList<int>, held);
    QFETCH(int, keys);
    QFETCH(int, left);
    QFETCH(int, right);
    ControlFixture f;
    f.handler.setControlActive(true);
    // A key held in the tick before is cleared when it is let go.
    f.input.setKeyHeld(InputKey::Q, true);
    f.tick();
    f.input.releaseAllKeys();
    for (int key : held)
        f.input.setKeyHeld(InputKey(key), true);

    const ControlFrame frame = f.tick();
    QCOMPARE(int(frame.record.keys), keys);
    QCOMPARE(int(frame.record.leftButton), left);
    QCOMPARE(int(frame.record.rightButton), right);
    QCOMPARE(std::uint8_t(frame.bytes.at(8 + 8)), std::uint8_t(keys));
    QCOMPARE(std::uint8_t(frame.bytes.at(8 + 9)), std::uint8_t(0));
}

// While captured the record goes out as stored, in wire order.
void TestControlStatus::recordSentAsStoredWhileActive()
{
    ControlFixture f;
    f.handler.setControlActive(true);
    {
        ScopedLock lock(&controlStatusLock);
        f.handler.stControlStatus.mouseDX = -2;
        f.handler.stControlStatus.mouseDY = 0x1234;
        f.handler.stControlStatus.posX = 0xBEEF;
        f.handler.stControlStatus.posY = 0x0102;
    }
    f.input.setKeyHeld(InputKey::D, true);
    f.input.setKeyHeld(InputKey::RightButton, true);
    const ControlFrame frame = f.tick();
    QCOMPARE(frame.bytes.mid(8, 12).toHex(' '), QByteArray("fe ff 34 12 ef be 00 01 08 00 02 01"));
}

// Releasing the mouse zeroes the stored record, so after the next capture the
// position stays 0 until the server link writes it again.
void TestControlStatus::releaseZeroesStoredRecord()
{
    ControlFixture f;
    f.handler.setControlActive(true);
    f.handler.stControlStatus.posX = 77;
    f.handler.stControlStatus.posY = 88;
    f.handler.stControlStatus.mouseDX = 5;
    QCOMPARE(f.tick().record.posX, std::uint16_t(77));

    f.handler.setControlActive(false);
    QVERIFY(recordIsZero(f.tick().record));
    QVERIFY(recordIsZero(f.handler.stControlStatus));

    f.handler.setControlActive(true);
    const ControlFrame frame = f.tick();
    QCOMPARE(frame.record.posX, std::uint16_t(0));
    QCOMPARE(frame.record.posY, std::uint16_t(0));
    QCOMPARE(frame.record.mouseDX, std::int16_t(0));
}

void TestControlStatus::heatRuleOffFollowsTrigger()
{
    ControlFixture f;
    f.handler.setControlActive(true);
    QSignalSpy heat(&f.handler, &ControlStatusHandler::weaponOverload);
    f.input.setKeyHeld(InputKey::LeftButton, true);
    for (int i = 0; i < HEAT_OVERLOAD_LEVEL + 20; ++i)
        QCOMPARE(int(f.tick().record.leftButton), 1);
    f.input.setKeyHeld(InputKey::LeftButton, false);
    QCOMPARE(int(f.tick().record.leftButton), 0);
    QCOMPARE(heat.size(), 0);
}

// From a cold weapon with the trigger held: 130 ticks fire, the 131st
// overloads; the heat is pinned at 180 while held, then falls by one a tick
// with the trigger suppressed (pressed again below the limit too) until it
// is back at 0.
void TestControlStatus::heatRuleFromCold()
{
    ControlFixture f;
    f.coolDown();
    QSignalSpy heat(&f.handler, &ControlStatusHandler::weaponOverload);

    f.input.setKeyHeld(InputKey::LeftButton, true);
    for (int tick = 1; tick <= HEAT_LIMIT; ++tick)
        QCOMPARE(int(f.tick().record.leftButton), 1);
    QCOMPARE(heat.size(), HEAT_LIMIT / HEAT_SIGNAL_STEP);
    QCOMPARE(heatAt(heat, 0).heat, 5);
    QCOMPARE(heatAt(heat, heat.size() - 1).heat, 130);
    QVERIFY(!heatAt(heat, heat.size() - 1).overloaded);

    heat.clear();
    QCOMPARE(int(f.tick().record.leftButton), 0);
    QCOMPARE(heat.size(), 1);
    QCOMPARE(heatAt(heat, 0).heat, HEAT_OVERLOAD_LEVEL);
    QVERIFY(heatAt(heat, 0).overloaded);

    // Held on: pinned at 180, the signal every tick.
    heat.clear();
    for (int i = 0; i < 10; ++i)
        QCOMPARE(int(f.tick().record.leftButton), 0);
    QCOMPARE(heat.size(), 10);
    QCOMPARE(heatAt(heat, 9).heat, HEAT_OVERLOAD_LEVEL);
    QVERIFY(heatAt(heat, 9).overloaded);

    // Released at 180: 60 ticks down to 120, pressed for 20 ticks (still
    // falling, suppressed), released again; the 180th tick reaches 0.
    heat.clear();
    int suppressed = 0;
    for (int tick = 1; tick <= HEAT_OVERLOAD_LEVEL; ++tick) {
        f.input.setKeyHeld(InputKey::LeftButton, tick > 60 && tick <= 80);
        if (f.tick().record.leftButton == 0)
            ++suppressed;
    }
    QCOMPARE(suppressed, HEAT_OVERLOAD_LEVEL);
    QCOMPARE(heat.size(), HEAT_OVERLOAD_LEVEL / HEAT_SIGNAL_STEP);
    QCOMPARE(heatAt(heat, 0).heat, 175);
    QVERIFY(heatAt(heat, heat.size() - 2).overloaded);
    QCOMPARE(heatAt(heat, heat.size() - 1).heat, 0);
    QVERIFY(!heatAt(heat, heat.size() - 1).overloaded);

    // Cold again: the trigger fires at once.
    f.input.setKeyHeld(InputKey::LeftButton, true);
    QCOMPARE(int(f.tick().record.leftButton), 1);
}

// Overloaded and cooling, the trigger pressed again: above the limit it
// pins the heat at 180 again; at the limit (130) and below it stays
// suppressed and the heat goes on falling.
void TestControlStatus::triggerPressedAgainWhileOverloaded_data()
{
    QTest::addColumn<int>("heatBefore");
    QTest::addColumn<int>("heatAfter");
    QTest::newRow("132: above the limit once it has cooled") << 132 << HEAT_OVERLOAD_LEVEL;
    QTest::newRow("131: cools to the limit") << 131 << HEAT_LIMIT;
    QTest::newRow("130: at the limit") << HEAT_LIMIT << HEAT_LIMIT - 1;
}

void TestControlStatus::triggerPressedAgainWhileOverloaded()
{
    QFETCH(int, heatBefore);
    QFETCH(int, heatAfter);
    ControlFixture f;
    f.coolDown();
    f.input.setKeyHeld(InputKey::LeftButton, true);
    for (int tick = 0; tick <= HEAT_LIMIT; ++tick)
        f.tick();   // overloaded: 180
    f.input.setKeyHeld(InputKey::LeftButton, false);
    for (int cooling = HEAT_OVERLOAD_LEVEL; cooling > heatBefore; --cooling)
        QCOMPARE(int(f.tick().record.leftButton), 0);

    QSignalSpy heat(&f.handler, &ControlStatusHandler::weaponOverload);
    f.input.setKeyHeld(InputKey::LeftButton, true);
    QCOMPARE(int(f.tick().record.leftButton), 0);
    // The heat the tick left, told when it is a multiple of 5; else the
    // next multiple of 5 it reaches, still overloaded.
    for (int tick = 0; heat.isEmpty() && tick < HEAT_SIGNAL_STEP; ++tick)
        QCOMPARE(int(f.tick().record.leftButton), 0);
    QCOMPARE(heat.size(), 1);
    const int expected = heatAfter - heatAfter % HEAT_SIGNAL_STEP;
    QCOMPARE(heatAt(heat, 0).heat, expected);
    QVERIFY(heatAt(heat, 0).overloaded);
}

void TestControlStatus::heatIdleAtZero()
{
    ControlFixture f;
    f.coolDown();
    QSignalSpy heat(&f.handler, &ControlStatusHandler::weaponOverload);
    for (int i = 0; i < 5; ++i)
        f.tick();
    QCOMPARE(heat.size(), 5);
    for (int i = 0; i < heat.size(); ++i) {
        QCOMPARE(heatAt(heat, i).heat, 0);
        QVERIFY(!heatAt(heat, i).overloaded);
    }
}

// With the Controller closed, or held after a write time-out until it is
// closed, a tick samples and sends nothing and the heat stays where it was;
// opened again, the ticks go on from that heat.
void TestControlStatus::stoppedControllerStopsTicksAndFreezesHeat()
{
    ControlFixture f;
    f.coolDown();
    QSignalSpy heat(&f.handler, &ControlStatusHandler::weaponOverload);
    f.input.setKeyHeld(InputKey::LeftButton, true);
    for (int i = 0; i < 52; ++i)
        f.tick();
    QCOMPARE(heatAt(heat, heat.size() - 1).heat, 50);

    f.controller.closePort();
    heat.clear();
    for (int i = 0; i < 100; ++i)
        f.handler.onSendCtrlStatus();
    QCOMPARE(heat.size(), 0);
    QCOMPARE(f.pty.receive(1, 50).size(), 0);

    QCOMPARE(f.controller.openPort(f.pty.devicePath().c_str(), 0, 0, false), 0);
    for (int i = 0; i < 3; ++i)
        f.tick();
    QCOMPARE(heat.size(), 1);
    QCOMPARE(heatAt(heat, 0).heat, 55);

    f.handler.setWriteTimedOut(true);
    for (int i = 0; i < 100; ++i)
        f.handler.onSendCtrlStatus();
    QCOMPARE(heat.size(), 1);
    QCOMPARE(f.pty.receive(1, 50).size(), 0);
    f.handler.setWriteTimedOut(false);
    for (int i = 0; i < 5; ++i)
        f.tick();
    QCOMPARE(heat.size(), 2);
    QCOMPARE(heatAt(heat, 1).heat, 60);

    f.handler.setCommandManager(nullptr);
    f.handler.onSendCtrlStatus();
    QCOMPARE(f.pty.receive(1, 50).size(), 0);
}

QTEST_GUILESS_MAIN(TestControlStatus)
#include "tst_controlstatus.moc"
