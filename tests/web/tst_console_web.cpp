// The console's side of the web server and its settings, with the real
// window against the HTTP test peer on 127.0.0.1:3000: login and its saved
// settings, the report every second, the result report and its retries, the
// storage of a confirmed result, and the announcement board's buttons.
#include "announcementdlg.h"
#include "brakkoserver.h"
#include "confirmdlg.h"
#include "datamanager.h"
#include "dataprotection.h"
#include "httptestpeer.h"
#include "resultdelivery.h"
#include "userconfig.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QSqlQuery>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

// Hands out the window's own members, not copies: what a test writes through status() is what the
// window itself works with.
struct BrakkoServerTestAccess
{
    static HttpManager& http(BrakkoServer& w) { return w.httpManager; }
    static GameStatusRecord& status(BrakkoServer& w) { return w.gameStatusRecord; }
    static GameResult& result(BrakkoServer& w) { return w.gameResult; }
    static QTimer* autoSwitchTimer(BrakkoServer& w) { return w.autoSwitchTimer; }
    static QTimer* reportTimer(BrakkoServer& w) { return w.reportTimer; }
    static AnnouncementDlg* board(BrakkoServer& w) { return w.announcementDlg; }
    static ResultDelivery* delivery(BrakkoServer& w) { return w.resultDelivery; }
};
using Access = BrakkoServerTestAccess;

namespace {

// South is entry 1 of the list but has id 4; the two numbers differ so that a login sending the
// index instead of the id is noticed.
const QByteArray kDivisions =
    R"({"status":0,"divisions":[{"id":3,"name":"North"},{"id":4,"name":"South"}]})";
// The game id is part of the report paths routed in init(), and the team ids 11 and 12 are those
// of the UserInfo rows inserted in initTestCase().
const QByteArray kGame =
    R"({"status":0,"stage":"Final","round":2,"game_id":41,)"
    R"("red_team":{"id":11,"name":"Red Lions","draw":"A1"},)"
    R"("blue_team":{"id":12,"name":"Blue Sharks","draw":"B2"}})";
// Contains a character that percent-encoding changes, so the encoded form searched for in the
// settings file differs from the clear one.
const QString kPassword = QStringLiteral("Sup3r-S3cret!");

// QSettings cannot be copied; returning the temporary relies on C++17 building it directly in the
// caller. Objects made by separate calls share their content within the process, so a test sees a
// value as soon as the window has set it.
QSettings consoleSettings()
{
    return QSettings(QStringLiteral("Karvona"), QStringLiteral("BrakkoServer"));
}

// Closes the next modal dialog and keeps its text.
class ModalAnswerer : public QObject
{
public:
    explicit ModalAnswerer(QObject* parent) : QObject(parent)
    {
        // A modal box runs its own event loop, in which this timer still fires, so the box is
        // closed although the test is blocked behind it. The timer goes on afterwards: a later box
        // is accepted too and its text replaces the former one. Other kinds of modal widget are
        // left alone.
        connect(&poll, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                box->accept();
            }
        });
        poll.start(20);
    }
    QString text;

private:
    QTimer poll;
};

} // namespace

class TestConsoleWeb : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase() once, then the tests in the order declared here, with init() and
    // cleanup() around each data row. A slot ending in _data only supplies the rows of the test it
    // is named after.
    void initTestCase();
    void init();
    void cleanup();

    void loginSavesAccountWithProtectedPassword();
    void nextStartLogsInByItself();
    void rememberedDivisionMustMatchExactly();
    void emptyDivisionListKeepsQueryingText();
    void divisionsAskedAgainUntilTheFirstList_data();
    void divisionsAskedAgainUntilTheFirstList();
    void loginFieldChecks_data();
    void loginFieldChecks();
    void refusedLoginSavesNothing_data();
    void refusedLoginSavesNothing();
    void checkBoxesAreSaved();
    void reportEverySecondAndGameLabels();
    void refusedResultSentFiveTimesMoreThenShownRefused_data();
    void refusedResultSentFiveTimesMoreThenShownRefused();
    void acceptedResultIsNotRepeated();
    void repeatsSendTheConfirmedReport();
    void unstorableResultIsKeptAndStoredLater();
    void titleShowsTheLocalAddresses();
    void webTextsAreShownAsPlainText();
    void webServerNotSetOrNotReachable_data();
    void webServerNotSetOrNotReachable();
    void announcementButtons();
    void rowButtonsSelectAGameAndSetRoundOne();

private:
    void makeWindow();
    void loginThroughForm();
    QStringList logLines() const;
    template <typename T>
    T* child(const char* name) const
    {
        // A missing widget, or one of another type, ends the whole run with its name instead of
        // handing the callers a null pointer. The window has to exist already.
        T* widget = window->findChild<T*>(name);
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }

    QTemporaryDir configDir;
    QTemporaryDir workDir;
    // Made once and shared by all the tests, so rows written to the database outlive a test, while
    // the peer and the window are replaced each time. Being declared before them, it is also
    // destroyed after them.
    std::unique_ptr<DataManager> dataManager;
    std::unique_ptr<HttpTestPeer> peer;
    std::unique_ptr<BrakkoServer> window;
};

