// The result of a match from its end to the web server and the database:
// the current web game names the teams, a confirmed result is stored and
// reported, a refused one is dropped, and a reset stops report repeats.
#include "consolefixture.h"
#include "datamanager.h"
#include "httptestpeer.h"
#include "questionanswerer.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressBar>
#include <QSettings>
#include <QSqlQuery>
#include <QTextEdit>
#include <QtTest>

namespace {
// Ids 11 and 12 match the UserInfo rows of initTestCase(), game 41 is the one in REPORT_PATH, and
// round 2 is what the dialog must show in label_no. A change to one of these needs the others
// changed too.
const QByteArray GAME =
    R"({"status":0,"stage":"Final","round":2,"game_id":41,)"
    R"("red_team":{"id":11,"name":"Red Lions","draw":"A1"},)"
    R"("blue_team":{"id":12,"name":"Blue Sharks","draw":"B2"}})";
const QByteArray DIVISIONS = R"({"status":0,"divisions":[{"id":3,"name":"North"}]})";
const QByteArray REPORT_PATH = "/games/41/report_result";
const QString CONFIRM = QStringLiteral("确认存储");
const QString REPLAY = QStringLiteral("重赛");
}

// The database is opened once and shared by the tests of a run, while the peer, the console and
// the answer queue are made anew for each. Stored results therefore pile up, and a test finds its
// own row by a comment text that no other test uses.
class TestResult : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void confirmed_storedAndReportedForTheWebGame();
    void draw_isReportedForTheRedTeam();
    void refused_neitherStoredNorReported();
    void reset_doesNotStopAReportAwaitingItsAnswer();
    void boardSelection_keepsTheWebGameTeams();

private:
    // Logs in through the form and waits for the web server's current game.
    void loginAndFetchTheGame();
    // Starts a match and ends it in the fight with the blue base destroyed.
    void endWithBlueBaseDestroyed();
    int storedResults(const QString& comment);
    QJsonObject lastReport() const;

    QTemporaryDir configDir;
    QTemporaryDir dataDir;
    std::unique_ptr<DataManager> dataManager;
    std::unique_ptr<HttpTestPeer> peer;
    std::unique_ptr<ConsoleFixture> fixture;
    std::unique_ptr<QuestionAnswerer> answers;
};

void TestResult::initTestCase()
{
    isolateUserConfig(configDir.path());
    QVERIFY(QDir(dataDir.path()).mkdir("databases"));
    // openDatabase() runs with the temporary folder as current directory, so a relative path ends
    // up there; the earlier directory is put back right after.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dataDir.path());
    // The window uses this DataManager instead of making its own.
    dataManager = std::make_unique<DataManager>();
    dataManager->openDatabase("db");
    QDir::setCurrent(previous);
    // A query made without a connection uses Qt's default one, so the database must be open before
    // this line.
    QSqlQuery query;
    QVERIFY(query.exec("insert into UserInfo values (11, 'Red Lions', '', '', '', '', '', '', '', '', 0, 0);"));
    QVERIFY(query.exec("insert into UserInfo values (12, 'Blue Sharks', '', '', '', '', '', '', '', '', 0, 0);"));
}

void TestResult::init()
{
    // The peer listens and has its routes before the console exists, because the console asks for
    // the divisions without waiting for a login.
    peer = std::make_unique<HttpTestPeer>();
    // Only the host is put in the settings below, so this has to be the port the console uses by
    // itself.
    QVERIFY(peer->listen(3000));
    peer->route("/divisions", DIVISIONS);
    peer->route("/user/login", R"({"status":0,"token":"tok-1"})");
    peer->route("/games/schedule", GAME);
    peer->route("/games/41/hpreport", R"({"status":0})");
    peer->route(REPORT_PATH, R"({"status":0})");
    fixture = std::make_unique<ConsoleFixture>([] {
        QSettings("Karvona", "BrakkoServer").setValue("WebServerHost", "127.0.0.1");
    });
    answers = std::make_unique<QuestionAnswerer>();
}

void TestResult::cleanup()
{
    // The count is read before the queue goes, and compared last: a failing QCOMPARE returns at
    // once and would leave the console and the peer alive for the next test. If a test queues four
    // answers and three are used, 1 is left and the test fails here.
    const int unanswered = answers->pending();
    answers.reset();
    // The console goes before the peer, so its web server is there for as long as it runs.
    fixture.reset();
    peer.reset();
    QCOMPARE(unanswered, 0);
}

void TestResult::loginAndFetchTheGame()
{
    auto* divisions = fixture->widget<QComboBox>("cb_divisions");
    // DIVISIONS holds one entry, so a count of 1 means that the console has reached the peer.
    QTRY_COMPARE(divisions->count(), 1);
    fixture->widget<QLineEdit>("lineEdit_user")->setText("referee");
    fixture->widget<QLineEdit>("lineEdit_pwd")->setText("secret");
    fixture->click("btn_login");
    QTRY_COMPARE(fixture->text("label_login_result"), QString("Login OK"));
    // "Login OK" does not yet mean that the game has arrived. The red team's name comes from GAME,
    // so waiting for it ensures that a match started next belongs to game 41.
    QTRY_COMPARE(fixture->text("label_r_name"), QString("Red Lions"));
}

