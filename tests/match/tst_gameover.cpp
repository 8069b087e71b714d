// The end of a match as the console decides it from the base bars and the
// robots whose modules report.
#include "consolefixture.h"
#include "questionanswerer.h"

#include <QProgressBar>
#include <QSignalSpy>
#include <QtTest>

using RobotBars = QList<int>; // ten bar values; -1: the robot's module is silent

class TestGameOver : public QObject {
    Q_OBJECT

private slots:
    void checkGameOver_decides_data();
    void checkGameOver_decides();
    void statusFrames_decideOnlyOnceTheFightHasBegun_data();
    void statusFrames_decideOnlyOnceTheFightHasBegun();
};

// A robot list holds the red side in its first five places and the blue side in the last five.
// Rows that decide nothing still name WINNER_NONE and REASON_NONE, because those two are compared
// in undecided rows as well.
void TestGameOver::checkGameOver_decides_data()
{
    // countdown (304 s left), last countdown second (300 s left, the fight's
    // length), fight (199 s left) or end (time 0)
    QTest::addColumn<QString>("phase");
    QTest::addColumn<int>("redBase");
    QTest::addColumn<int>("blueBase");
    QTest::addColumn<RobotBars>("robots");
    QTest::addColumn<bool>("decided");
    QTest::addColumn<int>("winner");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("result");

    const RobotBars silent = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // Red has three robots alive and blue two, yet both sides total 1200 hit points (500+400+300
    // and 600+600). A red win with these values can therefore come from the number alive alone.
    const RobotBars red3blue2 = {500, 400, 300, 0, -1, 600, 600, 0, 0, -1};

    QTest::newRow("blue base destroyed") << "fight" << 800 << 0 << silent << true
                                         << int(WINNER_RED) << int(REASON_BASE_DESTROYED)
                                         << "Red team win,Base Destoryed";
    // One hit point left is enough: the base at 1 stands and the base at 0 has fallen.
    QTest::newRow("red base destroyed") << "fight" << 0 << 1 << silent << true
                                        << int(WINNER_BLUE) << int(REASON_BASE_DESTROYED)
                                        << "Blue team win,Base Destoryed";
    QTest::newRow("fight goes on") << "fight" << 800 << 700 << red3blue2 << false
                                   << int(WINNER_NONE) << int(REASON_NONE) << "";
    // With both bases at 0 neither side has beaten the other, so the fight goes on until time 0
    // settles it.
    QTest::newRow("both bases at 0 before time 0") << "fight" << 0 << 0 << red3blue2 << false
                                                   << int(WINNER_NONE) << int(REASON_NONE) << "";
    QTest::newRow("base at 0 during the countdown") << "countdown" << 2000 << 0 << silent << false
                                                    << int(WINNER_NONE) << int(REASON_NONE) << "";
    // At 300 the fight has not begun yet, so this second still belongs to the countdown and a
    // fallen base does not count.
    QTest::newRow("base at 0 at the last countdown second") << "last countdown second" << 0 << 2000 << silent
                                                            << false << int(WINNER_NONE) << int(REASON_NONE)
                                                            << "";
    // Two bases at 0 are a tie like any other, passed on to the robots: three alive against two.
    QTest::newRow("both bases at 0 at time 0: robots alive") << "end" << 0 << 0 << red3blue2 << true
                                                             << int(WINNER_RED) << int(REASON_TIMEOUT)
                                                             << "Red team win,Timeout";
    // The bases are compared first: blue wins with 1500 against 1400 although red has more robots
    // alive.
    QTest::newRow("time 0: higher base") << "end" << 1400 << 1500 << red3blue2 << true
                                         << int(WINNER_BLUE) << int(REASON_TIMEOUT)
                                         << "Blue team win,Timeout";
    QTest::newRow("time 0: bases tie, robots alive") << "end" << 1500 << 1500 << red3blue2 << true
                                                     << int(WINNER_RED) << int(REASON_TIMEOUT)
                                                     << "Red team win,Timeout";
    // Both sides have two robots alive, so the totals decide: red 400+500=900, blue 950+1=951. The
    // robot with a single hit point counts as alive.
    QTest::newRow("time 0: alive tie, totals")
        << "end" << 1500 << 1500 << RobotBars{400, 500, 0, -1, -1, 950, 0, 0, 0, 1} << true
        << int(WINNER_BLUE) << int(REASON_TIMEOUT) << "Blue team win,Timeout";
    // Robots alive come before hit points, however far ahead the other side is.
    QTest::newRow("time 0: more alive beats more hit points")
        << "end" << 1500 << 1500 << RobotBars{100, 100, 100, 0, -1, 1000, 1000, 0, 0, -1} << true
        << int(WINNER_RED) << int(REASON_TIMEOUT) << "Red team win,Timeout";
    // Each step ties: bases at 1500, two robots alive a side, and 900 hit points a side.
    QTest::newRow("time 0: draw")
        << "end" << 1500 << 1500 << RobotBars{400, 500, 0, -1, -1, 450, 450, -1, -1, -1} << true
        << int(WINNER_DRAW) << int(REASON_TIMEOUT) << "Draw";
    // Silent robots count for nothing, whatever their bars show.
    QTest::newRow("time 0: silent robots count for nothing")
        << "end" << 1500 << 1500 << RobotBars{100, 100, -1, -1, -1, 300, 300, 300, -1, -1}
        << true << int(WINNER_BLUE) << int(REASON_TIMEOUT) << "Blue team win,Timeout";
    // No module reports, so both sides have no robot alive and no hit points, which makes a draw
    // and not an undecided match.
    QTest::newRow("time 0: nothing reports") << "end" << 0 << 0 << silent << true
                                             << int(WINNER_DRAW) << int(REASON_TIMEOUT) << "Draw";
}

