// The web client against a real HTTP peer on 127.0.0.1:3000 inside the test
// network namespace: paths, JSON bodies, reply handling, size limits,
// superseded and timed-out requests, and an unreachable server.
#include "httpmanager.h"
#include "httptestpeer.h"
#include "userconfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// North appears twice, with ids 3 and 9, so a test can tell which one the client keeps. South's id
// 4 is what login() must end up sending.
const QByteArray kDivisions =
    R"({"status":0,"divisions":[{"id":3,"name":"North"},{"id":4,"name":"South"},{"id":9,"name":"North"}]})";
const QByteArray kLoginOk = R"({"status":0,"token":"tok-123"})";
// The three raw literals join into one JSON object. Its game_id 41 is the number in the report
// paths that init() routes, so the two must change together.
const QByteArray kGame =
    R"({"status":0,"stage":"Final","round":2,"game_id":41,)"
    R"("red_team":{"id":11,"name":"Red Lions","draw":"A1"},)"
    R"("blue_team":{"id":12,"name":"Blue Sharks","draw":"B2"}})";

// A body that does not parse yields an empty object, so later lookups compare against missing
// values and fail the test instead of crashing it.
QJsonObject bodyOf(const HttpTestPeer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Builds a record with distinguishable values for hpReportBody(). Slots 0 and 1 come out as red's
// role_1 and role_2, slot 9 as blue's role_5. The slots left as initial() made them must be
// reported as hp -1, type 0.
GameStatusRecord statusRecord(quint32 timeLeft)
{
    GameStatusRecord record = GameStatusRecord::initial();
    record.timeLeft = timeLeft;
    record.redBaseHp = 1800;
    // Zero is a real value here: a destroyed base has to be reported as 0, not left out.
    record.blueBaseHp = 0;
    record.robotType[0] = ROBOT_TYPE_GUN;
    record.robotHp[0] = 1500;
    // A robot with a type but 0 HP, to be told apart from an empty slot: this one is reported as
    // hp 0, that one as hp -1.
    record.robotType[1] = ROBOT_TYPE_INFANTRY;
    record.robotHp[1] = 0;
    record.robotType[9] = ROBOT_TYPE_SHOOTER;
    record.robotHp[9] = 4095;
    return record;
}

} // namespace

// Drives one HttpManager against one HttpTestPeer and checks both sides: what the peer received
// and which signals and state the client produced. Qt Test runs init() and cleanup() around each
// test and each data row, so requests, tokens and routes never carry over. Most tests go through
// login() first, because without a token the client sends neither schedule queries nor reports.
// Tests then replace a route or install a handler to shape the next answer.
class TestHttpManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void divisionsFillTheMap_data();
    void divisionsFillTheMap();
    void loginBodyAndUnknownDivision();
    void loginReplies_data();
    void loginReplies();
    void nothingButLoginWithoutToken();
    void scheduleFillsTheGame();
    void refusedScheduleResetsTheGame();
    void tokenIsPercentEncoded();
    void hpReportBody_data();
    void hpReportBody();
    void resultReportBodyAndReplies_data();
    void resultReportBodyAndReplies();
    void oneResultReportAwaitsItsAnswerAtATime();
    void supersededReplyIsAbortedAndDropped();
    void silentServerTimesOut();
    void unreachableServer();
    void formFieldsArePercentEncoded();
    void redirectIsNotFollowed();

private:
    void login();
    void makeManager();

    // Lives as long as the test object, so the settings written in initTestCase() stay readable
    // for each new manager; the directory is removed on destruction.
    QTemporaryDir configDir;
    std::unique_ptr<HttpTestPeer> peer;
    std::unique_ptr<HttpManager> http;
};

