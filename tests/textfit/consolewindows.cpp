// The console's windows with the texts of a running match: a module on every
// robot and base, logged-in stations' robot names, the web server's game
// with long team names and stage.
#include "windowcases.h"

#include "announcementdlg.h"
#include "brakkoserver.h"
#include "competitionserver.h"
#include "confirmdlg.h"
#include "datamanager.h"
#include "frameformat.h"
#include "gameresult.h"
#include "gbk.h"
#include "httpmanager.h"
#include "modulepayloads.h"
#include "netprotocol.h"
#include "pendingresults.h"
#include "resultdelivery.h"
#include "teststation.h"
#include "weakpointconfig.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTest>

struct BrakkoServerTestAccess {
    static void statusFrame(BrakkoServer& w, const CommonHeader* frame) { w.onRobotCmdReceived(frame); }
    static ConfirmDlg* confirmDlg(BrakkoServer& w) { return w.confirmDlg; }
    static AnnouncementDlg* board(BrakkoServer& w) { return w.announcementDlg; }
    static weakpointconfig* weakpointWindow(BrakkoServer& w) { return w.weakpointWnd; }
    static QGraphicsView* minimap(BrakkoServer& w) { return w.minimapView; }
    static RobotRow* row(BrakkoServer& w, int index) { return w.robotRows[size_t(index)]; }
    static ResultDelivery* delivery(BrakkoServer& w) { return w.resultDelivery; }
    static bool mayQuit(BrakkoServer& w) { return w.mayQuitWhileResultsWait(); }
};
using Access = BrakkoServerTestAccess;

