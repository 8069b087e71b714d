// A whole match on the console's clock: preparation, start countdown, fight
// and time-out, with pause, restart and reset, driven by moving the clock.
#include "consolefixture.h"
#include "questionanswerer.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QtTest>

// One number carries the whole match. Pressing Prepare Start sets 487, the first tick makes it
// 486, and down to 306 the preparation label shows the value less 306: 396 reads 01:30. From 305
// to 300 the start countdown shows the value less 300, and below 300 the fight label shows the
// value itself as minutes and seconds.
class TestPhases : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void preparationWithAutomaticStart_runsTheWholeMatch();
    void preparationWithoutAutomaticStart_waitsAt306();
    void pauseAt0130_resumesFrom0130();
    void startDuringTheFight_restartsTheMatch();
    void prepareStartDuringTheFight_countsTheRunningClockDown();
    void reset_stopsAndClears();
    void roundButtons_setTheRound();
    void lateTicks_catchUp();

private:
    // Checks the clock value and both clock labels at the current tick.
    void expectClock(int timeLeft, const QString& prepareLabel, const QString& fightLabel)
    {
        // A failed QCOMPARE returns from this helper and not from the test calling it: the test is
        // marked as failed but carries on with its next step.
        QCOMPARE(fixture->timeLeft(), timeLeft);
        QCOMPARE(fixture->text("label_time_left_2"), prepareLabel);
        QCOMPARE(fixture->text("label_time_left"), fightLabel);
    }

    std::unique_ptr<ConsoleFixture> fixture;
    std::unique_ptr<QSignalSpy> statusChanges;
};

void TestPhases::init()
{
    fixture = std::make_unique<ConsoleFixture>();
    // Attached once the console is built, so the recorded list holds the changes that the test
    // itself brings about.
    statusChanges = std::make_unique<QSignalSpy>(&fixture->console(), &BrakkoServer::gameStatusChanged);
}

void TestPhases::cleanup()
{
    // The spy goes before the console it watches.
    statusChanges.reset();
    fixture.reset();
}

void TestPhases::preparationWithAutomaticStart_runsTheWholeMatch()
{
    // The station has to be online before the match starts, or it would miss the control messages
    // checked further down.
    TestStation* station = fixture->loginStation(4);
    QVERIFY(station);
    fixture->click("BTN_3MIN");
    expectClock(487, "03:00", "");
    QCOMPARE(fixture->logCount("Start Prepare Countdown..."), 1);
    QCOMPARE(fixture->webStatus(), int(GAME_STATUS_PREPARING));

    fixture->tick();
    // The first tick moves the value from 487 to 486 without using up a second of the preparation:
    // the label still shows 03:00.
    expectClock(486, "03:00", "");
    QCOMPARE(fixture->boardCountdown(), QString("03:00"));
    // runUntil takes a time since the fixture's beginning, while runFor adds to the present one.
    // At 1050 ms one second has gone: 486-1=485.
    fixture->runUntil(1050);
    expectClock(485, "02:59", "");
    QCOMPARE(fixture->boardCountdown(), QString("02:59"));
    fixture->runUntil(180000);
    expectClock(307, "00:01", "");
    QVERIFY(!Access::clockRunning(fixture->console()));

    // At 00:00 the start follows at once: 306 jumps to 305.
    fixture->tick();
    expectClock(305, "00:00", "05:00");
    QVERIFY(Access::clockRunning(fixture->console()));
    QCOMPARE(fixture->logCount("Start countdown..."), 1);
    // The start time noted is that of the fight, five seconds after the start countdown begins.
    QCOMPARE(Access::result(fixture->console()).startTime,
             MatchClock::now().addSecs(5).toString("hh:mm:ss"));
    QTRY_COMPARE(ConsoleFixture::received(*station), QStringList{"control:0"});
    QCOMPARE(fixture->webStatus(), int(GAME_STATUS_FIGHTING));

    // The automatic start fell on this tick, so later times are counted from here.
    const qint64 start = fixture->elapsed();
    const QStringList digits = {"5", "4", "3", "2", "1", "0"};
    for (int second = 0; second < digits.size(); ++second) {
        // The 50 ms put each look just past the full second, when the new value is already
        // showing: second 5 gives 300 and the digit "0".
        fixture->runUntil(start + second * 1000 + 50);
        expectClock(305 - second, digits[second], "05:00");
        QCOMPARE(fixture->boardCountdown(), QString("05:00"));
    }
    QCOMPARE(fixture->logCount("Game Started"), 1);

    fixture->runUntil(start + 6050);
    expectClock(299, "", "04:59");
    QCOMPARE(fixture->boardCountdown(), QString("04:59"));
    // 305 s after the start the clock still reads 1. The very next tick brings it to 0, so the
    // time-out can be checked both before and after it happens.
    fixture->runUntil(start + 305000);
    expectClock(1, "", "00:01");
    QCOMPARE(fixture->logCount("Game Over,timeout!"), 0);

    fixture->tick();
    expectClock(0, "", "00:00");
    QCOMPARE(fixture->logCount("Game Over,timeout!"), 1);
    QCOMPARE(fixture->logCount("Game Started"), 1);
    // No module has reported, so there is nothing to tell the sides apart.
    QCOMPARE(int(fixture->status().winner), int(WINNER_DRAW));
    QCOMPARE(int(fixture->status().reason), int(REASON_TIMEOUT));
    // The time used is the length of the fight alone, without the five seconds of countdown.
    QCOMPARE(Access::result(fixture->console()).timeUsed, 300);
    QCOMPARE(fixture->webStatus(), int(GAME_STATUS_VALIDATING));

    // The confirmation opens from the event loop; confirming it ends the match.
    QuestionAnswerer answerer;
    answerer.enqueue({"确认存储"});
    ConfirmDlg* dialog = Access::confirmDlg(fixture->console());
    // The queue is awaited first because the dialog is also invisible before it opens, and the
    // check on visibility could then pass too early.
    QTRY_COMPARE(answerer.pending(), 0);
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(dialog->findChild<QLabel*>("label_result")->text(), QString("Draw"));
    // Played without a web login: stored, and not reported.
    QCOMPARE(fixture->logCount("Result not reported to the web server: the match was played without a web "
                               "game (no web login)."),
             1);
    QCOMPARE(Access::delivery(fixture->console())->waitingCount(), 0);
    QCOMPARE(fixture->webStatus(), int(GAME_STATUS_READY));
    QTRY_COMPARE(ConsoleFixture::received(*station), (QStringList{"control:0", "control:1"}));

    QList<int> statuses;
    for (const QList<QVariant>& change : *statusChanges)
        statuses << change.at(0).toInt();
    // The whole list is compared, so a status announced twice or out of order fails as well.
    QCOMPARE(statuses, (QList<int>{1, 2, 3, 4}));
}