void TestHttpManager::initTestCase()
{
    QVERIFY(configDir.isValid());
    isolateUserConfig(configDir.path());
    // Has to be stored before the first manager is made in init(). The temporary QSettings writes
    // its changes out when it is destroyed at the end of this statement.
    QSettings(QStringLiteral("Karvona"), QStringLiteral("BrakkoServer"))
        .setValue(QStringLiteral("WebServerHost"), QStringLiteral("127.0.0.1"));
}

// Sets up a peer with a good answer for each path, then the client. A test overrides just the
// route it is about. If a check fails here, Qt Test skips the test function itself.
void TestHttpManager::init()
{
    peer = std::make_unique<HttpTestPeer>();
    // The port is fixed, so this fails if another process holds it or if an earlier peer was not
    // released in cleanup().
    QVERIFY(peer->listen(3000));
    peer->route("/divisions", kDivisions);
    peer->route("/user/login", kLoginOk);
    peer->route("/games/schedule", kGame);
    peer->route("/games/41/hpreport", R"({"status":0})");
    peer->route("/games/41/report_result", R"({"status":0})");
    makeManager();
}

void TestHttpManager::makeManager()
{
    http = std::make_unique<HttpManager>();
}

// The client goes first, so a test that ends with a request still held does not leave a live
// client watching its server vanish.
void TestHttpManager::cleanup()
{
    http.reset();
    peer.reset();
}

// Gets a token in two steps. The division list must arrive first, because requestLogin() takes a
// name and sends the matching id: "South" becomes 4. To use another login answer, set its route
// before calling this. A failed check returns from this helper alone; the test is marked failed,
// but its remaining lines still run.
void TestHttpManager::login()
{
    // The spy is connected before the request goes out, so the signal cannot be missed.
    QSignalSpy divisions(http.get(), &HttpManager::divisionsReply);
    http->queryDivisions();
    QVERIFY(divisions.wait(3000));
    QSignalSpy logins(http.get(), &HttpManager::loginResult);
    http->requestLogin(QStringLiteral("South"), QStringLiteral("ref"), QStringLiteral("pw"));
    QVERIFY(logins.wait(3000));
    QCOMPARE(logins.first().first().toInt(), 0);
}

// signalCount 0 means the reply is dropped without a word; bOK is then not looked at. An empty but
// well-formed list does signal, with false.
void TestHttpManager::divisionsFillTheMap_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("signalCount");
    QTest::addColumn<bool>("bOK");
    QTest::addColumn<QStringList>("names");

    // North comes in with id 3 and again with id 9. The map keeps one key with the last id, and
    // keys() lists the names in sorted order.
    QTest::newRow("list, repeated name keeps last id")
        << kDivisions << 1 << true << QStringList{"North", "South"};
    QTest::newRow("empty list") << QByteArray(R"({"status":0,"divisions":[]})") << 1 << false
                                << QStringList{};
    QTest::newRow("without status") << QByteArray(R"({"divisions":[{"id":1,"name":"A"}]})") << 1
                                    << true << QStringList{"A"};
    QTest::newRow("status not consulted")
        << QByteArray(R"({"status":5,"divisions":[{"id":1,"name":"A"}]})") << 1 << true
        << QStringList{"A"};
    // Valid JSON, yet at 3 bytes it is dropped just like the HTML page below.
    QTest::newRow("too short") << QByteArray("{ }") << 0 << false << QStringList{};
    QTest::newRow("not JSON") << QByteArray("<html>oops</html>") << 0 << false << QStringList{};
}

void TestHttpManager::divisionsFillTheMap()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, signalCount);
    QFETCH(bool, bOK);
    QFETCH(QStringList, names);

    peer->route("/divisions", reply);
    QSignalSpy spy(http.get(), &HttpManager::divisionsReply);
    http->queryDivisions();
    QTRY_COMPARE(peer->requests.size(), 1);
    QCOMPARE(peer->requests[0].method, QByteArray("GET"));
    // Rows that expect no signal have nothing to wait for, so a fixed pause gives a wrong one time
    // to show up. It also lets the reply reach the client, since the check above proves just that
    // the request reached the peer.
    QTest::qWait(200);
    QCOMPARE(spy.size(), signalCount);
    // first() on an empty spy is not allowed, so the argument is read only where a signal is
    // expected.
    if (signalCount)
        QCOMPARE(spy.first().first().toBool(), bOK);
    QCOMPARE(http->divisions().keys(), names);
    if (names.contains("North"))
        QCOMPARE(http->divisions().value("North"), 9);
}

