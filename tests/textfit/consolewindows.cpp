// The console's windows with the texts of a running match: a module on every
// robot and base, logged-in stations' robot names, the web server's game
// with long team names and stage.
#include "windowcases.h"

#include "announcementdlg.h"
#include "brakkoserver.h"
#include "confirmdlg.h"
#include "datamanager.h"
#include "frameformat.h"
#include "gameresult.h"
#include "httpmanager.h"
#include "modulepayloads.h"
#include "weakpointconfig.h"

#include <QDir>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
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
};
using Access = BrakkoServerTestAccess;

namespace {

// Team names and a stage as long as the web server sends them.
const char* const kLongRedName = "Northern Lights Robotics Club of the Institute of Technology";
const char* const kLongBlueName = "南方理工大学机器人创新实践基地战队";
const char* const kLongStage = "Quarter-final Group A";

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

// A console on match day: its web server is set (127.0.0.1, where none
// answers in the test's private network).
BrakkoServer& startConsole(CaseObjects& objects)
{
    prepareDatabase();
    QSettings("Karvona", "BrakkoServer").setValue("WebServerHost", "127.0.0.1");
    BrakkoServer& console = objects.make<BrakkoServer>();
    console.show();
    waitUntilExposed(&console);
    return console;
}

void fillConsole(BrakkoServer& console)
{
    const QFont labelFont = Access::row(console, 0)->moduleLabel->font();
    for (int id = 1; id <= ROBOT_COUNT; ++id) {
        const QByteArray frame = statusFrame(std::uint8_t(id << 4 | ROBOT_TYPE_INFANTRY), 600, labelFont);
        Access::statusFrame(console, reinterpret_cast<const CommonHeader*>(frame.constData()));
        Access::row(console, id - 1)->nameLabel->setText("Infantry-Hornet7");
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

} // namespace

QList<QWidget*> openConsole(CaseObjects& objects)
{
    BrakkoServer& console = startConsole(objects);
    fillConsole(console);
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
