// Every confirmed result reaches the competition web server exactly once, in
// the order of confirmation and under the game its match was played in,
// whatever the server does meanwhile: refuses connections, takes reports in
// without answering, refuses them with a status, or the console is started
// again with results still waiting.
#include "matchrig.h"

#include "confirmdlg.h"

#include <QLabel>
#include <QtTest>

namespace {

QList<int> gamesOf(const QList<CompetitionServer::TakenResult>& taken)
{
    QList<int> games;
    for (const CompetitionServer::TakenResult& result : taken)
        games << result.gameId;
    return games;
}

QStringList commentsOf(const QList<CompetitionServer::TakenResult>& taken)
{
    QStringList comments;
    for (const CompetitionServer::TakenResult& result : taken)
        comments << result.body["comment"].toString();
    return comments;
}

// Long enough for a try that hangs (5 s) and the longest spacing of tries.
constexpr int DELIVERY_MS = 45000;

} // namespace

class TestDelivery : public QObject {
    Q_OBJECT

private slots:
    void serverDownThenHangingOverFourMatches_eachResultOnceInOrderWithItsGame();
    void consoleRestartedWithAResultWaiting_itIsReportedOnce();
    void refusedWithAStatus_fiveRepeatsThenShownRefused();
    void noWebLogin_storedAndToldNotReported();
    void scheduleMovesWhileTheResultIsConfirmed_reportedUnderTheGamePlayed();

private:
    // The schedule moves on to gameId, and the console follows it.
    static bool moveSchedule(MatchRig& rig, int gameId);
};

bool TestDelivery::moveSchedule(MatchRig& rig, int gameId)
{
    rig.web().setGameId(gameId);
    return QTest::qWaitFor([&rig, gameId] { return ConsoleAccess::http(rig.console()).currentGame().gameId == gameId; },
                           10000);
}

void TestDelivery::serverDownThenHangingOverFourMatches_eachResultOnceInOrderWithItsGame()
{
    MatchRig rig;
    QVERIFY(rig.loginToWeb());
    QVERIFY(rig.stationsLoggedIn());

    // Connections refused at the confirmation: stored, and waiting.
    rig.web().setMode(CompetitionServer::Mode::Unreachable);
    rig.playJudgedMatch("first");
    QTRY_COMPARE_WITH_TIMEOUT(MatchRig::storedResults("first"), 1, 15000);
    QTRY_VERIFY(rig.consoleLogHas("Result of game 42: not reported yet (web server not reachable), tried again "
                                  "until the web server answers."));

    // Then a server that takes reports in and never answers; the schedule
    // moves on, and a reset and two more matches follow.
    rig.web().setMode(CompetitionServer::Mode::Hanging);
    int game = 42;
    for (const char* comment : {"second", "third", "fourth"}) {
        QVERIFY(moveSchedule(rig, ++game));
        rig.click("BTN_RESET");
        rig.playJudgedMatch(comment);
        QTRY_COMPARE_WITH_TIMEOUT(MatchRig::storedResults(comment), 1, 15000);
    }
    QCOMPARE(rig.consoleText("label_results_waiting"), QString("4 results waiting"));
    QCOMPARE(rig.web().acceptedResults(), 0);
    // The first failure of a report is told once, not every try.
    QCOMPARE(rig.consoleLog().filter("Result of game 42: not reported yet").size(), 1);

    rig.web().setMode(CompetitionServer::Mode::Answering);
    QTRY_COMPARE_WITH_TIMEOUT(rig.web().acceptedResults(), 4, DELIVERY_MS);
    QCOMPARE(gamesOf(rig.web().takenResults()), (QList<int>{42, 43, 44, 45}));
    QCOMPARE(commentsOf(rig.web().takenResults()), (QStringList{"first", "second", "third", "fourth"}));
    for (int reported = 42; reported <= 45; ++reported)
        QTRY_VERIFY(rig.consoleLogHas(QString("Result of game %1: reported").arg(reported)));
    QCOMPARE(rig.consoleText("label_results_waiting"), QString());
    rig.advance(3);
    QTest::qWait(3000);
    QCOMPARE(rig.web().acceptedResults(), 4);
}