void TestHttpManager::loginBodyAndUnknownDivision()
{
    login();
    const QList<HttpTestPeer::Request> posts = peer->requestsTo("/user/login");
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts[0].method, QByteArray("POST"));
    // Compared byte for byte: the division goes out as the number 4, not as its name, and the keys
    // are in ascending order.
    const QByteArray expected = R"({"division_id":4,"login":"ref","password":"pw"})";
    QCOMPARE(posts[0].body, expected);

    // A division the server did not offer: nothing is sent, the token is gone.
    QSignalSpy logins(http.get(), &HttpManager::loginResult);
    // Division names are case-sensitive: "south" is not the "South" on offer. The schedule query
    // that follows would be sent if the token from login() were still held, so its absence shows
    // that the failed attempt dropped it.
    http->requestLogin(QStringLiteral("south"), QStringLiteral("ref"), QStringLiteral("pw"));
    http->querySchedule();
    QTest::qWait(300);
    QCOMPARE(logins.size(), 0);
    QCOMPARE(peer->requestsTo("/user/login").size(), 1);
    QCOMPARE(peer->requestsTo("/games/schedule").size(), 0);
}

// Covers which replies give a token and which are ignored. Where signalCount is 0 the status
// column is a filler. A missing status counts as 0, but status 0 without a usable token is turned
// into STATUS_NO_TOKEN.
void TestHttpManager::loginReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("signalCount");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("loggedIn");

    QTest::newRow("token") << kLoginOk << 1 << 0 << true;
    QTest::newRow("without status") << QByteArray(R"({"token":"t0"})") << 1 << 0 << true;
    QTest::newRow("refused") << QByteArray(R"({"status":7})") << 1 << 7 << false;
    QTest::newRow("status 0 without token") << QByteArray(R"({"status":0})") << 1
                                            << int(HttpManager::STATUS_NO_TOKEN) << false;
    QTest::newRow("status 0 empty token") << QByteArray(R"({"status":0,"token":""})") << 1
                                          << int(HttpManager::STATUS_NO_TOKEN) << false;
    // Pads the token so the whole reply has exactly the given size. The head is 21 bytes and the
    // closing quote and brace are 2, so 64 gives a token of 41 characters and 63 one of 40.
    const auto tokenReply = [](int size) {
        const QByteArray head = R"({"status":0,"token":")";
        return head + QByteArray(size - head.size() - 2, 'x') + "\"}";
    };
    // The size limit lies between these two rows: a reply must be shorter than 64 bytes. A longer
    // one is dropped even though its JSON is fine, and no signal tells the caller.
    QTest::newRow("64 bytes dropped") << tokenReply(64) << 0 << 0 << false;
    QTest::newRow("63 bytes accepted") << tokenReply(63) << 1 << 0 << true;
    QTest::newRow("too short") << QByteArray("{ }") << 0 << 0 << false;
    QTest::newRow("not JSON") << QByteArray("status=0&token=abc") << 0 << 0 << false;
}