void TestConsoleWeb::initTestCase()
{
    QVERIFY(configDir.isValid());
    QVERIFY(workDir.isValid());
    // Must come before the first consoleSettings(), because init() clears those settings before
    // each test.
    isolateUserConfig(configDir.path());
    // Relative file names now resolve inside the temporary directory, which is removed at the end.
    QVERIFY(QDir::setCurrent(workDir.path()));
    // The window uses this DataManager instead of making its own.
    dataManager = std::make_unique<DataManager>();
    dataManager->openDatabase(QStringLiteral("db"));
    // A query made without a database uses Qt's default connection, so the database has to be open
    // by now.
    QSqlQuery query;
    QVERIFY(query.exec("insert into UserInfo values (11, 'Red Lions', '', '', '', '', '', '', '', '', 0, 0);"));
    QVERIFY(query.exec("insert into UserInfo values (12, 'Blue Sharks', '', '', '', '', '', '', '', '', 0, 0);"));
    // Two games between the same teams, so that the row buttons have a second row that must stay
    // untouched.
    QVERIFY(query.exec("insert into Schedule values (1, 11, 12, '09:00', 0, 1, 2, '');"));
    QVERIFY(query.exec("insert into Schedule values (2, 12, 11, '10:00', 0, 1, 2, '');"));
}

void TestConsoleWeb::init()
{
    {
        // The block ends the QSettings object before the window is made; its destructor writes out
        // pending changes.
        QSettings settings = consoleSettings();
        settings.clear();
        settings.setValue(QStringLiteral("WebServerHost"), QStringLiteral("127.0.0.1"));
        // No result waits from an earlier test.
        QFile::remove(QFileInfo(settings.fileName()).absolutePath() + "/BrakkoServer-results.json");
    }
    // The peer listens before a test makes its window, since the console asks for the divisions as
    // soon as it starts. The port is fixed, so the former peer must be gone by now; cleanup() sees
    // to that.
    peer = std::make_unique<HttpTestPeer>();
    QVERIFY(peer->listen(3000));
    peer->route("/divisions", kDivisions);
    peer->route("/user/login", R"({"status":0,"token":"tok-1"})");
    peer->route("/games/schedule", kGame);
    // Only game 41 has report paths here: a report for game 42 would get the default handler's
    // 404.
    peer->route("/games/41/hpreport", R"({"status":0})");
    peer->route("/games/41/report_result", R"({"status":0})");
}

// Runs after a failed test too. The window goes first, so it never sees its web server vanish, and
// then the peer frees the port for the next init().
void TestConsoleWeb::cleanup()
{
    window.reset();
    peer.reset();
}