// Brings the console to the wanted phase with the row's values in place, lets it decide, then
// compares the record, the clock and the request for the confirmation.
void TestGameOver::checkGameOver_decides()
{
    QFETCH(QString, phase);
    QFETCH(int, redBase);
    QFETCH(int, blueBase);
    QFETCH(RobotBars, robots);
    QFETCH(bool, decided);
    QFETCH(int, winner);
    QFETCH(int, reason);
    QFETCH(QString, result);

    ConsoleFixture fixture;
    BrakkoServer& console = fixture.console();
    QSignalSpy confirmRequests(&console, &BrakkoServer::s_showConfirmDlg);
    // START comes before the values, because starting a match sets the base hit points in the
    // status record back to 0.
    fixture.click("BTN_START");

    fixture.widget<QProgressBar>("pb_base_A")->setValue(redBase);
    fixture.widget<QProgressBar>("pb_base_B")->setValue(blueBase);
    for (int index = 0; index < ROBOT_COUNT; ++index) {
        const int hp = robots[index];
        QProgressBar* bar = Access::row(console, index)->hpBar;
        // A silent robot's bar keeps whatever it last showed.
        bar->setValue(hp < 0 ? 800 : hp);
        // The status record, not the bar, tells whether a robot reports. In the row on silent
        // robots red has 2 reporting and blue 3, so blue wins. Were the silent bars of 800
        // counted, both sides would have 5 alive and red would win by 2600 to 2500.
        fixture.status().robotHp[index] = hp < 0 ? 0xFFFF : quint16(hp);
    }

    if (phase == "countdown") {
        fixture.runFor(1050);
        QCOMPARE(fixture.timeLeft(), 304);
        Access::checkGameOver(console);
    } else if (phase == "last countdown second") {
        // START sets the clock to 305, and 5 s and a little more bring it to 300. The extra 50 ms
        // matter: a run of whole seconds still shows the value before the step, so the 107000 ms
        // below give 305-106=199.
        fixture.runFor(5050);
        QCOMPARE(fixture.timeLeft(), 300);
        Access::checkGameOver(console);
    } else if (phase == "fight") {
        fixture.runFor(107000);
        QCOMPARE(fixture.timeLeft(), 199);
        Access::checkGameOver(console);
    } else {
        // The tick that reaches 0 times the match out and decides.
        fixture.runFor(306000);
        QCOMPARE(fixture.timeLeft(), 0);
    }

    const GameStatusRecord& status = fixture.status();
    QCOMPARE(int(status.winner), winner);
    QCOMPARE(int(status.reason), reason);
    // The clock must stop exactly when there is a decision. An undecided match has to keep
    // running.
    QCOMPARE(Access::clockRunning(console), !decided);
    QCOMPARE(confirmRequests.count(), decided ? 1 : 0);
    // An undecided match has no result text and no end to check, so its row is finished here.
    if (!decided)
        return;
    QCOMPARE(Access::result(console).result, result);
    QCOMPARE(fixture.logCount("Game over!"), 1);
    // The clock stays where the match ended.
    const int endValue = fixture.timeLeft();
    // Two more seconds must neither move the clock nor start it again.
    fixture.runFor(2000);
    QCOMPARE(fixture.timeLeft(), endValue);
}