// Checks the signal first, then whether a token was really kept, by asking for the schedule and
// counting what reaches the peer.
void TestHttpManager::loginReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, signalCount);
    QFETCH(int, status);
    QFETCH(bool, loggedIn);

    peer->route("/user/login", reply);
    QSignalSpy divisions(http.get(), &HttpManager::divisionsReply);
    http->queryDivisions();
    QVERIFY(divisions.wait(3000));
    QSignalSpy logins(http.get(), &HttpManager::loginResult);
    http->requestLogin(QStringLiteral("North"), QStringLiteral("ref"), QStringLiteral("pw"));
    QTRY_COMPARE(peer->requestsTo("/user/login").size(), 1);
    QTest::qWait(200);
    QCOMPARE(logins.size(), signalCount);
    if (signalCount)
        QCOMPARE(logins.first().first().toInt(), status);

    // Only a real token lets the console ask for its game.
    http->querySchedule();
    QTest::qWait(200);
    QCOMPARE(peer->requestsTo("/games/schedule").size(), loggedIn ? 1 : 0);
}

// No login here, so all three calls must stop inside the client. The peer's whole request list is
// checked, which also catches a request sent to an unexpected path.
void TestHttpManager::nothingButLoginWithoutToken()
{
    http->querySchedule();
    http->postHpReport(statusRecord(200));
    http->postResult(ResultReport{41, 11, 2, QStringLiteral("x")});
    QTest::qWait(300);
    QVERIFY(peer->requests.isEmpty());
}

void TestHttpManager::scheduleFillsTheGame()
{
    login();
    QSignalSpy replied(http.get(), &HttpManager::gameStatusReplied);
    http->querySchedule();
    QVERIFY(replied.wait(3000));
    const HttpTestPeer::Request request = peer->requestsTo("/games/schedule").first();
    QCOMPARE(request.method, QByteArray("GET"));
    // The token travels as a query parameter in this GET, whereas the reports carry it in their
    // JSON body.
    QCOMPARE(request.target, QByteArray("/games/schedule?token=tok-123"));

    const WebGame& game = http->currentGame();
    QCOMPARE(game.stage, QString("Final"));
    QCOMPARE(game.round, 2);
    QCOMPARE(game.gameId, 41);
    QCOMPARE(game.red.id, 11);
    QCOMPARE(game.red.name, QString("Red Lions"));
    QCOMPARE(game.red.draw, QString("A1"));
    QCOMPARE(game.blue.id, 12);
    QCOMPARE(game.blue.name, QString("Blue Sharks"));
    QCOMPARE(game.blue.draw, QString("B2"));
}

// After a good schedule, a refusal must clear the game's ids, stage and round but keep team names
// and draws. The token survives, so an HP report still goes out, now for game 0.
void TestHttpManager::refusedScheduleResetsTheGame()
{
    login();
    QSignalSpy replied(http.get(), &HttpManager::gameStatusReplied);
    http->querySchedule();
    QVERIFY(replied.wait(3000));

    // The refusal carries a stage and a game_id on purpose: if the client read them despite status
    // 3, the game would become 77 instead of 0.
    peer->route("/games/schedule", R"({"status":3,"stage":"Other","game_id":77})");
    // The HP report takes its path from the current game, so after the reset it goes to game 0.
    peer->route("/games/0/hpreport", R"({"status":0})");
    http->querySchedule();
    QTRY_COMPARE(peer->requestsTo("/games/schedule").size(), 2);
    // A refusal does not emit gameStatusReplied, so there is no signal to wait on. The state is
    // polled instead, and the count below stays at 1 from the first query.
    QTRY_COMPARE(http->currentGame().gameId, 0);
    QCOMPARE(replied.size(), 1);
    const WebGame& game = http->currentGame();
    QCOMPARE(game.stage, QString());
    QCOMPARE(game.round, 0);
    QCOMPARE(game.red.id, 0);
    QCOMPARE(game.blue.id, 0);
    QCOMPARE(game.red.name, QString("Red Lions")); // names and draws stay
    QCOMPARE(game.blue.draw, QString("B2"));

    http->postHpReport(statusRecord(100));
    QTRY_COMPARE(peer->requestsTo("/games/0/hpreport").size(), 1);
    const QJsonObject body = bodyOf(peer->requestsTo("/games/0/hpreport").first());
    QCOMPARE(body["red_team_data"].toObject()["team_id"].toInt(), 0);
}