namespace {

// Team names and a stage as long as the web server sends them.
const char* const kLongRedName = "Northern Lights Robotics Club of the Institute of Technology";
const char* const kLongBlueName = "南方理工大学机器人创新实践基地战队";
const char* const kLongStage = "Quarter-final Group A";
// The longest robot names a login carries (16 bytes).
const char* const kRobotName = "Infantry-Hornet7";
const char* const kChineseRobotName = "南方理工八号步兵";

// The hexadecimal digit that takes the most room in a font (in DejaVu Sans
// "d" in bold, "0" in regular: "f" is one of the narrowest).
std::uint32_t widestHexDigit(const QFont& font)
{
    const QFontMetrics metrics(font);
    std::uint32_t widest = 0;
    for (std::uint32_t digit = 1; digit < 16; ++digit) {
        if (metrics.horizontalAdvance(QString::number(digit, 16))
            > metrics.horizontalAdvance(QString::number(widest, 16)))
            widest = digit;
    }
    return widest;
}

// The widest status report a module sends in the module label's font: every
// digit of its id (shown in bold) and of its flags the widest one.
QByteArray statusFrame(std::uint8_t address, std::uint16_t hp, const QFont& labelFont)
{
    QFont bold = labelFont;
    bold.setBold(true);
    StatusReport report {};
    report.hpWord = hp;
    report.weakpointFlags = widestHexDigit(labelFont) * 0x11111111u;
    report.moduleId = widestHexDigit(bold) * 0x11111111u;
    std::uint8_t frame[SHORT_FRAME_MAX_LENGTH];
    const std::uint32_t size = buildShortFrame(frame, CMD_STATUS_REPORT, address, 0,
                                               reinterpret_cast<const std::uint8_t*>(&report), sizeof report);
    return QByteArray(reinterpret_cast<const char*>(frame), int(size));
}

// The reply to "read weak-point parameters" with the largest values.
QByteArray weakpointReply()
{
    WeakpointEntry entries[WEAKPOINT_COUNT];
    for (WeakpointEntry& entry : entries)
        entry = WeakpointEntry {65535, 255, 255};
    std::uint8_t frame[SHORT_FRAME_MAX_LENGTH];
    const std::uint32_t size = buildShortFrame(frame, CMD_READ_WEAKPOINT_PARAMS, 0x11, 0,
                                               reinterpret_cast<const std::uint8_t*>(entries), sizeof entries);
    return QByteArray(reinterpret_cast<const char*>(frame), int(size));
}

// The match database in databases/ of the working folder, with a long team
// name and a game of the two teams.
void prepareDatabase()
{
    if (DataManager::instance())
        return;
    QDir().mkpath("databases");
    (new DataManager)->openDatabase("db");
    QSqlQuery query;
    query.exec("insert into UserInfo values (1, 'Northern Lights Robotics', 'North', "
               "'Institute of Technology North', 'Captain', 'Member One', 'Member Two', "
               "'Member Three', 'Member Four', 'Member Five', 6, 1350);");
    query.exec("insert into UserInfo values (2, '南方机器人战队', '南', '南方理工大学', '队长', "
               "'队员一', '队员二', '队员三', '队员四', '队员五', 3, 800);");
    query.exec("insert into Schedule values (7, 1, 2, '14:30:00', 2, 1, 2, '');");
}

// A console on match day: its web server is set to 127.0.0.1 (in the test's
// private network none answers there but the case's own).
BrakkoServer& showConsole(CaseObjects& objects)
{
    QSettings("Karvona", "BrakkoServer").setValue("WebServerHost", "127.0.0.1");
    BrakkoServer& console = objects.make<BrakkoServer>();
    console.show();
    waitUntilExposed(&console);
    return console;
}

void waitForLoginText(BrakkoServer& console, const QString& text)
{
    auto* loginResult = console.findChild<QLabel*>("label_login_result");
    if (!QTest::qWaitFor([&] { return loginResult->text() == text; }, 30000))
        reportCaseFault("the login group never said \"" + text + "\"");
}

// No web server answers: the login group says that the console keeps asking
// for the divisions.
BrakkoServer& startConsoleWith(CaseObjects& objects)
{
    BrakkoServer& console = showConsole(objects);
    waitForLoginText(console, BrakkoServer::tr("Web server not reachable, retrying ..."));
    return console;
}

BrakkoServer& startConsole(CaseObjects& objects)
{
    prepareDatabase();
    return startConsoleWith(objects);
}

// Waits for a line of the log window; "%1" in it stands for any number.
void waitForLogLine(BrakkoServer& console, const QString& line)
{
    QStringList parts = line.split("%1");
    for (QString& part : parts)
        part = QRegularExpression::escape(part);
    const QRegularExpression pattern(parts.join("\\d+") + "$");
    const auto* log = console.findChild<QListWidget*>("listWidget");
    if (!QTest::qWaitFor([&] { return !log->findItems(pattern.pattern(), Qt::MatchRegularExpression).isEmpty(); },
                         30000))
        reportCaseFault("the log window never showed \"" + line + "\"");
}

// What the console does for stations, as its log window tells it: blue 5
// logs in, asks to kill its robot before its module is heard, chatters past
// its budget; a second login for blue 5 is refused; a connection that never
// logs in sends messages of an unknown sender past the shared budget; the
// referee kicks blue 5 off.
void playStations(BrakkoServer& console, CaseObjects& objects)
{
    const quint8 blue5 = ROBOT_COUNT - 1;
    const QString blue = BrakkoServer::tr("Blue");
    TestStation& station = objects.make<TestStation>();
    TestStation& intruder = objects.make<TestStation>();
    TestStation& stranger = objects.make<TestStation>();
    if (!station.connectToConsole() || !intruder.connectToConsole() || !stranger.connectToConsole()) {
        reportCaseFault("a station could not connect to the console");
        return;
    }
    station.login(blue5, kRobotName);
    if (!QTest::qWaitFor([&] { return Access::row(console, blue5)->online != 0; }, 30000))
        reportCaseFault("blue 5 never logged in");
    const char suicide[] = {char(ROBOT_COUNT << 4 | ROBOT_TYPE_INFANTRY), char(SUICIDE_KILL_CODE)};
    station.sendRaw(TestStation::message(NET_SERVER_ID, blue5, MSG_SUICIDE, QByteArray(suicide, 2)));
    for (int line = 0; line < 25; ++line)
        station.sendText(blue5, "Blue 5 is out of ammunition at the north gate: cover the base please");
    intruder.tcp.write(TestStation::message(NET_SERVER_ID, blue5, MSG_LOGIN,
                                            TestStation::loginPayload(blue5, toGbk(kChineseRobotName))));
    for (int message = 0; message < 40; ++message)
        stranger.sendRaw(TestStation::message(NET_SERVER_ID, 200, MSG_TEXT, "hello"));
    waitForLogLine(console, BrakkoServer::tr("Client [%1-%2] asked to kill its robot, but its module is not heard: "
                                             "no kill sent").arg(blue).arg(5));
    waitForLogLine(console, BrakkoServer::tr("(%1 lines from client [%2-%3] were not logged)").arg(5).arg(blue).arg(5));
    waitForLogLine(console, BrakkoServer::tr("Login refused,robot:[%1-%2] already logged in,name:%3,address:%4")
                                .arg(blue).arg(5).arg(kChineseRobotName, "127.0.0.1"));
    waitForLogLine(console, BrakkoServer::tr("(%1 lines of connections without login were not logged)"));
    console.findChild<QPushButton*>("BTN_KICK_OFF_10")->click();
    waitForLogLine(console, BrakkoServer::tr("Client [%1-%2] kicked off by the referee,%3").arg(blue).arg(5)
                                .arg("127.0.0.1"));
    if (!QTest::qWaitFor([&] { return Access::row(console, blue5)->online == 0; }, 30000))
        reportCaseFault("blue 5 was never kicked off");
}

// A confirmed result with the widest text a match ends with.
GameResult widestResult(const QFont& font, int no)
{
    const QFontMetrics metrics(font);
    GameResult result;
    for (const QString& side : {BrakkoServer::tr("Red team win,"), BrakkoServer::tr("Blue team win,")})
        for (int reason : {REASON_BASE_DESTROYED, REASON_TIMEOUT, REASON_JUDGED, REASON_ALL_ROBOTS_DEAD})
            if (metrics.horizontalAdvance(side + gameOverReasonText(reason))
                > metrics.horizontalAdvance(result.result))
                result.result = side + gameOverReasonText(reason);
    result.no = no;
    result.redTeamId = 1;
    result.blueTeamId = 2;
    result.winnerTeamId = 2;
    result.startTime = "14:35:05";
    result.timeUsed = 300;
    return result;
}

// Results confirmed on a match day without a web login: each waits to be
// reported, and to be stored too while the database cannot be used; one
// more, played without a web game, is not to be reported.
void confirmResults(BrakkoServer& console, int count)
{
    for (int match = 0; match < count; ++match)
        Access::delivery(console)->deliver(widestResult(console.font(), 12 + match), 20481 + match, REASON_JUDGED);
    Access::delivery(console)->deliver(widestResult(console.font(), 12 + count), 0, REASON_JUDGED);
}

// The boxes a console opens without waiting for their answer (problems that
// the referee must see) are checked and answered as they come up.
void waitUntilBoxesAnswered(BrakkoServer& console)
{
    QCoreApplication::processEvents();
    if (!QTest::qWaitFor([&] { return console.findChildren<QMessageBox*>().isEmpty(); }, 30000))
        reportCaseFault("a message box of the console was never answered");
}

void fillConsole(BrakkoServer& console)
{
    const QFont labelFont = Access::row(console, 0)->moduleLabel->font();
    for (int id = 1; id <= ROBOT_COUNT; ++id) {
        const QByteArray frame = statusFrame(std::uint8_t(id << 4 | ROBOT_TYPE_INFANTRY), 600, labelFont);
        Access::statusFrame(console, reinterpret_cast<const CommonHeader*>(frame.constData()));
        Access::row(console, id - 1)->nameLabel->setText(kRobotName);
    }
    for (std::uint8_t base : {ADDRESS_RED_BASE, ADDRESS_BLUE_BASE}) {
        const QByteArray frame = statusFrame(base, 2000, labelFont);
        Access::statusFrame(console, reinterpret_cast<const CommonHeader*>(frame.constData()));
    }
    setLabel(&console, "label_stage", kLongStage);
    setLabel(&console, "label_round", "12");
    setLabel(&console, "label_status", HttpManager::tr("Validating"));
    setLabel(&console, "label_r_draw", "A12");
    setLabel(&console, "label_b_draw", "B07");
    setLabel(&console, "label_r_name", kLongRedName);
    setLabel(&console, "label_b_name", kLongBlueName);
    setLabel(&console, "label_red_wcnt", "2");
    setLabel(&console, "label_time_left", "04:59");
    setLabel(&console, "label_time_left_2", "02:59");
    setLabel(&console, "label_err_msg", console.tr("Error:Robot %1 ID Collision!").arg(10));
}

template <typename Window>
Window* shown(Window* window)
{
    window->show();
    waitUntilExposed(window);
    return window;
}

// The match under way, after the stations' events; twelve results wait
// for the web login, shown beside it with a tool tip that names each.
BrakkoServer& consoleOnMatchDay(CaseObjects& objects)
{
    BrakkoServer& console = startConsole(objects);
    playStations(console, objects);
    fillConsole(console);
    confirmResults(console, 12);
    return console;
}

} // namespace

