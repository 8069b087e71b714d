// The referee's decisions: warnings and punishments with their base
// deductions, judged wins, kick-off and shutdown of a robot, and the trial
// base deduction. None of them looks at the match state.
#include "brakkoserver.h"

#include "gbk.h"
#include "frameformat.h"
#include "netprotocol.h"
#include "warningquestion.h"

#include <QTcpSocket>

namespace {
// The questions and log lines below spell out 200 as text, so a change here has to be made there
// too.
constexpr int BASE_DEDUCTION = 200;
constexpr int TRIAL_DEDUCTION = 100;
constexpr int WARNINGS_PER_DEDUCTION = 3;
}

// Returns true for Yes. Events are still handled while the question is open, so a caller must
// check again afterwards any state it relies on, as judgeWin does with gameOverCount.
bool BrakkoServer::askReferee(const QString& question)
{
    return askWarningQuestion(this, tr("Warning"), question, tr("Yes"), tr("No"));
}

void BrakkoServer::sendTextToAllClients(const QString& text)
{
    const QByteArray bytes = toGbk(text);
    sendToAllClients(MSG_TEXT, bytes.constData(), int(bytes.size()));
}

void BrakkoServer::on_BTN_RED_WARNING_clicked()
{
    warnTeam(TEAM_RED);
}

void BrakkoServer::on_BTN_BLUE_WARNING_clicked()
{
    warnTeam(TEAM_BLUE);
}

// The first two warnings only count up and are announced. The third asks: on yes the count goes
// from 3 to 0, the base loses 200 and the warning is still sent, with the label showing 0. On no,
// nothing is sent and the count stays at 2, so the next warning asks again.
void BrakkoServer::warnTeam(TeamSide team)
{
    const bool red = team == TEAM_RED;
    // A reference, so that the changes below reach the team's own counter.
    int& warnings = red ? redWarnings : blueWarnings;

    ++warnings;
    if (warnings >= WARNINGS_PER_DEDUCTION) {
        // Every third warning costs the base, once the referee confirms it.
        if (!askReferee(red ? tr("Red base -200 ?") : tr("Blue base -200 ?"))) {
            --warnings;
            return;
        }
        warnings = 0;
        sendBaseControl(team, BASE_DEDUCTION, true);
        sendTextToAllClients(
            (red ? tr("RED Team illegal operations,base blood has been deducted %1")
                 : tr("BLUE Team illegal operations,base blood has been deducted %1"))
                .arg(BASE_DEDUCTION));
        showLog(red ? tr("RED base -200") : tr("BLUE base -200"));
    }

    (red ? ui.label_red_wcnt : ui.label_blue_wcnt)->setNum(warnings);
    const quint8 warning = 1;
    // Only this team's logged-in stations get the warning message, while the text after it goes to
    // both teams.
    sendToTeam(team, MSG_WARNING, &warning, 1);
    sendTextToAllClients(red ? tr("Warning ,Red Team illegal operations")
                             : tr("Warning ,Blue Team illegal operations"));
    showLog(red ? tr("send warning to red team!") : tr("send warning to blue team!"));
}

void BrakkoServer::on_BTN_RED_PUNISH_clicked()
{
    punishTeam(TEAM_RED);
}

void BrakkoServer::on_BTN_BLUE_PUNISH_clicked()
{
    punishTeam(TEAM_BLUE);
}

// A punishment also counts as a warning. With two warnings standing, warnTeam asks its own
// question, and a yes there sends a deduction of 200 besides the one sent here. A no there stops
// only the warning and its deduction; this one still goes out.
void BrakkoServer::punishTeam(TeamSide team)
{
    const bool red = team == TEAM_RED;
    if (!askReferee(red ? tr("Red base -200 ?") : tr("Blue base -200 ?")))
        return;
    warnTeam(team);
    sendBaseControl(team, BASE_DEDUCTION, true);
    sendTextToAllClients((red ? tr("Red Team illegal operations,base blood has been deducted %1")
                              : tr("Blue Team illegal operations,base blood has been deducted %1"))
                             .arg(BASE_DEDUCTION));
    showLog(red ? tr("Red base -200") : tr("Blue base -200"));
}