void TestConsoleWeb::makeWindow()
{
    // The new window is built before the assignment deletes an old one. A test that restarts the
    // console therefore resets window first, or two consoles would run side by side for a moment.
    window = std::make_unique<BrakkoServer>();
    window->show();
    // QVERIFY in a helper leaves only the helper: the failure is recorded, but the calling test
    // goes on.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestConsoleWeb::loginThroughForm()
{
    makeWindow();
    // The window starts with an empty list, so a count of 2 means the answer to /divisions has
    // been taken in. Selecting an entry before that would have no effect.
    QTRY_COMPARE(child<QComboBox>("cb_divisions")->count(), 2);
    QCOMPARE(child<QLabel>("label_login_result")->text(), QString("Please login ..."));
    child<QComboBox>("cb_divisions")->setCurrentIndex(1);
    child<QLineEdit>("lineEdit_user")->setText("referee");
    child<QLineEdit>("lineEdit_pwd")->setText(kPassword);
    // Return in the password field has to log in just as the button does; loginFieldChecks() and
    // refusedLoginSavesNothing() use the button.
    QTest::keyClick(child<QLineEdit>("lineEdit_pwd"), Qt::Key_Return);
    QTRY_COMPARE(child<QLabel>("label_login_result")->text(), QString("Login OK"));
}

// Returns a snapshot, so a check that waits for a line calls this again on each try. Without the
// list widget the result is empty, where child() would end the run.
QStringList TestConsoleWeb::logLines() const
{
    QStringList lines;
    const QListWidget* list = window->findChild<QListWidget*>("listWidget");
    for (int i = 0; list && i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

void TestConsoleWeb::loginSavesAccountWithProtectedPassword()
{
    loginThroughForm();
    // The login label has turned to OK, so at least one login request is recorded and first() is
    // valid.
    const HttpTestPeer::Request login = peer->requestsTo("/user/login").first();
    const QJsonObject body = QJsonDocument::fromJson(login.body).object();
    // The id from the division list, not the index 1 chosen in the form.
    QCOMPARE(body["division_id"].toInt(), 4);
    QCOMPARE(body["login"].toString(), QString("referee"));
    QCOMPARE(body["password"].toString(), kPassword);
    QVERIFY(!child<QLabel>("label_login_result_icon")->pixmap().isNull());

    QSettings settings = consoleSettings();
    QCOMPARE(settings.value("UserName").toString(), QString("referee"));
    QCOMPARE(settings.value("Division").toString(), QString("South"));
    QByteArray opened;
    // The stored text must open again to the same password, or the console could not log in by
    // itself at its next start.
    QVERIFY(DataProtection::unprotect(settings.value("Password").toString(), opened));
    QCOMPARE(QString::fromUtf8(opened), kPassword);

    // Nowhere in the settings file in clear text, nor merely encoded.
    settings.sync();
    QFile file(settings.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // Shows that the file read here really holds the saved account; without this, the three checks
    // below would also pass on an empty or wrong file.
    QVERIFY(stored.contains("referee"));
    QVERIFY(!stored.contains(kPassword.toUtf8()));
    QVERIFY(!stored.contains(kPassword.toUtf8().toBase64()));
    QVERIFY(!stored.contains(QUrl::toPercentEncoding(kPassword)));
}

void TestConsoleWeb::nextStartLogsInByItself()
{
    loginThroughForm();
    window.reset();
    // Forgets the first console's requests, so the count at the end belongs to the second start
    // alone.
    peer->requests.clear();

    makeWindow();
    // Compared without waiting: the account fields are filled while the window is built, before
    // any answer from the web server.
    QCOMPARE(child<QLineEdit>("lineEdit_user")->text(), QString("referee"));
    QCOMPARE(child<QLineEdit>("lineEdit_pwd")->text(), kPassword);
    QTRY_COMPARE(child<QLabel>("label_login_result")->text(), QString("Login OK"));
    QCOMPARE(child<QComboBox>("cb_divisions")->currentText(), QString("South"));
    // Exactly one login: filling the list and selecting the remembered division must not each send
    // one.
    QCOMPARE(peer->requestsTo("/user/login").size(), 1);
}

void TestConsoleWeb::rememberedDivisionMustMatchExactly()
{
    {
        QSettings settings = consoleSettings();
        // Differs from the offered name only in its first letter's case. User and password are
        // complete, so nothing but the division can hold the login back.
        settings.setValue("Division", "south");
        settings.setValue("UserName", "referee");
        settings.setValue("Password", DataProtection::protect(kPassword.toUtf8()));
    }
    makeWindow();
    QTRY_COMPARE(child<QComboBox>("cb_divisions")->count(), 2);
    // A request that must not come can only be given time to come; 300 ms is ample on loopback.
    QTest::qWait(300);
    QCOMPARE(peer->requestsTo("/user/login").size(), 0);
    QCOMPARE(child<QLabel>("label_login_result")->text(), QString("Please login ..."));
}

void TestConsoleWeb::emptyDivisionListKeepsQueryingText()
{
    peer->route("/divisions", R"({"status":0,"divisions":[]})");
    makeWindow();
    QTRY_COMPARE(peer->requestsTo("/divisions").size(), 1);
    // The peer records a request before it answers it, so the count above does not yet mean that
    // the console has handled the empty list.
    QTest::qWait(300);
    QCOMPARE(child<QComboBox>("cb_divisions")->count(), 0);
    // An empty list offers nothing to log in with, so the text must not move on to the login
    // prompt.
    QCOMPARE(child<QLabel>("label_login_result")->text(), QString("Querying divisions ..."));
}

void TestConsoleWeb::divisionsAskedAgainUntilTheFirstList_data()
{
    QTest::addColumn<bool>("listening");  // answering with an empty list, else not listening
    QTest::addColumn<QString>("waiting");
    // A refused connection and an empty list are different cases to the console: the first is
    // shown and logged as a failure, the second just goes on querying.
    QTest::newRow("server down at start") << false << "Web server not reachable, retrying ...";
    QTest::newRow("no division yet") << true << "Querying divisions ...";
}

// With the web server down (or offering nothing) at start, the console asks
// again, spaced, shows that it waits, and logs in by itself once the first
// list comes.
void TestConsoleWeb::divisionsAskedAgainUntilTheFirstList()
{
    QFETCH(bool, listening);
    QFETCH(QString, waiting);
    {
        QSettings settings = consoleSettings();
        settings.setValue("UserName", "referee");
        // A full account is saved, so once the list arrives the login needs no input.
        settings.setValue("Password", DataProtection::protect(kPassword.toUtf8()));
        settings.setValue("Division", "South");
    }
    if (listening)
        peer->route("/divisions", R"({"status":0,"divisions":[]})");
    else
        peer->close();
    makeWindow();
    QTRY_COMPARE(child<QLabel>("label_login_result")->text(), waiting);
    // Long enough for repeated questions, so the text is also checked after retries and not just
    // after the first one.
    QTest::qWait(2500);
    QCOMPARE(child<QLabel>("label_login_result")->text(), waiting);
    // Retries go on, but the failure is logged a single time; an empty list is an answer and logs
    // nothing.
    QCOMPARE(logLines().filter("did not answer").size(), listening ? 0 : 1);

    // A closed peer records nothing, so asked is 0 in that row. While listening it counts the
    // questions up to here, which must be at least 2.
    const qsizetype asked = peer->requestsTo("/divisions").size();
    peer->route("/divisions", kDivisions);
    // Only the closed peer has to listen again; listen() fails on a server that is already
    // listening.
    QVERIFY(listening || peer->listen(3000));
    // The questions are spaced, so the next one may be some seconds away; the default of 5 s could
    // be too short.
    QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>("cb_divisions")->count(), 2, 20000);
    QTRY_COMPARE(child<QLabel>("label_login_result")->text(), QString("Login OK"));
    QCOMPARE(child<QComboBox>("cb_divisions")->currentText(), QString("South"));
    QCOMPARE(logLines().filter("did not answer").size(), listening ? 0 : 1);
    // Asked no more once a list came.
    const qsizetype answered = peer->requestsTo("/divisions").size();
    QVERIFY(answered > asked);
    if (listening)
        QVERIFY(asked >= 2);
    // As long as the wait above, in which a console without a list asked more than once, so a
    // timer left running would show.
    QTest::qWait(2500);
    QCOMPARE(peer->requestsTo("/divisions").size(), answered);
}

void TestConsoleWeb::loginFieldChecks_data()
{
    QTest::addColumn<int>("division");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("focus");
    // Index -1 deselects the entry, as the combo box would otherwise keep its first one. Each row
    // leaves a single field wrong, so the message and the focus can be traced to that field.
    QTest::newRow("no division") << -1 << "referee" << "pw" << "Error:Please select a division"
                                 << "cb_divisions";
    QTest::newRow("no user") << 0 << "" << "pw" << "Error:Please input username" << "lineEdit_user";
    QTest::newRow("no password") << 0 << "referee" << "" << "Error:Please input password"
                                 << "lineEdit_pwd";
}

void TestConsoleWeb::loginFieldChecks()
{
    QFETCH(int, division);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, error);
    QFETCH(QString, focus);

    makeWindow();
    QTRY_COMPARE(child<QComboBox>("cb_divisions")->count(), 2);
    child<QComboBox>("cb_divisions")->setCurrentIndex(division);
    child<QLineEdit>("lineEdit_user")->setText(user);
    child<QLineEdit>("lineEdit_pwd")->setText(password);
    // focusWidget() is null while no window of the application is active, so the focus check needs
    // this.
    window->activateWindow();
    QTest::mouseClick(child<QPushButton>("btn_login"), Qt::LeftButton);
    QCOMPARE(child<QLabel>("label_login_result")->text(), error);
    QVERIFY(!child<QLabel>("label_login_result_icon")->pixmap().isNull());
    // The window may become active only later: a null focus widget counts as an empty name and is
    // tried again.
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
    // The error must come from the form itself, so no request may reach the peer even after a
    // pause.
    QTest::qWait(200);
    QCOMPARE(peer->requestsTo("/user/login").size(), 0);
}

void TestConsoleWeb::refusedLoginSavesNothing_data()
{
    // The enum is carried as an int and cast back in the handler.
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    // The HTTP code is 200, so the 7 shown can come only from the status in the body.
    QTest::newRow("status of the server") << int(HttpTestPeer::Reply::Answer) << 200
                                          << QByteArray(R"({"status":7})") << "Error:7";
    // The body of an HTTP error is not the server's answer, whatever it says.
    QTest::newRow("HTTP error") << int(HttpTestPeer::Reply::Answer) << 500
                                << QByteArray(R"({"status":0,"token":"tok-1"})") << "Error:500";
    QTest::newRow("no answer") << int(HttpTestPeer::Reply::Drop) << 0 << QByteArray()
                               << "Web server not reachable";
}

void TestConsoleWeb::refusedLoginSavesNothing()
{
    QFETCH(int, action);
    QFETCH(int, code);
    QFETCH(QByteArray, body);
    // Replaces the routes from init() altogether, so the divisions have to be answered here as
    // well; without them no login could be tried.
    peer->setHandler([&](const HttpTestPeer::Request& request) {
        if (request.target.startsWith("/user/login"))
            return HttpTestPeer::Reply{HttpTestPeer::Reply::Action(action), code, body, {}};
        return request.target.startsWith("/divisions") ? HttpTestPeer::answer(kDivisions)
                                                       : HttpTestPeer::answer(R"({"status":0})");
    });
    makeWindow();
    QTRY_COMPARE(child<QComboBox>("cb_divisions")->count(), 2);
    // No division is chosen here: a combo box selects its first entry when it is filled, and that
    // is enough for the login to be sent.
    child<QLineEdit>("lineEdit_user")->setText("referee");
    child<QLineEdit>("lineEdit_pwd")->setText(kPassword);
    QTest::mouseClick(child<QPushButton>("btn_login"), Qt::LeftButton);
    QFETCH(QString, shown);
    QTRY_COMPARE(child<QLabel>("label_login_result")->text(), shown);
    // init() emptied the settings, so any of these keys would have been written by the refused
    // login.
    QSettings settings = consoleSettings();
    QVERIFY(!settings.contains("UserName"));
    QVERIFY(!settings.contains("Password"));
    QVERIFY(!settings.contains("Division"));
}

void TestConsoleWeb::checkBoxesAreSaved()
{
    makeWindow();
    QTimer* timer = Access::autoSwitchTimer(*window);
    QVERIFY(!timer->isActive());
    // Aims at the box itself. A click in the middle of a check box wider than its text can miss
    // the part that reacts.
    QTest::mouseClick(child<QCheckBox>("cb_auto_switch"), Qt::LeftButton, {}, QPoint(5, 8));
    // The setting holds seconds while the timer takes milliseconds, hence 15 here and 15000 below.
    // Switched off, it is stored as 0.
    QCOMPARE(consoleSettings().value("AutoSwitch").toInt(), 15);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 15000);
    QTest::mouseClick(child<QCheckBox>("cb_minimap_visible"), Qt::LeftButton, {}, QPoint(5, 8));
    QCOMPARE(consoleSettings().value("IsMinimapVisible").toBool(), true);

    // The next start restores both.
    window.reset();
    makeWindow();
    QVERIFY(child<QCheckBox>("cb_auto_switch")->isChecked());
    QVERIFY(child<QCheckBox>("cb_minimap_visible")->isChecked());
    // The earlier pointer belonged to the window just deleted, so the timer is fetched again.
    timer = Access::autoSwitchTimer(*window);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 15000);

    QTest::mouseClick(child<QCheckBox>("cb_auto_switch"), Qt::LeftButton, {}, QPoint(5, 8));
    QCOMPARE(consoleSettings().value("AutoSwitch").toInt(), 0);
    QVERIFY(!timer->isActive());
}