// The referee who closes the window while results wait is asked first.
QList<QWidget*> openConsole(CaseObjects& objects)
{
    BrakkoServer& console = consoleOnMatchDay(objects);
    Access::mayQuit(console);
    return {&console};
}

// The console widened on the screen: its log window takes the extra width.
QList<QWidget*> openConsoleWidened(CaseObjects& objects)
{
    BrakkoServer& console = consoleOnMatchDay(objects);
    const QRect area = console.screen()->availableGeometry();
    const QRect frame = console.frameGeometry();
    console.resize(area.width() - (frame.width() - console.width()), console.height());
    console.move(area.topLeft());
    return {&console};
}

// A console started from a folder with a long path, where neither the match
// database (a file that is not SQLite) nor the Logs folder (a file takes its
// name) can be used: each told at start-up in a box. The file of the results
// that wait cannot be read (a folder takes its name: it is set aside), nor
// then written (a folder takes its name again). Results are confirmed and
// not stored, and the referee is asked before the window closes.
QList<QWidget*> openConsoleStartupProblems(CaseObjects& objects)
{
    QDir().mkpath("databases");
    QFile notSqlite("databases/db.sqlite3");
    QFile logsTaken(QCoreApplication::applicationDirPath() + "/Logs");
    if (!notSqlite.open(QIODevice::WriteOnly) || notSqlite.write(QByteArray(4096, 'x')) != 4096
        || !logsTaken.open(QIODevice::WriteOnly))
        reportCaseFault("the broken database and Logs folder could not be made");
    notSqlite.close();
    const QString settingsFolder = QFileInfo(QSettings("Karvona", "BrakkoServer").fileName()).absolutePath();
    const QString waitingFile = settingsFolder + "/BrakkoServer-results.json";
    QDir().mkpath(waitingFile);

    BrakkoServer& console = startConsoleWith(objects);
    waitUntilBoxesAnswered(console);
    QDir().mkpath(waitingFile);
    fillConsole(console);
    confirmResults(console, 12);
    waitUntilBoxesAnswered(console);
    Access::mayQuit(console);
    return {&console};
}