void BrakkoServer::on_BTN_RED_WIN_clicked()
{
    judgeWin(TEAM_RED);
}

void BrakkoServer::on_BTN_BLUE_WIN_clicked()
{
    judgeWin(TEAM_BLUE);
}

void BrakkoServer::judgeWin(TeamSide team)
{
    // A confirmed result is the match's last word: judged again, the same
    // match would be stored and reported twice.
    if (matchResultConfirmed) {
        showLog(tr("The result of this match is confirmed: a win can be judged once a new match "
                   "begins (Prepare Start or START)."));
        return;
    }
    const bool red = team == TEAM_RED;
    // Taken before the question opens, so that a match ending meanwhile shows as a changed count.
    const int matchesEnded = gameOverCount;
    if (!askReferee(red ? tr("Determine to judge the red team win?")
                        : tr("Determine to judge the blue team win?")))
        return;
    // The match ended by itself while the question was open: it has its
    // result already, which must not be stored and reported a second time.
    if (gameOverCount != matchesEnded) {
        showLog(tr("The match ended while the question was open: its own result stands."));
        return;
    }
    // Winner and reason go into the record before gameOver() closes the match with them.
    gameStatusRecord.winner = red ? WINNER_RED : WINNER_BLUE;
    gameStatusRecord.reason = REASON_JUDGED;
    showLog(red ? tr("Red team win judged by Server") : tr("Blue team win judged by Server"));
    gameOver();
}

// The member pointer picks which button of each row is compared, so one search serves both the
// kick-off and the shutdown slots. Returns -1 when no row owns the button, as when a slot is
// called directly and sender() is null.
int BrakkoServer::robotIndexOfButton(QObject* button, QPushButton* RobotRow::*which) const
{
    for (int index = 0; index < ROBOT_COUNT; ++index) {
        if (robotRows[index]->*which == button)
            return index;
    }
    return -1;
}

void BrakkoServer::onKickOffClicked()
{
    const int index = robotIndexOfButton(sender(), &RobotRow::kickOffButton);
    if (index < 0)
        return;
    RobotRow* row = robotRows[index];
    // The disconnection frees the robot slot.
    if (row->online && row->socket) {
        // Logged before the disconnection, because logStationEvent needs the socket's entry in
        // stationConnections and onDisconnected removes it, possibly before disconnectFromHost
        // returns.
        const int id = robotIdFromIndex(index);
        logStationEvent(row->socket, tr("Client [%1-%2] kicked off by the referee,%3")
                                         .arg(sideWord(id))
                                         .arg(shownRobotNumber(id))
                                         .arg(row->socket->peerAddress().toString()),
                        LOG_LEVEL_SYSTEM);
        row->socket->disconnectFromHost();
    }
}

void BrakkoServer::onShutdownClicked()
{
    const QByteArray text = toGbk(tr("You robot was killed by server!"));
    const int index = robotIndexOfButton(sender(), &RobotRow::shutdownButton);
    if (index < 0)
        return;
    // With no type in the address, the kill is meant for every module of this robot id, whatever
    // type it reports. It goes out even when no station is logged in; sendToClient then drops the
    // text.
    const quint8 address = makeRobotAddress(robotIdFromIndex(index), ROBOT_TYPE_NONE);
    sendKillCommand(address);
    sendToClient(quint8(index), MSG_TEXT, text.constData(), int(text.size()));
}

// Sends both bases a deduction of 100 at once, without asking the referee and without telling the
// stations.
void BrakkoServer::on_BTN_TEST_clicked()
{
    sendBaseControl(TEAM_RED, TRIAL_DEDUCTION, true);
    sendBaseControl(TEAM_BLUE, TRIAL_DEDUCTION, true);
}