void TestConsoleWeb::reportEverySecondAndGameLabels()
{
    loginThroughForm();
    QCOMPARE(Access::reportTimer(*window)->interval(), 1000);
    // Only this label is waited for. The others are compared at once, so they must be filled from
    // the same answer to /games/schedule.
    QTRY_COMPARE(child<QLabel>("label_r_name")->text(), QString("Red Lions"));
    QCOMPARE(child<QLabel>("label_stage")->text(), QString("Final"));
    QCOMPARE(child<QLabel>("label_round")->text(), QString("2"));
    QCOMPARE(child<QLabel>("label_r_draw")->text(), QString("A1"));
    QCOMPARE(child<QLabel>("label_b_draw")->text(), QString("B2"));
    QCOMPARE(child<QLabel>("label_b_name")->text(), QString("Blue Sharks"));

    // Written straight into the window's record; the next reports have to carry these values
    // without a game being played.
    Access::status(*window).timeLeft = 250;
    Access::status(*window).redBaseHp = 1234;
    Access::http(*window).setGameStatus(GAME_STATUS_FIGHTING);
    // Reports sent since the login are left out of the count, as they may carry the values from
    // before.
    const int before = peer->requestsTo("/games/41/hpreport").size();
    QElapsedTimer elapsed;
    elapsed.start();
    QTRY_VERIFY_WITH_TIMEOUT(peer->requestsTo("/games/41/hpreport").size() >= before + 3, 5000);
    // The first of three reports may come at once, but the other two need a full interval each.
    // Coming at 10, 1010 and 2010 ms they take about 2000 ms; the limit of 1500 leaves room for
    // timer jitter.
    QVERIFY(elapsed.elapsed() >= 1500); // one a second, not faster
    // The last report, since an earlier one may have left before the values were set.
    const QJsonObject body = QJsonDocument::fromJson(peer->requestsTo("/games/41/hpreport").last().body).object();
    QCOMPARE(body["game_countdown"].toInt(), 250);
    QCOMPARE(body["game_status"].toInt(), 2);
    QCOMPARE(body["red_team_data"].toObject()["team_hp"].toInt(), 1234);
    QCOMPARE(body["red_team_data"].toObject()["team_id"].toInt(), 11);
    QCOMPARE(child<QLabel>("label_status")->text(), QString("Fighting"));
}