// A console logged in to the web server stand-in, which reports a result
// left from the last run, then refuses one (five repeats, then refused),
// then cannot be reached while another is confirmed; a match played without
// a web game is not reported.
QList<QWidget*> openConsoleWebReports(CaseObjects& objects)
{
    prepareDatabase();
    const QString settingsFolder = QFileInfo(QSettings("Karvona", "BrakkoServer").fileName()).absolutePath();
    PendingResults(settingsFolder + "/BrakkoServer-results.json")
        .add(widestResult(QApplication::font(), 11), CompetitionServer::GAME_ID, REASON_JUDGED);
    auto& web = objects.make<CompetitionServer>();
    if (!web.start())
        reportCaseFault("the web server stand-in did not start");

    BrakkoServer& console = showConsole(objects);
    waitForLoginText(console, BrakkoServer::tr("Please login ..."));
    console.findChild<QLineEdit*>("lineEdit_user")->setText(CompetitionServer::USER);
    console.findChild<QLineEdit*>("lineEdit_pwd")->setText(CompetitionServer::PASSWORD);
    console.findChild<QPushButton*>("btn_login")->click();
    const QString game = QString::number(CompetitionServer::GAME_ID);
    waitForLogLine(console, ResultDelivery::tr("Result of game %1: %2").arg(game, ResultDelivery::tr("reported")));

    web.setMode(CompetitionServer::Mode::Refusing);
    Access::delivery(console)->deliver(widestResult(console.font(), 12), CompetitionServer::GAME_ID, REASON_JUDGED);
    waitForLogLine(console, ResultDelivery::tr("Result of game %1: %2")
                                .arg(game, ResultDelivery::tr("refused (status %1)")));
    web.setMode(CompetitionServer::Mode::Unreachable);
    Access::delivery(console)->deliver(widestResult(console.font(), 13), CompetitionServer::GAME_ID, REASON_JUDGED);
    waitForLogLine(console, ResultDelivery::tr("Result of game %1: not reported yet (%2), tried again until the web "
                                               "server answers.")
                                .arg(game, ResultDelivery::tr("web server not reachable")));
    Access::delivery(console)->deliver(widestResult(console.font(), 14), 0, REASON_JUDGED);
    return {&console};
}