void TestDelivery::consoleRestartedWithAResultWaiting_itIsReportedOnce()
{
    MatchRig rig;
    QVERIFY(rig.loginToWeb());
    QVERIFY(rig.stationsLoggedIn());
    rig.web().setMode(CompetitionServer::Mode::Hanging);
    rig.playJudgedMatch("across the restart");
    QTRY_COMPARE_WITH_TIMEOUT(MatchRig::storedResults("across the restart"), 1, 15000);
    QTRY_COMPARE(rig.web().requestsTo(CompetitionServer::resultPath(42)).size(), 1);

    rig.restartConsole();
    QTRY_VERIFY(rig.consoleLog().filter("Confirmed results that still wait from the last run: 1 (kept in ").size()
                == 1);
    QCOMPARE(rig.consoleText("label_results_waiting"), QString("1 result waiting"));
    // The restarted console logs in by itself and tries again.
    QTRY_COMPARE_WITH_TIMEOUT(rig.web().requestsTo(CompetitionServer::resultPath(42)).size(), 2, 15000);
    rig.web().setMode(CompetitionServer::Mode::Answering);
    QTRY_COMPARE_WITH_TIMEOUT(rig.web().acceptedResults(), 1, DELIVERY_MS);
    QCOMPARE(commentsOf(rig.web().takenResults()), QStringList{"across the restart"});
    QTRY_COMPARE(rig.consoleText("label_results_waiting"), QString());
    // Stored once: the restart did not store it again.
    QCOMPARE(MatchRig::storedResults("across the restart"), 1);
    QTest::qWait(3000);
    QCOMPARE(rig.web().acceptedResults(), 1);
}

void TestDelivery::refusedWithAStatus_fiveRepeatsThenShownRefused()
{
    MatchRig rig;
    QVERIFY(rig.loginToWeb());
    QVERIFY(rig.stationsLoggedIn());
    rig.web().setMode(CompetitionServer::Mode::Refusing);
    rig.playJudgedMatch("refused");
    QTRY_VERIFY(rig.consoleLogHas("Result of game 42: refused (status 1)"));
    QCOMPARE(rig.web().resultReports().size(), 6);
    QVERIFY(rig.consoleLogHas("Result of game 42: refused (status 1), sent again up to 5 times."));
    QCOMPARE(MatchRig::storedResults("refused"), 1);
    // Refused for good, it waits no more.
    QCOMPARE(rig.consoleText("label_results_waiting"), QString());
    rig.web().setMode(CompetitionServer::Mode::Answering);
    QTest::qWait(3000);
    QCOMPARE(rig.web().resultReports().size(), 6);
}

void TestDelivery::noWebLogin_storedAndToldNotReported()
{
    MatchRig rig;
    QVERIFY(rig.stationsLoggedIn());
    rig.playJudgedMatch("without a login");
    QTRY_COMPARE_WITH_TIMEOUT(MatchRig::storedResults("without a login"), 1, 15000);
    QVERIFY(rig.consoleLogHas("Result not reported to the web server: the match was played without a web game "
                              "(no web login)."));
    QCOMPARE(rig.consoleText("label_results_waiting"), QString());
    // A login afterwards reports nothing for it.
    QVERIFY(rig.loginToWeb());
    QTest::qWait(2000);
    QVERIFY(rig.web().resultReports().isEmpty());
}

void TestDelivery::scheduleMovesWhileTheResultIsConfirmed_reportedUnderTheGamePlayed()
{
    MatchRig rig;
    QVERIFY(rig.loginToWeb());
    QVERIFY(rig.stationsLoggedIn());
    rig.click("BTN_START");
    QVERIFY(rig.moveClockTo(299));
    bool moved = false;
    rig.confirmResultWhenAsked("schedule moved", {}, [&rig, &moved] {
        if (!moved)
            rig.web().setGameId(43);
        moved = true;
        return ConsoleAccess::http(rig.console()).currentGame().gameId == 43;
    });
    rig.answers().enqueue({QStringLiteral("Yes")});
    rig.click("BTN_RED_WIN");
    QTRY_COMPARE_WITH_TIMEOUT(rig.web().acceptedResults(), 1, 15000);
    QCOMPARE(gamesOf(rig.web().takenResults()), QList<int>{42});
    QVERIFY(rig.web().requestsTo(CompetitionServer::resultPath(43)).isEmpty());
    QTRY_VERIFY(rig.consoleLogHas("Result of game 42: reported"));
    QCOMPARE(rig.consoleText("label_r_name"), QString(CompetitionServer::RED_TEAM));
}

KARVONA_SCREEN_TEST_MAIN(TestDelivery)
#include "tst_delivery.moc"