namespace {
// A result as the referee would have confirmed it. Only the winner and the comment vary: the text
// stays the same whichever team wins, and unstorableResultIsKeptAndStoredLater() compares it
// letter by letter, so its spelling must not change here alone.
GameResult confirmedResult(int winnerTeamId, const QString& comment)
{
    GameResult result;
    result.round = 1;
    result.redTeamId = 11;
    result.blueTeamId = 12;
    result.winnerTeamId = winnerTeamId;
    result.result = QStringLiteral("Blue team win,Base Destoryed");
    result.startTime = QStringLiteral("14:00:05");
    result.redBaseHp = 300;
    result.blueBaseHp = 1500;
    result.comment = comment;
    return result;
}
} // namespace

void TestConsoleWeb::refusedResultSentFiveTimesMoreThenShownRefused_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("status");
    QTest::newRow("refused by the server") << QByteArray(R"({"status":2})") << 200 << 2;
    // The body is no JSON, so there is no status to read from it and the HTTP code is shown in its
    // place.
    QTest::newRow("refused over HTTP") << QByteArray("<h1>Forbidden</h1>") << 403 << 403;
}

void TestConsoleWeb::refusedResultSentFiveTimesMoreThenShownRefused()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, code);
    QFETCH(int, status);
    loginThroughForm();
    // "Login OK" can appear before the schedule has been answered, so the game is waited for
    // separately.
    QTRY_COMPARE(Access::http(*window).currentGame().gameId, 41);
    // Requests other than the result report are held, so they neither succeed nor fail while the
    // repeats run.
    peer->setHandler([reply, code](const HttpTestPeer::Request& request) {
        return pathOf(request.target) == "/games/41/report_result" ? HttpTestPeer::answer(reply, code)
                                                                    : HttpTestPeer::hold();
    });

    // The quotation marks in the comment must arrive unchanged, which shows that the JSON is
    // escaped properly.
    Access::delivery(*window)->deliver(confirmedResult(12, QStringLiteral("close \"game\"")), 41,
                                       REASON_BASE_DESTROYED);
    const QString refused = QString("Result of game 41: refused (status %1)").arg(status);
    // One line comes with the first refusal and one when the repeats are used up; both contain
    // this text. The next check tells them apart by the ending that only the first has.
    QTRY_COMPARE(logLines().filter(refused).size(), 2);
    QVERIFY(logLines().filter(refused + ", sent again up to 5 times.").size() == 1);
    // The first report and five repeats make 6. The count is taken again after a pause, to catch a
    // seventh.
    QCOMPARE(peer->requestsTo("/games/41/report_result").size(), 6);
    QTest::qWait(500);
    QCOMPARE(peer->requestsTo("/games/41/report_result").size(), 6);
    for (const HttpTestPeer::Request& post : peer->requestsTo("/games/41/report_result")) {
        const QJsonObject body = QJsonDocument::fromJson(post.body).object();
        QCOMPARE(body["winner_team_id"].toInt(), 12);
        // REASON_BASE_DESTROYED goes out as criterion 1, the same in the repeats as in the first
        // report.
        QCOMPARE(body["criterion"].toInt(), 1);
        QCOMPARE(body["comment"].toString(), QString("close \"game\""));
    }
    // Refused for good, it waits no more.
    QCOMPARE(Access::delivery(*window)->waitingCount(), 0);
    QCOMPARE(child<QLabel>("label_results_waiting")->text(), QString());
}