void TestGameOver::statusFrames_decideOnlyOnceTheFightHasBegun_data()
{
    QTest::addColumn<int>("decidingAddress");
    QTest::newRow("the red base's frame") << 0x1A;
    // A base of side 0 is shown nowhere, but its frame runs the end check too.
    QTest::newRow("a frame from 0x0A") << 0x0A;
}

// Here the values arrive as frames over the link and not by setting bars, so this covers the path
// from a module's report to the decision.
void TestGameOver::statusFrames_decideOnlyOnceTheFightHasBegun()
{
    QFETCH(int, decidingAddress);
    ConsoleFixture fixture;
    ModuleSimulator* device = fixture.plugInLinkDevice();
    QVERIFY(device);
    device->addModule(0x1A, 1, 2000);
    device->addModule(0x2A, 2, 300);
    device->addModule(0x0A, 3, 700);
    fixture.click("BTN_START");
    fixture.tick();
    QVERIFY(device->sendReport(0x1A));
    QVERIFY(device->sendReport(0x2A));
    // Waiting for 300 proves that the report has arrived. Without it the later wait for 0 could
    // pass on a bar that had never been filled.
    QTRY_COMPARE(fixture.widget<QProgressBar>("pb_base_B")->value(), 300);

    // The blue base falls during the start countdown: nothing is decided.
    QVERIFY(device->hit(0x2A, 4, 300));
    QTRY_COMPARE(fixture.widget<QProgressBar>("pb_base_B")->value(), 0);
    QCOMPARE(int(fixture.status().winner), int(WINNER_NONE));
    QVERIFY(Access::clockRunning(fixture.console()));

    // In the fight the next status frame decides: red wins, the clock stops.
    fixture.runFor(60000);
    QCOMPARE(fixture.timeLeft(), 245);
    // A minute of ticks has passed with the blue bar at 0 and the match is still open, so it takes
    // a status frame to start the check.
    QVERIFY(Access::clockRunning(fixture.console()));
    QuestionAnswerer answerer;
    answerer.enqueue({QStringLiteral("确认存储")});
    // The blue base sends nothing new: its bar still shows 0 from the countdown, and a frame from
    // another module is what makes the console look at it.
    QVERIFY(device->sendReport(std::uint8_t(decidingAddress)));
    QTRY_VERIFY(!Access::clockRunning(fixture.console()));
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(int(fixture.status().winner), int(WINNER_RED));
    QCOMPARE(int(fixture.status().reason), int(REASON_BASE_DESTROYED));
    fixture.runFor(3000);
    QCOMPARE(fixture.timeLeft(), 245);
    // The red bar must still show its own 2000. In the second row the deciding frame came from
    // 0x0A, whose 700 must not end up here.
    QCOMPARE(fixture.widget<QProgressBar>("pb_base_A")->value(), 2000);
}

QTEST_MAIN(TestGameOver)
#include "tst_gameover.moc"