// With the box unchecked the value stops at 306, the last one of the preparation, and stays there
// until somebody presses START.
void TestPhases::preparationWithoutAutomaticStart_waitsAt306()
{
    fixture->widget<QCheckBox>("cb_autoStart")->setChecked(false);
    fixture->click("BTN_3MIN");
    fixture->runUntil(180050);
    expectClock(306, "00:00", "");

    fixture->runFor(20000);
    expectClock(306, "00:00", "");
    QVERIFY(!Access::clockRunning(fixture->console()));
    QCOMPARE(fixture->logCount("Start countdown..."), 0);

    fixture->click("BTN_START");
    fixture->tick();
    // After the button and one tick the label already shows "5". The automatic start, which
    // happens inside a tick, leaves 00:00 standing until the next one.
    expectClock(305, "5", "05:00");
}

// Time spent paused must not count, so the value is compared before the pause, after 10 s of it,
// and again after resuming.
void TestPhases::pauseAt0130_resumesFrom0130()
{
    fixture->click("BTN_3MIN");
    fixture->runUntil(90050);
    expectClock(396, "01:30", "");

    fixture->click("BTN_PAUSE");
    QCOMPARE(fixture->widget<QAbstractButton>("BTN_PAUSE")->text(), QString("Resume"));
    fixture->runFor(10000);
    expectClock(396, "01:30", "");

    fixture->click("BTN_PAUSE");
    QCOMPARE(fixture->widget<QAbstractButton>("BTN_PAUSE")->text(), QString("Pause"));
    // The first tick after resuming must not take the 10 paused seconds off at once. A second
    // later the value drops by one, to 395.
    fixture->tick();
    expectClock(396, "01:30", "");
    fixture->runFor(1000);
    expectClock(395, "01:29", "");

    // Prepare Start while paused resumes first and starts again at 03:00.
    fixture->click("BTN_PAUSE");
    fixture->runFor(5000);
    fixture->click("BTN_3MIN");
    QVERIFY(!Access::clockPaused(fixture->console()));
    QCOMPARE(fixture->widget<QAbstractButton>("BTN_PAUSE")->text(), QString("Pause"));
    fixture->tick();
    expectClock(486, "03:00", "");
}

void TestPhases::startDuringTheFight_restartsTheMatch()
{
    TestStation* station = fixture->loginStation(7);
    QVERIFY(station);
    fixture->click("BTN_START");
    fixture->click("BTN_RED_WARNING");
    QCOMPARE(fixture->text("label_red_wcnt"), QString("1"));
    fixture->runUntil(186000);
    expectClock(120, "", "02:00");
    // Values other than 0 are put in so that the clearing done by START can be seen.
    fixture->status().redBaseHp = 1500;
    fixture->status().blueBaseHp = 1200;

    fixture->click("BTN_START");
    // START fills the fight label at once, while the digit of the countdown waits for a tick, so
    // the preparation label is still empty.
    expectClock(305, "", "05:00");
    QCOMPARE(fixture->status().redBaseHp, quint16(0));
    QCOMPARE(fixture->status().blueBaseHp, quint16(0));
    QCOMPARE(fixture->text("label_red_wcnt"), QString("0"));
    QCOMPARE(fixture->logCount("Start countdown..."), 2);
    // The station has also been sent the text of the warning, so the list is narrowed down to the
    // control messages.
    QTRY_COMPARE(ConsoleFixture::received(*station).filter("control"),
                 (QStringList{"control:0", "control:0"}));

    fixture->runFor(5050);
    expectClock(300, "0", "05:00");
    QCOMPARE(fixture->logCount("Game Started"), 2);
    fixture->runFor(1000);
    expectClock(299, "", "04:59");
}