void TestConsoleWeb::acceptedResultIsNotRepeated()
{
    loginThroughForm();
    QTRY_COMPARE(Access::http(*window).currentGame().gameId, 41);
    // The criterion -1 has to reach the server as it is, not be dropped or turned into 0.
    Access::delivery(*window)->deliver(confirmedResult(11, "accepted"), 41, -1);
    QTRY_COMPARE(peer->requestsTo("/games/41/report_result").size(), 1);
    QTRY_COMPARE(logLines().filter("Result of game 41: reported").size(), 1);
    // Gives a wrong repeat the time to arrive before the count is taken again.
    QTest::qWait(500);
    QCOMPARE(peer->requestsTo("/games/41/report_result").size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(peer->requestsTo("/games/41/report_result").first().body).object();
    QCOMPARE(body["criterion"].toInt(), -1);
    QVERIFY(logLines().filter("refused").isEmpty());
}

// While a refused report waits for its repeat, the schedule moves on to the
// next game: the repeat still reports the confirmed result of the game it
// belongs to.
void TestConsoleWeb::repeatsSendTheConfirmedReport()
{
    loginThroughForm();
    QTRY_COMPARE(Access::http(*window).currentGame().gameId, 41);
    // A copy of its own: replace() detaches it, so kGame still names game 41 for the other tests.
    QByteArray nextGame = kGame;
    nextGame.replace("\"game_id\":41", "\"game_id\":42");
    peer->setHandler([nextGame](const HttpTestPeer::Request& request) {
        const QByteArray path = pathOf(request.target);
        if (path == "/games/schedule")
            return HttpTestPeer::answer(nextGame);
        // The refusal is held back for 1500 ms, so the schedule has moved on to game 42 by the
        // time the console decides to repeat the report.
        if (path.endsWith("/report_result"))
            return HttpTestPeer::answerAfter(1500, R"({"status":2})");
        return HttpTestPeer::answer(R"({"status":0})");
    });
    Access::delivery(*window)->deliver(confirmedResult(12, "repeated"), 41, REASON_BASE_DESTROYED);
    // If this came only after the second report, the test would show nothing about a change of
    // game.
    QTRY_COMPARE(Access::http(*window).currentGame().gameId, 42);
    // The second report needs the delayed refusal and then the pause before the repeat, hence more
    // than the default wait.
    QTRY_COMPARE_WITH_TIMEOUT(peer->requestsTo("/games/41/report_result").size(), 2, 8000);
    // A repeat built from the current game instead of the confirmed one would turn up here.
    QVERIFY(peer->requestsTo("/games/42/report_result").isEmpty());
    for (const HttpTestPeer::Request& post : peer->requestsTo("/games/41/report_result")) {
        const QJsonObject body = QJsonDocument::fromJson(post.body).object();
        QCOMPARE(body["winner_team_id"].toInt(), 12);
        QCOMPARE(body["criterion"].toInt(), 1);
    }
}

// A result the database refuses is kept, shown as waiting, told once in a
// box and the log, and stored as soon as the database takes it again.
void TestConsoleWeb::unstorableResultIsKeptAndStoredLater()
{
    makeWindow();
    // Has to be there before the first deliver(), as the box it answers is modal. It is a child of
    // the window and is deleted with it.
    auto* answerer = new ModalAnswerer(window.get());
    QSqlQuery query;
    // Makes every insert into Scores fail with the text 'full', while the database stays open and
    // readable.
    QVERIFY(query.exec("create trigger refuse before insert on Scores begin select raise(abort, 'full'); end;"));
    // Game 0, and no login: the results wait for the database alone, so the waiting label can
    // empty as soon as both are stored.
    Access::delivery(*window)->deliver(confirmedResult(12, "kept"), 0, REASON_BASE_DESTROYED);
    Access::delivery(*window)->deliver(confirmedResult(11, "kept too"), 0, REASON_BASE_DESTROYED);
    // The text between this start and the end checked below names the database and is not
    // compared.
    QTRY_VERIFY(answerer->text.startsWith("Result not stored yet: Blue team win,Base Destoryed (started "
                                          "14:00:05, game 0). The match database "));
    // "full" comes from the trigger and the words after it from Qt's SQLite driver; QSqlError
    // joins the two.
    QVERIFY2(answerer->text.endsWith(" cannot be used (full Unable to fetch row): the result is kept and stored "
                                     "once it can be used."),
             qPrintable(answerer->text));
    // Two results failed, but the second adds no line of its own.
    QCOMPARE(logLines().filter("Result not stored yet").size(), 1);
    QCOMPARE(child<QLabel>("label_results_waiting")->text(), QString("2 results waiting"));
    QVERIFY(child<QLabel>("label_results_waiting")->toolTip().contains("game 0): waits to be stored"));

    // Taken again: both are stored, in the order they were confirmed.
    QVERIFY(query.exec("drop trigger refuse;"));
    // Nothing is delivered again here: the console has to retry by itself, so the wait covers its
    // pause between tries.
    QTRY_COMPARE_WITH_TIMEOUT(logLines().filter("Result stored").size(), 2, 10000);
    // The pattern matches both comments, and ordering by No gives the order in which the rows were
    // inserted.
    QVERIFY(query.exec("select Remarks from Scores where Remarks like 'kept%' order by No;"));
    QStringList stored;
    while (query.next())
        stored << query.value(0).toString();
    QCOMPARE(stored, (QStringList{"kept", "kept too"}));
    QCOMPARE(child<QLabel>("label_results_waiting")->text(), QString());
    // The database is shared with the tests that follow, so the rows are taken out again.
    QVERIFY(query.exec("delete from Scores where Remarks like 'kept%';"));
}

// The test's namespace has only loopback: it gets a few addresses of each
// kind on it, in the order the system then lists them.
void TestConsoleWeb::titleShowsTheLocalAddresses()
{
    // Two ordinary addresses, with a link-local one and a second loopback one that must not show
    // up in the title.
    const QStringList added = {"10.20.30.40/24", "169.254.3.4/16", "127.0.0.2/8", "192.168.7.8/24"};
    // True when the command ran and returned 0. Changing the loopback device needs the right to do
    // so, or the test fails at the first address.
    const auto ip = [](const QStringList& arguments) { return QProcess::execute("ip", arguments) == 0; };
    for (const QString& address : added)
        QVERIFY(ip({"addr", "add", address, "dev", "lo"}));
    // A system may have IPv6 switched off, so failing here is accepted; the result only decides
    // whether there is an address to remove.
    const bool ipv6 = ip({"-6", "addr", "add", "fd00::5/64", "dev", "lo"});
    makeWindow();
    // The title is copied and the addresses are removed before the comparison, because a failing
    // QCOMPARE leaves the function and they would stay on the device for later tests.
    const QString title = window->windowTitle();
    for (const QString& address : added)
        ip({"addr", "del", address, "dev", "lo"});
    if (ipv6)
        ip({"-6", "addr", "del", "fd00::5/64", "dev", "lo"});

    // Just the two ordinary IPv4 addresses, in the order the system lists them.
    QCOMPARE(title, QString("Karvona Server - [10.20.30.40] - [192.168.7.8]"));
}

void TestConsoleWeb::webTextsAreShownAsPlainText()
{
    // Replaces the route from init() before the window exists, so the first schedule answer
    // already carries the markup.
    peer->route("/games/schedule",
                R"({"status":0,"stage":"<i>Final</i>","round":2,"game_id":41,)"
                R"("red_team":{"id":11,"name":"<b>Red</b> Lions","draw":"<u>A1</u>"},)"
                R"("blue_team":{"id":12,"name":"<img src=x>Sharks","draw":"B2"}})");
    loginThroughForm();
    QTRY_COMPARE(child<QLabel>("label_r_name")->text(), QString("<b>Red</b> Lions"));
    // The format is what counts: text() returns the tags unchanged even from a label that would
    // render them as rich text.
    for (const char* name : {"label_stage", "label_r_draw", "label_b_draw", "label_r_name", "label_b_name"})
        QVERIFY2(child<QLabel>(name)->textFormat() == Qt::PlainText, name);
    QCOMPARE(child<QLabel>("label_stage")->text(), QString("<i>Final</i>"));
    QCOMPARE(child<QLabel>("label_b_name")->text(), QString("<img src=x>Sharks"));
    // The team names in the result's confirmation too.
    auto* confirm = window->findChild<ConfirmDlg*>();
    // The confirmation dialog already exists when no result has been confirmed yet, so its labels
    // can be checked here.
    QVERIFY(confirm);
    for (const char* name : {"label_red_name", "label_blue_name"})
        QVERIFY2(confirm->findChild<QLabel*>(name)->textFormat() == Qt::PlainText, name);
}

void TestConsoleWeb::webServerNotSetOrNotReachable_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("divisionsCode");  // 0: nobody listens
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("logged");

    // The peer would answer this row with a full list, so both the message and the empty combo box
    // must come from the missing setting.
    QTest::newRow("not set") << QString() << 200 << "Web server not set"
                             << "The web server is not set: write WebServerHost=<its address> under [General] in ";
    // The expected log text stops where the settings file's path begins, as that differs from run
    // to run; the path is checked separately.
    QTest::newRow("nobody listens") << "127.0.0.1" << 0 << "Web server not reachable, retrying ..."
                                    << "The web server at 127.0.0.1 did not answer: check that it runs and "
                                       "that WebServerHost in ";
    QTest::newRow("server error") << "127.0.0.1" << 500 << "Web server not reachable, retrying ..."
                                  << "The web server at 127.0.0.1 did not answer";
}

