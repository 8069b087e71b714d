// The delivery of confirmed results against the HTTP test peer and a real
// match database: tries lost on the network are spaced, growing to a bound;
// a report waits for the web login; the file of the results that wait is set
// aside when it cannot be read.
#include "datamanager.h"
#include "httpmanager.h"
#include "httptestpeer.h"
#include "resultdelivery.h"
#include "retrydelay.h"
#include "userconfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// The one division offered is the "North" that logIn() passes to requestLogin(), so the two must
// change together.
const QByteArray kDivisions = R"({"status":0,"divisions":[{"id":3,"name":"North"}]})";
const QByteArray kLogin = R"({"status":0,"token":"tok-1"})";

// Builds a result that differs from test to test only in its comment. That text is the marker by
// which a test finds its own result again, in the Scores table or in the bytes of the waiting
// file, so each test passes a different one.
GameResult confirmedResult(const QString& comment)
{
    GameResult result;
    result.redTeamId = 11;
    result.blueTeamId = 12;
    result.winnerTeamId = 12;
    result.result = QStringLiteral("Blue team win,Timeout");
    result.startTime = QStringLiteral("10:00:05");
    result.comment = comment;
    return result;
}
} // namespace

// The database is opened once for the whole run, while the peer, the HTTP manager and the delivery
// are made anew around each test. Rows stored by earlier tests therefore stay in the database, and
// a check there has to select by comment.
class TestResultDelivery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void spacingGrowsToItsBound();
    void lostReports_triedAgainSpacedUntilTaken();
    void reportWaitsForTheWebLogin();
    void matchWithoutAWebGame_toldWhyNotReported_data();
    void matchWithoutAWebGame_toldWhyNotReported();
    void unreadableFileIsSetAside();
    void lockedDatabase_keptWithoutHoldingUpTheConsole();
    void quitWithAReportInFlight_itsAnswerIsAwaited();
    void fileNotWritable_toldNotKeptUntilItCanBe();

private:
    // Kept apart from init() so that a test can first log in, lay down a file or lock the
    // database, and so choose what start() finds.
    void makeDelivery();
    bool logIn();
    // Text from both logLine and storeFailed, in order of arrival; the tests filter it by wording
    // and count the matches.
    QStringList lines;

    QTemporaryDir configDir;
    QTemporaryDir workDir;
    QString filePath;
    std::unique_ptr<DataManager> dataManager;
    std::unique_ptr<HttpTestPeer> peer;
    std::unique_ptr<HttpManager> http;
    std::unique_ptr<ResultDelivery> delivery;
};

void TestResultDelivery::initTestCase()
{
    isolateUserConfig(configDir.path());
    // Written before init() makes the first HttpManager, so that requests go to the peer on this
    // machine.
    QSettings("Karvona", "BrakkoServer").setValue("WebServerHost", "127.0.0.1");
    QVERIFY(QDir::setCurrent(workDir.path()));
    dataManager = std::make_unique<DataManager>();
    dataManager->openDatabase("db");
    filePath = configDir.path() + "/results.json";
}

// Runs before each test and each data row. An empty file path and an empty line list let the tests
// compare exact counts. If the port cannot be opened, Qt Test skips the test body.
void TestResultDelivery::init()
{
    QFile::remove(filePath);
    lines.clear();
    peer = std::make_unique<HttpTestPeer>();
    QVERIFY(peer->listen(3000));
    peer->route("/divisions", kDivisions);
    peer->route("/user/login", kLogin);
    http = std::make_unique<HttpManager>();
}

// Runs after failed tests too. The delivery was given a reference to the HTTP manager, so it goes
// first; the peer goes last, which frees the fixed port for the next init().
void TestResultDelivery::cleanup()
{
    delivery.reset();
    http.reset();
    peer.reset();
}