// Prepare Start does not stop a clock that is already running: it sets the value back to 487 and
// the clock counts on from there, through the preparation and into a fight, without a new start.
void TestPhases::prepareStartDuringTheFight_countsTheRunningClockDown()
{
    TestStation* station = fixture->loginStation(1);
    QVERIFY(station);
    fixture->widget<QCheckBox>("cb_autoStart")->setChecked(false);
    fixture->click("BTN_START");
    fixture->runUntil(66000);
    expectClock(240, "", "04:00");

    fixture->click("BTN_3MIN");
    expectClock(487, "03:00", "");
    QVERIFY(Access::clockRunning(fixture->console()));
    const qint64 press = fixture->elapsed();
    fixture->runUntil(press + 180050);
    expectClock(306, "00:00", "");

    // The running clock now counts towards the preparation's end.
    fixture->tick();
    // Instead of waiting at 306, the label now shows the value less 300, hence "6", and the fight
    // label stays empty where a real start would show 05:00.
    expectClock(306, "6", "");
    fixture->runUntil(press + 181050);
    expectClock(305, "5", "");
    fixture->runUntil(press + 187050);
    expectClock(299, "", "04:59");
    // Both lines date from the first START. Passing 300 a second time adds none.
    QCOMPARE(fixture->logCount("Start countdown..."), 1);
    QCOMPARE(fixture->logCount("Game Started"), 1);
    // There is no event to wait for when a message must not come, so the test gives a stray one 50
    // ms to arrive.
    QTest::qWait(50);
    QCOMPARE(ConsoleFixture::received(*station), QStringList{"control:0"});
}

void TestPhases::reset_stopsAndClears()
{
    TestStation* station = fixture->loginStation(0);
    QVERIFY(station);
    fixture->click("BTN_START");
    fixture->click("BTN_BLUE_WARNING");
    fixture->runFor(100000);
    fixture->click("BTN_RESET");

    // A reset also puts the value at 0, but that is no time-out: the fight label shows 05:00 and
    // no winner is set.
    expectClock(0, "", "05:00");
    QCOMPARE(fixture->boardCountdown(), QString("--:--"));
    QCOMPARE(fixture->webStatus(), int(GAME_STATUS_READY));
    QVERIFY(!Access::clockRunning(fixture->console()));
    QCOMPARE(int(fixture->status().winner), int(WINNER_NONE));
    QCOMPARE(fixture->text("label_blue_wcnt"), QString("0"));
    QCOMPARE(statusChanges->last().at(0).toInt(), 1);
    QTRY_COMPARE(ConsoleFixture::received(*station).filter("control"),
                 (QStringList{"control:0", "control:2"}));

    // A clock that was still running would show itself within these three seconds.
    fixture->runFor(3000);
    expectClock(0, "", "05:00");
}

void TestPhases::roundButtons_setTheRound()
{
    fixture->click("BTN_SECOND_ROUND");
    QCOMPARE(Access::result(fixture->console()).round, 2);
    fixture->click("BTN_FIRST_ROUND");
    QCOMPARE(Access::result(fixture->console()).round, 1);
}

void TestPhases::lateTicks_catchUp()
{
    // A tick 3 s late steps over the end of the preparation: the automatic
    // start still follows.
    fixture->click("BTN_3MIN");
    fixture->runUntil(179000);
    expectClock(308, "00:02", "");
    // advance moves the clock without a tick, so the next tick finds three seconds gone at once.
    // 308-3=305 skips 306, the value at which the automatic start is due.
    MatchClock::advance(3000);
    Access::tick(fixture->console());
    expectClock(305, "00:00", "05:00");
    QVERIFY(Access::clockRunning(fixture->console()));

    // A tick long after the end of the fight takes it as 0: the match times out.
    QuestionAnswerer answerer;
    answerer.enqueue({QStringLiteral("确认存储")});
    MatchClock::advance(100000);
    Access::tick(fixture->console());
    // 99 of the 100 s come off: 305-99=206, which is 3 min 26 s.
    expectClock(206, "", "03:26");
    // 400 s from 206 would lead far below zero. The value must stop at 0 and the time-out must be
    // logged once.
    MatchClock::advance(400000);
    Access::tick(fixture->console());
    expectClock(0, "", "00:00");
    QCOMPARE(fixture->logCount("Game Over,timeout!"), 1);
    QCOMPARE(int(fixture->status().reason), int(REASON_TIMEOUT));
    QTRY_COMPARE(answerer.pending(), 0);
}

QTEST_MAIN(TestPhases)
#include "tst_phases.moc"