void TestConsoleWeb::webServerNotSetOrNotReachable()
{
    QFETCH(QString, host);
    QFETCH(int, divisionsCode);
    QFETCH(QString, shown);
    QFETCH(QString, logged);
    // init() has set the host, so the row without one has to remove it before the window reads the
    // settings.
    if (host.isEmpty())
        consoleSettings().remove("WebServerHost");
    if (divisionsCode == 0)
        peer->close();
    else
        peer->setHandler([divisionsCode](const HttpTestPeer::Request&) {
            // The body is a valid division list even with code 500, so the console has to judge by
            // the code; otherwise the combo box would fill.
            return HttpTestPeer::answer(kDivisions, divisionsCode);
        });
    makeWindow();

    QTRY_COMPARE(child<QLabel>("label_login_result")->text(), shown);
    QVERIFY(!child<QLabel>("label_login_result_icon")->pixmap().isNull());
    // The log window says how to set it, naming the settings file.
    QTRY_VERIFY(logLines().join('\n').contains(logged));
    QVERIFY(logLines().join('\n').contains(consoleSettings().fileName()));
    QVERIFY(child<QComboBox>("cb_divisions")->count() == 0);
}

void TestConsoleWeb::announcementButtons()
{
    makeWindow();
    AnnouncementDlg* board = Access::board(*window);
    // Without a parent the board is a window of its own, and Qt does not close it along with the
    // console. That makes the last check here worthwhile.
    QVERIFY(board->parent() == nullptr);
    QVERIFY(!board->isVisible());
    // Starts from full screen, so the button has to bring the board back to a normal window and
    // not merely show it.
    board->showFullScreen();
    // Calls the slot by name through the meta-object, which also reaches a slot that is not
    // public. In the same thread the call is direct, so its effects can be checked on the next
    // line.
    QMetaObject::invokeMethod(window.get(), "on_BTN_SHOW_ANNOUNCEMENT_clicked");
    QVERIFY(board->isVisible());
    QVERIFY(!board->isFullScreen());
    // At (50, 50) where it fits there; the 1920x1080 board is larger than the
    // test's screen, so it goes to the screen's top left corner instead.
    const QRect area = board->screen()->availableGeometry();
    // The frame counts too. On a screen 1024 wide, a board 1920 wide placed at x = 50 would reach
    // x = 1969 and does not fit.
    const bool fits = area.contains(QRect(QPoint(50, 50), board->frameGeometry().size()));
    QCOMPARE(board->pos(), fits ? QPoint(50, 50) : area.topLeft());

    auto* tabs = board->findChild<QTabWidget*>("tabWidget");
    QMetaObject::invokeMethod(window.get(), "on_BTN_SWITCH_PAGE_clicked");
    // The board starts on page 0, so one press leads to page 1.
    QCOMPARE(tabs->currentIndex(), 1);

    // Closing the console closes the board with it.
    window->close();
    QVERIFY(!board->isVisible());
}