void TestResultDelivery::makeDelivery()
{
    delivery = std::make_unique<ResultDelivery>(*http, filePath);
    // Both signals are connected before start(), which can already emit:
    // unreadableFileIsSetAside() expects its line as soon as this method returns.
    connect(delivery.get(), &ResultDelivery::logLine, this, [this](const QString& line) { lines << line; });
    connect(delivery.get(), &ResultDelivery::storeFailed, this, [this](const QString& line) { lines << line; });
    delivery->start();
}

// Divisions are fetched before the login is requested. Returns false when either reply takes
// longer than 3 s or when the login's first argument is not 0.
bool TestResultDelivery::logIn()
{
    QSignalSpy divisions(http.get(), &HttpManager::divisionsReply);
    QSignalSpy login(http.get(), &HttpManager::loginResult);
    http->queryDivisions();
    if (!divisions.wait(3000))
        return false;
    http->requestLogin("North", "referee", "secret");
    return login.wait(3000) && login.first().first().toInt() == 0;
}

void TestResultDelivery::spacingGrowsToItsBound()
{
    RetryDelay delay;
    QList<int> delays;
    for (int i = 0; i < 6; ++i)
        delays << delay.next();
    // The delay doubles from 2000 to 8000; a further doubling would give 16000, so the bound of
    // 15000 takes over and stays.
    QCOMPARE(delays, (QList<int>{2000, 4000, 8000, 15000, 15000, 15000}));
    delay.reset();
    QCOMPARE(delay.next(), 2000);
}

// Each try's connection is dropped before an answer, for a while; the tries
// come spaced and further apart, the first loss is told once, and the first
// answer ends it: taken once.
void TestResultDelivery::lostReports_triedAgainSpacedUntilTaken()
{
    // The HTTP layer may resend a dropped request once at once: such a pair
    // counts as one try.
    QList<qint64> tries;
    // Holds the first request of each try, while tries holds all of them. Requests at 0, 5, 2000
    // and 2004 ms would make four tries but two spaced ones.
    QList<qint64> spaced;
    QElapsedTimer clock;
    clock.start();
    // The handler sees the login traffic too and must answer it first, or it would be counted as
    // reports.
    peer->setHandler([&](const HttpTestPeer::Request& request) {
        const QByteArray path = pathOf(request.target);
        if (path == "/divisions")
            return HttpTestPeer::answer(kDivisions);
        if (path == "/user/login")
            return HttpTestPeer::answer(kLogin);
        tries << clock.elapsed();
        if (spaced.isEmpty() || tries.last() - spaced.last() > 1000)
            spaced << tries.last();
        // A quick resend of the third try leaves the size at 3 and is dropped as well; the fourth
        // spaced try is the first to get an answer.
        return spaced.size() < 4 ? HttpTestPeer::drop() : HttpTestPeer::answer(R"({"status":0})");
    });
    QVERIFY(logIn());
    makeDelivery();
    delivery->deliver(confirmedResult("lost, then taken"), 41, 2);
    // The spacings add up to 2 + 4 + 8 = 14 s, which leaves 11 s to spare on a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(lines.filter("Result of game 41: reported").size(), 1, 25000);

    // Tries at about 0, 2, 6 and 14 s.
    QString shown;
    for (qint64 at : tries)
        shown += QString::number(at) + " ";
    QCOMPARE(spaced.size(), 4);
    // Each gap may fall 200 ms short of its nominal delay. There is no upper limit, so a busy
    // machine does not fail the test. The clock started before the login, hence differences rather
    // than absolute times.
    QVERIFY2(spaced[1] - spaced[0] >= 1800 && spaced[2] - spaced[1] >= 3800 && spaced[3] - spaced[2] >= 7800,
             qPrintable("tries at (ms) " + shown));
    QCOMPARE(lines.filter("Result of game 41: not reported yet (web server not reachable)").size(), 1);
    QCOMPARE(delivery->waitingCount(), 0);
    QVERIFY(!QFile::exists(filePath));
    QTest::qWait(2500);
    QCOMPARE(peer->requestsTo("/games/41/report_result").size(), tries.size());
}