void TestHttpManager::tokenIsPercentEncoded()
{
    // Set before login(), which then receives this token. It mixes characters that would break a
    // query string: a raw & would start a new parameter and a raw # would cut the rest off as a
    // fragment.
    peer->route("/user/login", R"({"status":0,"token":"a b&c=d/é+#"})");
    login();
    http->querySchedule();
    QTRY_COMPARE(peer->requestsTo("/games/schedule").size(), 1);
    QCOMPARE(peer->requestsTo("/games/schedule").first().target,
             QByteArray("/games/schedule?token=a%20b%26c%3Dd%2F%C3%A9%2B%23"));
}

// Above 305 the record is still in preparation and 306 is subtracted: 400 gives 94, and 306 gives
// 0. From 305 down, timeLeft is sent unchanged. The gameStatus column is handed to setGameStatus()
// and must come back as it is.
void TestHttpManager::hpReportBody_data()
{
    QTest::addColumn<quint32>("timeLeft");
    QTest::addColumn<int>("countdown");
    QTest::addColumn<int>("gameStatus");

    QTest::newRow("preparation 400") << 400u << 94 << int(GAME_STATUS_PREPARING);
    QTest::newRow("preparation run out 306") << 306u << 0 << int(GAME_STATUS_PREPARING);
    QTest::newRow("start countdown 305") << 305u << 305 << int(GAME_STATUS_FIGHTING);
    QTest::newRow("fight 120") << 120u << 120 << int(GAME_STATUS_FIGHTING);
    QTest::newRow("idle 0") << 0u << 0 << int(GAME_STATUS_READY);
}

// Needs both a login and a schedule, since the report combines the token, the game and team ids
// from kGame, and the HP values from statusRecord().
void TestHttpManager::hpReportBody()
{
    QFETCH(quint32, timeLeft);
    QFETCH(int, countdown);
    QFETCH(int, gameStatus);

    login();
    QSignalSpy replied(http.get(), &HttpManager::gameStatusReplied);
    http->querySchedule();
    QVERIFY(replied.wait(3000));
    http->setGameStatus(gameStatus);
    http->postHpReport(statusRecord(timeLeft));
    QTRY_COMPARE(peer->requestsTo("/games/41/hpreport").size(), 1);
    const HttpTestPeer::Request request = peer->requestsTo("/games/41/hpreport").first();
    QCOMPARE(request.method, QByteArray("POST"));

    const QJsonObject body = bodyOf(request);
    QCOMPARE(body.keys(), QStringList({"blue_team_data", "game_countdown", "game_status",
                                       "red_team_data", "token"}));
    QCOMPARE(body["token"].toString(), QString("tok-123"));
    QCOMPARE(body["game_countdown"].toInt(), countdown);
    QCOMPARE(body["game_status"].toInt(), gameStatus);

    const QJsonObject red = body["red_team_data"].toObject();
    QCOMPARE(red.keys(), QStringList({"role_1", "role_2", "role_3", "role_4", "role_5", "team_hp",
                                      "team_id"}));
    QCOMPARE(red["team_id"].toInt(), 11);
    QCOMPARE(red["team_hp"].toInt(), 1800);
    QCOMPARE(red["role_1"].toObject(), QJsonObject({{"hp", 1500}, {"type", 2}}));
    QCOMPARE(red["role_2"].toObject(), QJsonObject({{"hp", 0}, {"type", 3}}));
    // Slot 2 was never set in statusRecord(), so it goes out as a placeholder; the role key is
    // present even for an empty slot.
    QCOMPARE(red["role_3"].toObject(), QJsonObject({{"hp", -1}, {"type", 0}}));

    const QJsonObject blue = body["blue_team_data"].toObject();
    QCOMPARE(blue["team_id"].toInt(), 12);
    QCOMPARE(blue["team_hp"].toInt(), 0);
    QCOMPARE(blue["role_1"].toObject(), QJsonObject({{"hp", -1}, {"type", 0}}));
    // Slot 9 of the record: blue's five roles follow red's, so slots 5 to 9 become role_1 to
    // role_5.
    QCOMPARE(blue["role_5"].toObject(), QJsonObject({{"hp", 4095}, {"type", 1}}));

    // Members leave in ascending key order.
    const QByteArray start = R"({"blue_team_data":{"role_1":{"hp":-1,"type":0},)";
    QVERIFY(request.body.startsWith(start));
}

// Each report must end in one of three outcomes. A status in the JSON decides first, whatever the
// HTTP code: 500 with status 6 is "refused 6". Without one, 200 counts as reported, 502 to 504 and
// a dropped connection count as lost, and the other codes here are refusals that pass on the HTTP
// code, such as 404.
void TestHttpManager::resultReportBodyAndReplies_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("outcome"); // reported, refused <status> or lost

    // Kept as int because the data column is int; the test casts it back to Action.
    const int answer = HttpTestPeer::Reply::Answer;
    const int drop = HttpTestPeer::Reply::Drop;
    QTest::newRow("accepted") << answer << QByteArray(R"({"status":0})") << 200 << "reported";
    QTest::newRow("without status") << answer << QByteArray(R"({"ok":true})") << 200 << "reported";
    QTest::newRow("unparsable but delivered") << answer << QByteArray("not json at all") << 200 << "reported";
    QTest::newRow("refused") << answer << QByteArray(R"({"status":2})") << 200 << "refused 2";
    QTest::newRow("refused with HTTP error") << answer << QByteArray(R"({"status":6})") << 500 << "refused 6";
    QTest::newRow("HTTP error page") << answer << QByteArray("<h1>Internal error</h1>") << 500 << "refused 500";
    QTest::newRow("gateway, server behind it down") << answer << QByteArray("<h1>Bad Gateway</h1>") << 502
                                                    << "lost";
    QTest::newRow("gateway, server busy") << answer << QByteArray() << 503 << "lost";
    QTest::newRow("gateway time-out") << answer << QByteArray("<h1>Gateway Timeout</h1>") << 504 << "lost";
    QTest::newRow("gateway error, server's own status") << answer << QByteArray(R"({"status":4})") << 503
                                                        << "refused 4";
    QTest::newRow("HTTP error, JSON without status") << answer << QByteArray(R"({"error":"no such game"})")
                                                     << 404 << "refused 404";
    QTest::newRow("redirect not followed") << answer << QByteArray(R"({"moved":true})") << 302 << "refused 302";
    QTest::newRow("connection dropped") << drop << QByteArray() << 0 << "lost";
}

