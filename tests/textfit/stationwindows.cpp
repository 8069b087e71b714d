// The operator station's windows with the texts of a fight: the console's
// names text with long team names and the longest robot names a login can
// carry (16 bytes), every robot and both bases reporting, the warnings.
#include "windowcases.h"

#include "gbk.h"
#include "karvonaaccess.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

using Access = KarvonaTestAccess;

namespace {

const char* const kLongRedName = "Northern Lights Robotics Club of the Institute of Technology";
const char* const kLongBlueName = "南方理工大学机器人创新实践基地战队";
const char* const kRobotName = "Infantry-Hornet7";   // 16 bytes, the most a login carries
const int kOwnRobotId = 3;                           // red 3

QByteArray message(quint8 type, const QByteArray& payload)
{
    return buildNetMessage(0, NET_SERVER_ID, type, payload.constData(), int(payload.size()));
}

template <typename Record>
QByteArray bytesOf(const Record& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), int(sizeof record));
}

QByteArray robotStatus(int id, int type, int hp, quint32 weakpoints = 0)
{
    RobotStatusRecord record {};
    record.address = quint8(id << 4 | type);
    record.hpWord = quint16(hp);
    record.weakpointFlags = weakpoints;
    record.mapX = 150;
    record.mapY = 80;
    return message(MSG_ROBOT_STATUS, bytesOf(record));
}

Karvona& startStation(CaseObjects& objects)
{
    QSettings settings("Karvona", "BrakkoClient");
    settings.setValue("ServerAddress", "192.168.100.200");
    settings.setValue("RobotName", kRobotName);
    settings.setValue("RobotId", QString::number(kOwnRobotId));
    settings.setValue("Team", 0);
    settings.setValue("autoReconnect", true);
    settings.sync();
    Karvona& station = objects.make<Karvona>();
    Access::stopWatchdog(station);
    station.show();
    waitUntilExposed(&station);
    return station;
}

// A match at a time left: every robot reports, the own one with its last
// weak point damaged, the own base under attack; then the names.
void fillHud(Karvona& station, quint32 timeLeft)
{
    GameStatusRecord match = GameStatusRecord::initial();
    match.timeLeft = timeLeft;
    for (int index = 0; index < ROBOT_COUNT; ++index) {
        match.robotType[index] = ROBOT_TYPE_GUN;
        match.robotHp[index] = 1500;
    }
    match.redBaseHp = 2000;
    match.blueBaseHp = 2000;
    Access::parse(station, message(MSG_GAME_STATUS, bytesOf(match)));
    for (int id = 1; id <= ROBOT_COUNT; ++id)
        Access::parse(station, robotStatus(id, ROBOT_TYPE_GUN, 1500, id == kOwnRobotId ? 1u << 21 : 0));
    Access::parse(station, robotStatus(TEAM_RED, ROBOT_TYPE_BASE, 2000));
    Access::parse(station, robotStatus(TEAM_RED, ROBOT_TYPE_BASE, 1500));
    QStringList names {"A12", kLongRedName, "B07", kLongBlueName};
    for (int id = 1; id <= ROBOT_COUNT; ++id)
        names << kRobotName;
    Access::parse(station, message(MSG_NAMES, toGbk(names.join(';'))));
    Access::weaponOverload(station, 180, true);
}

} // namespace

// A fight 4:59 before its end; the own robot, hit down to 1 hit point, is
// healed whole: the heal float shows the most it can.
QList<QWidget*> openStationHud(CaseObjects& objects)
{
    Karvona& station = startStation(objects);
    fillHud(station, 299);
    Access::parse(station, robotStatus(kOwnRobotId, ROBOT_TYPE_GUN, 1, 1u << 21));
    Access::parse(station, robotStatus(kOwnRobotId, ROBOT_TYPE_GUN, 1500, 1u << 21));
    return {&station};
}

// The start countdown's digit, the preparation clock cleared from beneath it.
QList<QWidget*> openStationHudCountdown(CaseObjects& objects)
{
    Karvona& station = startStation(objects);
    GameStatusRecord preparation = GameStatusRecord::initial();
    preparation.timeLeft = 465;   // 02:40 of preparation left
    Access::parse(station, message(MSG_GAME_STATUS, bytesOf(preparation)));
    fillHud(station, 303);
    return {&station};
}

// The dialog while connected, with the longest status line.
QList<QWidget*> openStationLogin(CaseObjects& objects)
{
    Karvona& station = startStation(objects);
    LoginDlg* dialog = Access::loginDlg(station);
    dialog->setConnectStatus(CONNECT_ID_IN_USE);
    dialog->findChild<QPushButton*>("BTN_LOGIN")->setText(LoginDlg::tr("Disconnect"));
    dialog->findChild<QPushButton*>("BTN_SEND_MSG")->click();   // "Please connect to server first!"
    dialog->show();
    waitUntilExposed(dialog);
    return {dialog};
}

// Shown as the station shows it: a match status with a winner.
QList<QWidget*> openStationScore(CaseObjects& objects)
{
    Karvona& station = startStation(objects);
    fillHud(station, 299);
    GameStatusRecord result = GameStatusRecord::initial();
    result.winner = WINNER_BLUE;
    result.reason = REASON_ALL_ROBOTS_DEAD;
    for (int index = 0; index < ROBOT_COUNT; ++index) {
        result.robotType[index] = ROBOT_TYPE_GUN;
        result.robotHp[index] = index < ROBOTS_PER_TEAM ? 0 : 1500;
    }
    result.redBaseHp = 2000;
    result.blueBaseHp = 2000;
    Access::parse(station, message(MSG_GAME_STATUS, bytesOf(result)));
    ScoreDlg* score = Access::scoreDlg(station);
    waitUntilExposed(score);
    return {score};
}