void TestResultDelivery::reportWaitsForTheWebLogin()
{
    peer->route("/games/41/report_result", R"({"status":0})");
    makeDelivery();
    delivery->deliver(confirmedResult("after the login"), 41, 2);
    QCOMPARE(lines.filter("Result of game 41 waits for the web login to be reported.").size(), 1);
    QCOMPARE(delivery->waitingCount(), 1);
    QVERIFY(QFile::exists(filePath));
    // Runs the event loop, so that a report sent too early would reach the peer and be counted.
    QTest::qWait(500);
    QVERIFY(peer->requestsTo("/games/41/report_result").isEmpty());

    // Nothing is called on the delivery after this: the login on the shared HTTP manager is enough
    // to set the report going.
    QVERIFY(logIn());
    QTRY_COMPARE(lines.filter("Result of game 41: reported").size(), 1);
    QCOMPARE(peer->requestsTo("/games/41/report_result").size(), 1);
    QCOMPARE(delivery->waitingCount(), 0);
}

// Both rows deliver with game 0; the login state alone decides which reason is told.
void TestResultDelivery::matchWithoutAWebGame_toldWhyNotReported_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("why");
    QTest::newRow("no web login") << false << "(no web login).";
    QTest::newRow("logged in, no game scheduled")
        << true << "(the web server had no game scheduled for this console).";
}

void TestResultDelivery::matchWithoutAWebGame_toldWhyNotReported()
{
    QFETCH(bool, loggedIn);
    QFETCH(QString, why);
    if (loggedIn)
        QVERIFY(logIn());
    // Made after the login, so the delivery has to recognise a login that was completed before it
    // existed.
    makeDelivery();
    delivery->deliver(confirmedResult("without a game"), 0, 2);
    QCOMPARE(lines.filter("Result not reported to the web server: the match was played without a web game " + why)
                 .size(),
             1);
    // Having no web game rules out the report but not the database: the result is still stored,
    // and then nothing is left waiting.
    QTRY_COMPARE(lines.filter("Result stored: ").size(), 1);
    QCOMPARE(delivery->waitingCount(), 0);
    QTest::qWait(500);
    QVERIFY(peer->requestsTo("/games/0/report_result").isEmpty());
}

void TestResultDelivery::unreadableFileIsSetAside()
{
    QFile file(filePath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Neither the array nor the object is closed, so this is not valid JSON. The same bytes are
    // expected in the file set aside.
    file.write("{\"results\": [ cut short");
    file.close();
    makeDelivery();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("The file of the results that wait, " + filePath + ", cannot be read ("),
             qPrintable(lines.first()));
    QVERIFY(lines.first().endsWith("): it is set aside as " + filePath + ".unreadable."));
    QCOMPARE(delivery->waitingCount(), 0);
    QVERIFY(!QFile::exists(filePath));
    QFile aside(filePath + ".unreadable");
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), QByteArray("{\"results\": [ cut short"));
}

// Another program holds the database locked (a sqlite3 shell left in a
// transaction): the store gives up at once, the result is kept, and it is
// stored once the lock is let go.
void TestResultDelivery::lockedDatabase_keptWithoutHoldingUpTheConsole()
{
    {
        // The inner scope destroys the query and the connection handle before removeDatabase(),
        // which needs the connection to be out of use.
        QSqlDatabase locker = QSqlDatabase::addDatabase("QSQLITE", "locker");
        locker.setDatabaseName(dataManager->filePath());
        QVERIFY(locker.open());
        QSqlQuery lock(locker);
        QVERIFY(lock.exec("begin exclusive;"));

        makeDelivery();
        QElapsedTimer held;
        held.start();
        // With game 0 there is no report to make, so the one result counted as waiting below waits
        // for the store alone.
        delivery->deliver(confirmedResult("behind a lock"), 0, 2);
        // Qt's SQLite driver by default waits up to 5 s for a lock; staying under 1 s shows that
        // deliver() does not sit through that.
        QVERIFY2(held.elapsed() < 1000, qPrintable(QString::number(held.elapsed())));
        QCOMPARE(delivery->waitingCount(), 1);
        QCOMPARE(lines.filter("Result not stored yet").size(), 1);
        QVERIFY(lines.filter("Result not stored yet").first().contains("database is locked"));
        QTest::qWait(2500);
        QCOMPARE(delivery->waitingCount(), 1);
        QVERIFY(lock.exec("rollback;"));
    }
    QSqlDatabase::removeDatabase("locker");
    // Longer than the 15 s bound of RetryDelay, so even the widest spacing fits.
    QTRY_COMPARE_WITH_TIMEOUT(lines.filter("Result stored: ").size(), 1, 20000);
    QCOMPARE(delivery->waitingCount(), 0);
    // Uses the default connection. A count of exactly 1 shows that the failed attempts left no row
    // of their own.
    QSqlQuery stored("select count(*) from Scores where Remarks = 'behind a lock';");
    QVERIFY(stored.next());
    QCOMPARE(stored.value(0).toInt(), 1);
}