QList<QWidget*> openConfirmation(CaseObjects& objects)
{
    BrakkoServer& console = startConsole(objects);
    ConfirmDlg* dialog = Access::confirmDlg(console);
    GameResult result;
    result.result = console.tr("Blue team win,") + gameOverReasonText(REASON_ALL_ROBOTS_DEAD);
    result.no = 12;
    result.startTime = "14:35:05";
    result.timeUsed = 300;
    result.redBaseHp = 1350;
    result.blueBaseHp = 0;
    for (int index = 0; index < ROBOT_COUNT; ++index)
        result.robotHp[index] = index == 3 ? 0xFFFF : 1350;
    dialog->setTeamNames(kLongRedName, kLongBlueName);
    dialog->showResult(result);
    return {shown(dialog)};
}

QList<QWidget*> openWeakpoints(CaseObjects& objects)
{
    BrakkoServer& console = startConsole(objects);
    weakpointconfig* weakpoints = shown(Access::weakpointWindow(console));
    const QByteArray reply = weakpointReply();
    weakpoints->handleRobotReply(reinterpret_cast<const unsigned char*>(reply.constData()));
    // "waitting for ack..." in the threshold label.
    weakpoints->findChild<QPushButton*>("btn_wp_threshold_read")->click();
    return {weakpoints};
}

QList<QWidget*> openBoardTeamPage(CaseObjects& objects)
{
    BrakkoServer& console = startConsole(objects);
    AnnouncementDlg* board = Access::board(console);
    board->showNormal();
    waitUntilExposed(board);
    board->setCurrentRound(1);
    board->selectGame(0);
    board->setCountdown("04:59");
    return {board};
}

QList<QWidget*> openBoardSchedulePage(CaseObjects& objects)
{
    QList<QWidget*> board = openBoardTeamPage(objects);
    static_cast<AnnouncementDlg*>(board.first())->switchPage();
    return board;
}

QList<QWidget*> openMinimap(CaseObjects& objects)
{
    BrakkoServer& console = startConsole(objects);
    console.findChild<QPushButton*>("BTN_SHOW_MINIMAP")->click();
    QGraphicsView* minimap = Access::minimap(console);
    waitUntilExposed(minimap);
    return {minimap};
}

// The boxes are checked as they come up: "K can not be 0!" and the question
// before a result is refused.
QList<QWidget*> openConsoleMessageBoxes(CaseObjects& objects)
{
    BrakkoServer& console = startConsole(objects);
    weakpointconfig* weakpoints = shown(Access::weakpointWindow(console));
    weakpoints->findChild<QSpinBox*>("sp_weakp_k")->setValue(0);
    weakpoints->findChild<QPushButton*>("btn_weakpoint_write")->click();
    ConfirmDlg* dialog = shown(Access::confirmDlg(console));
    dialog->findChild<QPushButton*>("BTN_CANCEL")->click();
    return {};
}