void TestResult::endWithBlueBaseDestroyed()
{
    fixture->click("BTN_START");
    // No modules are attached, so the bars are set by hand in place of status reports.
    fixture->widget<QProgressBar>("pb_base_A")->setValue(900);
    fixture->widget<QProgressBar>("pb_base_B")->setValue(0);
    // Robot 1 gets the same 450 in the record and on its bar, so the two agree when the result is
    // put together.
    fixture->status().robotHp[0] = 450;
    Access::row(fixture->console(), 0)->hpBar->setValue(450);
    // START sets 305 seconds, five of them the countdown. After 100 seconds 205 are left, so the
    // fight is well under way when the end is checked.
    fixture->runFor(100000);
    Access::checkGameOver(fixture->console());
}

int TestResult::storedResults(const QString& comment)
{
    QSqlQuery query;
    query.prepare("select count(*) from Scores where Remarks = ?");
    query.addBindValue(comment);
    // A failed query gives -1, which differs from "no such row". A test that expects 0 therefore
    // fails on a broken query instead of passing.
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

QJsonObject TestResult::lastReport() const
{
    const QList<HttpTestPeer::Request> reports = peer->requestsTo(REPORT_PATH);
    // Without a report the object is empty and its numbers read as 0, which matches no team id
    // used here.
    return reports.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(reports.last().body).object();
}

void TestResult::confirmed_storedAndReportedForTheWebGame()
{
    loginAndFetchTheGame();
    endWithBlueBaseDestroyed();
    QCOMPARE(fixture->webStatus(), int(GAME_STATUS_VALIDATING));
    QCOMPARE(fixture->status().winnerTeamId, 11u);

    // The dialog, filled before it opens, shows the web game's teams and
    // round; the comment is typed in before the referee confirms.
    ConfirmDlg* dialog = Access::confirmDlg(fixture->console());
    // The end check has filled the dialog but not shown it. It opens once the event loop runs,
    // which the QTRY macros below do, so the labels are read and the comment typed before that.
    QVERIFY(!dialog->isVisible());
    auto label = [dialog](const char* name) { return dialog->findChild<QLabel*>(name)->text(); };
    QCOMPARE(label("label_result"), QString("Red team win,Base Destoryed"));
    QCOMPARE(label("label_red_name"), QString("Red Lions"));
    QCOMPARE(label("label_blue_name"), QString("Blue Sharks"));
    QCOMPARE(label("label_no"), QString("2"));
    // 100 seconds were run and the five of the countdown do not count, which leaves 95.
    QCOMPARE(label("label_time_used"), QString("95"));
    QCOMPARE(label("label_HP_1"), QString("450/1000"));
    dialog->findChild<QTextEdit*>("textEdit")->setPlainText("clean match");
    answers->enqueue({CONFIRM});
    QTRY_COMPARE(answers->pending(), 0);
    QTRY_VERIFY(!dialog->isVisible());

    QCOMPARE(Access::result(fixture->console()).comment, QString("clean match"));
    QCOMPARE(storedResults("clean match"), 1);
    QCOMPARE(fixture->webStatus(), int(GAME_STATUS_READY));
    // The row is in the database as soon as the dialog has closed, but the report travels over
    // HTTP and has to be waited for.
    QTRY_COMPARE(peer->requestsTo(REPORT_PATH).size(), 1);
    const QJsonObject report = lastReport();
    QCOMPARE(report["winner_team_id"].toInt(), 11);
    QCOMPARE(report["criterion"].toInt(), int(REASON_BASE_DESTROYED));
    QCOMPARE(report["comment"].toString(), QString("clean match"));
}

void TestResult::draw_isReportedForTheRedTeam()
{
    loginAndFetchTheGame();
    fixture->click("BTN_START");
    // Equal bases and no robot hit points set leave neither side ahead when the time runs out.
    fixture->widget<QProgressBar>("pb_base_A")->setValue(1200);
    fixture->widget<QProgressBar>("pb_base_B")->setValue(1200);
    // 306 seconds, one more than the 305 that START sets, so the clock reaches its end.
    fixture->runFor(306000);
    QCOMPARE(int(fixture->status().winner), int(WINNER_DRAW));

    answers->enqueue({CONFIRM});
    QTRY_COMPARE(peer->requestsTo(REPORT_PATH).size(), 1);
    QCOMPARE(Access::result(fixture->console()).result, QString("Draw"));
    // A draw still carries a team id: the text says "Draw" while the winner id is that of the red
    // team, in the stored result and in the report.
    QCOMPARE(Access::result(fixture->console()).winnerTeamId, 11);
    QCOMPARE(lastReport()["winner_team_id"].toInt(), 11);
    QCOMPARE(lastReport()["criterion"].toInt(), int(REASON_TIMEOUT));
}

void TestResult::refused_neitherStoredNorReported()
{
    loginAndFetchTheGame();
    endWithBlueBaseDestroyed();
    Access::confirmDlg(fixture->console())->findChild<QTextEdit*>("textEdit")->setPlainText("replayed");

    // "No" keeps the dialog open; "Yes" drops the result.
    answers->enqueue({REPLAY, "No", REPLAY, "Yes"});
    QTRY_COMPARE(answers->pending(), 0);
    QTRY_VERIFY(!Access::confirmDlg(fixture->console())->isVisible());
    // Four answers were used but only two count as questions: the two presses of REPLAY answer the
    // dialog itself, "No" and "Yes" the question that follows each.
    QCOMPARE(answers->questions().size(), 2);

    QCOMPARE(fixture->webStatus(), int(GAME_STATUS_REPLAY));
    // That nothing arrives cannot be polled for, since the check would pass at once. The wait
    // gives a wrongly sent report time to reach the peer.
    QTest::qWait(200);
    QVERIFY(peer->requestsTo(REPORT_PATH).isEmpty());
    QCOMPARE(storedResults("replayed"), 0);

    // The next START begins a new match.
    fixture->click("BTN_START");
    QCOMPARE(fixture->webStatus(), int(GAME_STATUS_FIGHTING));
    QCOMPARE(fixture->timeLeft(), 305);
}

void TestResult::reset_doesNotStopAReportAwaitingItsAnswer()
{
    // The result report waits for its answer; everything else as before.
    peer->setHandler([](const HttpTestPeer::Request& request) {
        const QByteArray path = pathOf(request.target);
        if (path == REPORT_PATH)
            return HttpTestPeer::hold();
        if (path == "/divisions")
            return HttpTestPeer::answer(DIVISIONS);
        if (path == "/user/login")
            return HttpTestPeer::answer(R"({"status":0,"token":"tok-1"})");
        if (path == "/games/schedule")
            return HttpTestPeer::answer(GAME);
        // Covers the remaining requests, such as the hit point reports, so that the result report
        // is the one request held back.
        return HttpTestPeer::answer(R"({"status":0})");
    });
    loginAndFetchTheGame();
    endWithBlueBaseDestroyed();
    answers->enqueue({CONFIRM});
    // The reset must come while the report is under way, so the test goes on only once the peer
    // holds it.
    QTRY_COMPARE(peer->heldCount(), 1);

    fixture->click("BTN_RESET");
    QCOMPARE(Access::delivery(fixture->console())->waitingCount(), 1);
    QCOMPARE(fixture->text("label_results_waiting"), QString("1 result waiting"));
    QCOMPARE(peer->answerHeld(R"({"status":0})"), 1);
    QTRY_COMPARE(fixture->logCount("Result of game 41: reported"), 1);
    QCOMPARE(Access::delivery(fixture->console())->waitingCount(), 0);
    QCOMPARE(fixture->text("label_results_waiting"), QString());
    // Time for a repeat to show up. The held request counts as well, so a size of 1 means that it
    // was the only one.
    QTest::qWait(300);
    QCOMPARE(peer->requestsTo(REPORT_PATH).size(), 1);
}

void TestResult::boardSelection_keepsTheWebGameTeams()
{
    // The board shows another pairing than the web server's current game.
    QSqlQuery query;
    QVERIFY(query.exec("insert into UserInfo values (21, 'Green', '', '', '', '', '', '', '', '', 0, 0);"));
    QVERIFY(query.exec("insert into UserInfo values (22, 'Gold', '', '', '', '', '', '', '', '', 0, 0);"));
    QVERIFY(query.exec("insert into Schedule values (1, 21, 22, '10:00', 0, 1, 2, '');"));
    // Two steps down bring the board to the pairing of 21 and 22, as the name Green confirms.
    fixture->click("BTN_MOVE_DOWN");
    fixture->click("BTN_MOVE_DOWN");
    QCOMPARE(Access::board(fixture->console())->findChild<QLabel*>("label_team_a")->text(), QString("Green"));

    loginAndFetchTheGame();
    endWithBlueBaseDestroyed();
    Access::confirmDlg(fixture->console())->findChild<QTextEdit*>("textEdit")->setPlainText("board pairing");
    answers->enqueue({CONFIRM});
    QTRY_COMPARE(storedResults("board pairing"), 1);

    // Teams and winner of the stored row all come from the web game.
    QVERIFY(query.exec("select R_TeamID, B_TeamID, WinnerTeamID from Scores where Remarks = 'board pairing';"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 11);
    QCOMPARE(query.value(1).toInt(), 12);
    QCOMPARE(query.value(2).toInt(), 11);
    // The two teams were inserted without a margin, so a count of 0 shows that the result was not
    // credited to the board's pairing.
    QVERIFY(query.exec("select count(*) from UserInfo where TeamID in (21, 22) and Total_Margin_HP != 0;"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 0);

    // The database outlives this test, so its extra teams and schedule row are taken out again.
    QVERIFY(query.exec("delete from Schedule;"));
    QVERIFY(query.exec("delete from UserInfo where TeamID in (21, 22);"));
}

QTEST_MAIN(TestResult)
#include "tst_result.moc"