void TestHttpManager::resultReportBodyAndReplies()
{
    QFETCH(int, action);
    QFETCH(QByteArray, reply);
    QFETCH(int, code);
    QFETCH(QString, outcome);

    login();
    QSignalSpy replied(http.get(), &HttpManager::gameStatusReplied);
    http->querySchedule();
    QVERIFY(replied.wait(3000));

    const HttpTestPeer::Reply answerWith{HttpTestPeer::Reply::Action(action), code, reply};
    // Installed after login and schedule, which need the normal routes. From here on this one
    // answer serves each request, whatever its path.
    peer->setHandler([answerWith](const HttpTestPeer::Request&) { return answerWith; });
    QSignalSpy reported(http.get(), &HttpManager::resultReported);
    QSignalSpy refused(http.get(), &HttpManager::reportResultFailed);
    QSignalSpy lost(http.get(), &HttpManager::resultNotDelivered);
    // The comment text holds quotes and %1 to show that it arrives intact: the quotes are escaped
    // as JSON and %1 is not taken as a placeholder.
    QVERIFY(http->postResult(ResultReport{41, 12, REASON_BASE_DESTROYED, QStringLiteral("He said \"ok\"; %1")}));
    // The HTTP layer itself may resend once on a dropped keep-alive connection.
    QTRY_VERIFY(!peer->requestsTo("/games/41/report_result").isEmpty());
    const QByteArray expected =
        R"({"comment":"He said \"ok\"; %1","criterion":1,"token":"tok-123","winner_team_id":12})";
    // The game id is in the path and not in the body. Only the first request is compared, because
    // a resend may add a second.
    QCOMPARE(peer->requestsTo("/games/41/report_result").first().body, expected);
    // The sum is checked twice: once to see an outcome arrive, and again after a pause to catch a
    // second signal for the same report.
    QTRY_COMPARE(reported.size() + refused.size() + lost.size(), 1);
    QTest::qWait(300);
    QCOMPARE(reported.size() + refused.size() + lost.size(), 1);
    // The refused branch uses value(0), which gives a default on an empty spy. A missing refusal
    // then reads "refused 0" and fails the comparison instead of crashing.
    if (outcome == "reported")
        QCOMPARE(reported.size(), 1);
    else if (outcome == "lost")
        QCOMPARE(lost.size(), 1);
    else
        QCOMPARE("refused " + QString::number(refused.value(0).value(0).toInt()), outcome);
}