void TestConsoleWeb::rowButtonsSelectAGameAndSetRoundOne()
{
    QSqlQuery query;
    // Both games start in round 2, so a round set to 1 stands out. This is not undone afterwards;
    // a test added behind this one finds the changed rounds.
    QVERIFY(query.exec("update Schedule set CurrentRound = 2;"));
    makeWindow();
    auto* table = Access::board(*window)->findChild<QTableWidget*>("tableWidget");
    QCOMPARE(table->rowCount(), 0);

    // The first press only fills the table.
    QMetaObject::invokeMethod(window.get(), "on_BTN_MOVE_DOWN_clicked");
    QCOMPARE(table->rowCount(), 2);
    // Filling the table selects no row, so no round may be changed yet. The count of 2 below
    // confirms that for both games.
    QCOMPARE(table->currentRow(), -1);
    // next() has to succeed before value() can be read, so it is part of the check.
    QVERIFY(query.exec("select count(*) from Schedule where CurrentRound = 2;") && query.next());
    QCOMPARE(query.value(0).toInt(), 2);

    // The second selects the first game and sets its round to 1.
    QMetaObject::invokeMethod(window.get(), "on_BTN_MOVE_DOWN_clicked");
    // From no selection, -1, one step down leads to row 0.
    QCOMPARE(table->currentRow(), 0);
    QVERIFY(query.exec("select CurrentRound from Schedule where No = 1;") && query.next());
    QCOMPARE(query.value(0).toInt(), 1);
    // The new round has to appear in several places besides the database: the table, the board's
    // label, the radio button and the result record of the window.
    QCOMPARE(table->item(0, 7)->text(), QString("1/2"));
    QCOMPARE(Access::board(*window)->findChild<QLabel*>("label_no")->text(), QString("1/2"));
    QVERIFY(child<QRadioButton>("BTN_FIRST_ROUND")->isChecked());
    QCOMPARE(Access::result(*window).round, 1);

    // Up from the first row keeps it.
    QMetaObject::invokeMethod(window.get(), "on_BTN_MOVE_UP_clicked");
    // No wrapping round to the last row.
    QCOMPARE(table->currentRow(), 0);
    // The second game still has its round 2, so none of the presses touched it.
    QVERIFY(query.exec("select CurrentRound from Schedule where No = 2;") && query.next());
    QCOMPARE(query.value(0).toInt(), 2);
}

// Makes the QApplication that the widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_MAIN(TestConsoleWeb)
#include "tst_console_web.moc"