// Quitting while the server takes its time to answer: the answer is awaited
// (a report taken must not be sent again at the next start), and no further
// report starts; what still waits stays in the file.
void TestResultDelivery::quitWithAReportInFlight_itsAnswerIsAwaited()
{
    peer->setHandler([](const HttpTestPeer::Request& request) {
        const QByteArray path = pathOf(request.target);
        if (path == "/divisions")
            return HttpTestPeer::answer(kDivisions);
        if (path == "/user/login")
            return HttpTestPeer::answer(kLogin);
        return HttpTestPeer::answerAfter(1500, R"({"status":0})");
    });
    QVERIFY(logIn());
    makeDelivery();
    delivery->deliver(confirmedResult("in flight at the quit"), 41, 2);
    delivery->deliver(confirmedResult("the next one"), 42, 2);
    // The quit must begin with the request already at the peer, whose answer then takes another
    // 1500 ms.
    QTRY_COMPARE(peer->requestsTo("/games/41/report_result").size(), 1);

    // Returns only once the answer has been handled: the lines checked next are there without the
    // event loop being run again by the test.
    delivery->finishForQuit();
    QCOMPARE(lines.filter("Result of game 41: waiting for the web server's answer before quitting.").size(), 1);
    QCOMPARE(lines.filter("Result of game 41: reported").size(), 1);
    QCOMPARE(delivery->waitingCount(), 1);
    // Leaves time for a late report of game 42 to show itself at the peer.
    QTest::qWait(2500);
    QVERIFY(peer->requestsTo("/games/42/report_result").isEmpty());
    QFile kept(filePath);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QByteArray held = kept.readAll();
    QVERIFY(held.contains("the next one"));
    QVERIFY(!held.contains("in flight at the quit"));
}

// The file's place is taken by a folder: what waits is not kept, and the
// quit is told so; once the place is free it is kept again.
void TestResultDelivery::fileNotWritable_toldNotKeptUntilItCanBe()
{
    makeDelivery();
    // Made after start(), so the delivery began with no file there. A folder cannot be opened for
    // writing as a file, so the first attempt to keep the result fails.
    QVERIFY(QDir().mkpath(filePath));
    delivery->deliver(confirmedResult("not kept"), 41, 2);
    QCOMPARE(lines.filter("The results that wait cannot be kept in " + filePath).size(), 1);
    QString cause;
    QVERIFY(!delivery->keptForNextStart(&cause));
    QVERIFY(!cause.isEmpty());

    QVERIFY(QDir(filePath).removeRecursively());
    // Writes the file itself on this call, with no new delivery or event loop in between, and
    // empties the cause left by the failed call.
    QVERIFY(delivery->keptForNextStart(&cause));
    QCOMPARE(cause, QString());
    QFile kept(filePath);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll().contains("not kept"));
}

// Needs no display: a core application supplies the event loop that the sockets, timers and signal
// spies depend on.
QTEST_GUILESS_MAIN(TestResultDelivery)
#include "tst_resultdelivery.moc"