// A second report is not sent while the first awaits its answer: the HTTP
// layer would otherwise give the first up, although it may have arrived.
void TestHttpManager::oneResultReportAwaitsItsAnswerAtATime()
{
    login();
    peer->setHandler([](const HttpTestPeer::Request&) { return HttpTestPeer::hold(); });
    QVERIFY(http->postResult(ResultReport{41, 11, 2, QString()}));
    QTRY_COMPARE(peer->heldCount(), 1);
    // False comes back at once and nothing is queued: the caller has to offer this report again
    // later.
    QVERIFY(!http->postResult(ResultReport{43, 12, 2, QString()}));
    QSignalSpy reported(http.get(), &HttpManager::resultReported);
    QCOMPARE(peer->answerHeld(R"({"status":0})"), 1);
    QVERIFY(reported.wait(3000));
    // Subtracting the two login() requests leaves everything sent since. One means the report for
    // game 43 reached the peer under no path at all.
    QCOMPARE(peer->requests.size() - peer->requestsTo("/user/login").size()
                 - peer->requestsTo("/divisions").size(),
             1);
    // The answer to the first report has freed the slot, so the same report is now accepted. The
    // handler still holds requests, so only its arrival is checked.
    QVERIFY(http->postResult(ResultReport{43, 12, 2, QString()}));
    QTRY_COMPARE(peer->requestsTo("/games/43/report_result").size(), 1);
}

// Unlike result reports, a newer schedule query replaces the pending one. One signal must come out
// of the two queries, from the second.
void TestHttpManager::supersededReplyIsAbortedAndDropped()
{
    login();
    peer->setHandler([](const HttpTestPeer::Request&) { return HttpTestPeer::hold(); });
    QSignalSpy replied(http.get(), &HttpManager::gameStatusReplied);
    http->querySchedule();
    // Wait until the first query is at the peer. If the second were sent right away, the first
    // might be aborted before it was ever seen, and the count of 2 below would not be reached.
    QTRY_COMPARE(peer->requestsTo("/games/schedule").size(), 1);
    http->querySchedule();
    QTRY_COMPARE(peer->requestsTo("/games/schedule").size(), 2);
    // The first request's connection was given up: only the second is open.
    QTRY_COMPARE(peer->heldCount(), 1);
    QCOMPARE(peer->answerHeld(kGame), 1);
    QVERIFY(replied.wait(3000));
    // Leaves time for a late signal from the aborted query, which would make the count 2.
    QTest::qWait(200);
    QCOMPARE(replied.size(), 1);
    QCOMPARE(http->currentGame().gameId, 41);
}

void TestHttpManager::silentServerTimesOut()
{
    login();
    peer->setHandler([](const HttpTestPeer::Request&) { return HttpTestPeer::hold(); });
    QSignalSpy lost(http.get(), &HttpManager::resultNotDelivered);
    QElapsedTimer timer;
    timer.start();
    http->postResult(ResultReport{41, 11, -1, QString()});
    // The extra 3 seconds allow for a slow machine; the wait has to outlast the client's own
    // timeout.
    QVERIFY(lost.wait(HttpManager::TRANSFER_TIMEOUT_MS + 3000));
    // The lower bound shows that the report ended by timeout and not by an early failure. The 500
    // ms of slack allow for timers that fire slightly early. Qt reports a transfer timeout as
    // OperationCanceledError.
    QVERIFY(timer.elapsed() >= HttpManager::TRANSFER_TIMEOUT_MS - 500);
    QCOMPARE(lost.first().first().value<QNetworkReply::NetworkError>(), QNetworkReply::OperationCanceledError);
}

void TestHttpManager::unreachableServer()
{
    login();
    // Closed after the login, so the client still has a token and really tries to send. With
    // nothing listening on the port, the system refuses the connection at once, without waiting
    // for the timeout.
    peer->close();
    QSignalSpy divisions(http.get(), &HttpManager::divisionsReply);
    QSignalSpy lost(http.get(), &HttpManager::resultNotDelivered);
    http->queryDivisions();
    http->postResult(ResultReport{41, 11, 2, QString()});
    QVERIFY(lost.wait(3000));
    QCOMPARE(lost.first().first().value<QNetworkReply::NetworkError>(), QNetworkReply::ConnectionRefusedError);
    QCOMPARE(divisions.size(), 0);
    // login() had filled this map, so a failed query must not leave the old divisions behind.
    QVERIFY(http->divisions().isEmpty());
}

// Names and values are both encoded as UTF-8 percent escapes, with a space as %20 and not as a
// plus sign. The separating & goes before the second field, not in front of the first one in an
// empty body.
void TestHttpManager::formFieldsArePercentEncoded()
{
    QByteArray body;
    HttpManager::appendFormField(body, QStringLiteral("user name"), QStringLiteral("é&=x"));
    HttpManager::appendFormField(body, QStringLiteral("k"), QStringLiteral("v"));
    QCOMPARE(body, QByteArray("user%20name=%C3%A9%26%3Dx&k=v"));
}

// Runs on a QCoreApplication, so no display is needed, while sockets, timers and queued signals
// still have an event loop.
QTEST_GUILESS_MAIN(TestHttpManager)

void TestHttpManager::redirectIsNotFollowed()
{
    // The login carries the password; a redirect must not take it anywhere.
    peer->setHandler([](const HttpTestPeer::Request& request) {
        if (pathOf(request.target) == "/user/login") {
            // 307 tells a client to repeat the same method and body at the new address, so
            // following it would post the password again.
            HttpTestPeer::Reply reply = HttpTestPeer::answer({}, 307);
            reply.location = "http://127.0.0.1:3000/elsewhere";
            return reply;
        }
        // Everything else gets an answer too, so a followed redirect would show up in the peer's
        // list as a request to /elsewhere.
        return HttpTestPeer::answer(kDivisions);
    });
    QSignalSpy divisions(http.get(), &HttpManager::divisionsReply);
    http->queryDivisions();
    QVERIFY(divisions.wait(3000));
    http->requestLogin(QStringLiteral("North"), QStringLiteral("ref"), QStringLiteral("pw"));
    QTRY_COMPARE(peer->requestsTo("/user/login").size(), 1);
    // The redirect would be followed only after the first answer is read, so the check has to wait
    // a little before it can prove that nothing came.
    QTest::qWait(300);
    QVERIFY(peer->requestsTo("/elsewhere").isEmpty());
}

#include "tst_httpmanager.moc"
