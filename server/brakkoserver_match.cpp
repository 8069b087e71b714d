// The match clock and state machine: preparation, start countdown, fight,
// the end of the match, its result and the confirmation of that result.
#include "brakkoserver.h"

#include "announcementdlg.h"
#include "confirmdlg.h"
#include "gbk.h"
#include "matchclock.h"
#include "matchphase.h"
#include "netprotocol.h"
#include "resultdelivery.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QFile>
#include <QMediaPlayer>
#include <QUrl>

#include <cstdio>

namespace {
constexpr int PREPARE_SECONDS = 180;

// "mm:ss", two digits each.
QString minutesSecondsText(qint64 seconds)
{
    return BrakkoServer::tr("%1:%2")
        .arg(seconds / 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}
}

qint64 BrakkoServer::secondsToClockEnd() const
{
    // Whole seconds, truncated towards zero, never below 0: recomputed from
    // clockEnd at every tick, so a late tick catches up instead of drifting.
    return qMax<qint64>(0, MatchClock::now().msecsTo(clockEnd) / 1000);
}

void BrakkoServer::initCountdownPlayer()
{
    countdownPlayer = new QMediaPlayer(this);
    countdownPlayer->setAudioOutput(new QAudioOutput(countdownPlayer));
    // A missing file or sound device is only an error signal: the clock runs the same.
    countdownPlayer->setSource(
        QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/sounds/countdown.mp3"));
}

void BrakkoServer::playCountdownSound()
{
    if (countdownPlayer->playbackState() != QMediaPlayer::StoppedState)
        countdownPlayer->setPosition(0);
    countdownPlayer->play();
}

void BrakkoServer::writeModuleTimingSeparator(char fill)
{
    // Written through like every log line: a crash loses nothing logged.
    if (moduleTimingLog)
        writeModuleLogLine(moduleTimingLog, QString(50, QChar(fill)) + "\r\n");
}

void BrakkoServer::sendGameControl(quint8 code)
{
    sendToAllClients(MSG_GAME_CONTROL, &code, 1);
}

void BrakkoServer::onTimeTick()
{
    // The time shown changes once a second; the tick comes twenty times.
    const QDateTime now = MatchClock::now();
    // Read from the local fields: a conversion to UTC would stat the zone file.
    const qint64 second = now.date().toJulianDay() * 86400 + now.time().msecsSinceStartOfDay() / 1000;
    if (second != shownTimeSecond) {
        shownTimeSecond = second;
        ui.label_cur_time->setText(now.toString("yyyy-MM-dd hh:mm:ss"));
    }
    // A preparation still counting down (it stops at 306, its end).
    if (gameStatusRecord.timeLeft > PREPARATION_BASE)
        updatePrepareClock();
    else if (clockRunning)
        updateFightClock();
    broadcastGameStatus();
}

void BrakkoServer::on_BTN_3MIN_clicked()
{
    ui.lineEdit_prepareTime->setText(QString::number(PREPARE_SECONDS));
    on_BTN_PREPARE_START_clicked();
}

void BrakkoServer::on_BTN_PREPARE_START_clicked()
{
    const qint64 seconds = ui.lineEdit_prepareTime->text().toInt();
    if (seconds <= 0)
        return;
    if (clockPaused)
        on_BTN_PAUSE_clicked();
    matchResultConfirmed = false;

    ui.label_time_left->clear();
    clockStart = MatchClock::now();
    // One second more: the first tick shows the whole preparation time.
    gameStatusRecord.timeLeft = preparationTimeLeft(quint32(seconds)) + 1;
    clockEnd = clockStart.addSecs(gameStatusRecord.timeLeft);
    ui.label_time_left_2->setText(minutesSecondsText(seconds));

    showLog(tr("Start Prepare Countdown..."));
    emit gameStatusChanged(SCHEDULE_PREPARING);
    httpManager.setGameStatus(GAME_STATUS_PREPARING);
}

void BrakkoServer::updatePrepareClock()
{
    if (clockPaused)
        return;
    qint64 left = secondsToClockEnd();
    // A tick late enough to step over the end of the preparation still lands
    // on it, so the automatic start is not lost. A game over leaves no time
    // at all (0): the preparation stops there without a start.
    if (left > 0 && !isPreparation(quint32(left)))
        left = PREPARATION_BASE;
    gameStatusRecord.timeLeft = quint32(left);

    const qint64 shown = left - qint64(PREPARATION_BASE);
    const QString text = minutesSecondsText(qMax<qint64>(0, shown));
    ui.label_time_left_2->setText(text);
    announcementDlg->setCountdown(text);
    if (ui.cb_autoStart->isChecked() && shown == 0)
        on_BTN_START_clicked();
}

void BrakkoServer::on_BTN_START_clicked()
{
    ui.label_time_left->setText(minutesSecondsText(FIGHT_SECONDS));
    sendGameControl(GAME_CTRL_START);
    std::printf("Send Start Command.. \n");

    gameStatusRecord.redBaseHp = 0;
    gameStatusRecord.blueBaseHp = 0;
    gameStatusRecord.winner = WINNER_NONE;
    redWarnings = 0;
    blueWarnings = 0;
    ui.label_red_wcnt->setNum(0);
    ui.label_blue_wcnt->setNum(0);

    startGameClock(0, PREPARATION_BASE);
    fightStartLogged = false;
    matchResultConfirmed = false;
    playCountdownSound();

    gameStatusRecord.reason = REASON_NONE;
    gameStatusRecord.timeLeft = COUNTDOWN_START;
    gameResult.startTime = MatchClock::now().addSecs(COUNTDOWN_SECONDS).toString("hh:mm:ss");

    showLog(tr("Start countdown..."));
    emit gameStatusChanged(SCHEDULE_FIGHTING);
    httpManager.setGameStatus(GAME_STATUS_FIGHTING);
}

void BrakkoServer::startGameClock(int minutes, int seconds)
{
    clockStart = MatchClock::now();
    clockEnd = clockStart.addSecs(minutes * 60 + seconds);
    clockRunning = true;
}

void BrakkoServer::updateFightClock()
{
    const qint64 left = secondsToClockEnd();
    gameStatusRecord.timeLeft = quint32(left);

    if (!isFight(quint32(left))) {
        ui.label_time_left_2->setText(tr("%1").arg(countdownDigit(quint32(left)) % 60));
        announcementDlg->setCountdown(minutesSecondsText(FIGHT_SECONDS));
    } else {
        ui.label_time_left_2->clear();
        const QString text = minutesSecondsText(left);
        ui.label_time_left->setText(text);
        announcementDlg->setCountdown(text);
    }

    if (left <= FIGHT_SECONDS && !fightStartLogged) {
        fightStartLogged = true;
        addLog(tr("Game Started"), LOG_LEVEL_SYSTEM);
        writeModuleTimingSeparator('=');
    }

    if (left == 0) {
        onGameTimeout();
        clockRunning = false;
    }
}

void BrakkoServer::onGameTimeout()
{
    addLog(tr("Game Over,timeout!"), LOG_LEVEL_SYSTEM);
    checkGameOver();
}

void BrakkoServer::checkGameOver()
{
    if (!clockRunning)
        return;
    if (!isFight(gameStatusRecord.timeLeft)) {
        // Nothing is decided during the start countdown.
        gameStatusRecord.winner = WINNER_NONE;
        return;
    }

    const int redBase = redBaseUnheard ? gameStatusRecord.redBaseHp : ui.pb_base_A->value();
    const int blueBase = blueBaseUnheard ? gameStatusRecord.blueBaseHp : ui.pb_base_B->value();

    // Only robots whose module reports count; their hit points are the bars'.
    int hpTotal[2] = {0, 0};
    int alive[2] = {0, 0};
    for (int index = 0; index < ROBOT_COUNT; ++index) {
        if (gameStatusRecord.robotHp[index] == 0xFFFF)
            continue;
        const int side = index < ROBOTS_PER_TEAM ? 0 : 1;
        const int hp = robotRows[index]->hpBar->value();
        hpTotal[side] += hp;
        if (hp != 0)
            ++alive[side];
    }

    if (blueBase == 0 && redBase != 0) {
        gameStatusRecord.winner = WINNER_RED;
        gameStatusRecord.reason = REASON_BASE_DESTROYED;
    } else if (redBase == 0 && blueBase != 0) {
        gameStatusRecord.winner = WINNER_BLUE;
        gameStatusRecord.reason = REASON_BASE_DESTROYED;
    } else if (gameStatusRecord.timeLeft == 0) {
        gameStatusRecord.reason = REASON_TIMEOUT;
        gameStatusRecord.winner = timeoutWinner(redBase - blueBase, alive[0] - alive[1],
                                                hpTotal[0] - hpTotal[1]);
    } else {
        // The fight goes on; two bases at 0 wait for time 0.
        return;
    }
    gameOver();
}

quint8 BrakkoServer::timeoutWinner(int baseLead, int aliveLead, int hpLead)
{
    // The first difference in favour of one side decides: bases, then robots
    // alive, then the robots' total hit points.
    for (int redLead : {baseLead, aliveLead, hpLead}) {
        if (redLead > 0)
            return WINNER_RED;
        if (redLead < 0)
            return WINNER_BLUE;
    }
    return WINNER_DRAW;
}

void BrakkoServer::gameOver()
{
    ++gameOverCount;
    clockRunning = false;
    on_BTN_STOP_ALL_clicked();
    // A preparation still running finds no time left at its next tick.
    clockEnd = MatchClock::now();
    makeGameResult();
    httpManager.setGameStatus(GAME_STATUS_VALIDATING);
    emit gameStatusChanged(SCHEDULE_VALIDATING);
    showLog(tr("Game over!"));
    writeModuleTimingSeparator('-');
}

void BrakkoServer::on_BTN_STOP_ALL_clicked()
{
    ui.label_time_left_2->clear();
    sendGameControl(GAME_CTRL_STOP);
    clockRunning = false;
    countdownPlayer->stop();
    std::printf("Send Stop Command \n");
}

void BrakkoServer::makeGameResult()
{
    gameResult.timeUsed = int(clockStart.secsTo(MatchClock::now())) - int(COUNTDOWN_SECONDS);
    playedGame = httpManager.currentGame();
    const WebGame& game = playedGame;
    gameResult.redTeamId = game.red.id;
    gameResult.blueTeamId = game.blue.id;
    gameResult.no = game.round;
    gameResult.redBaseHp = gameStatusRecord.redBaseHp;
    gameResult.blueBaseHp = gameStatusRecord.blueBaseHp;
    for (int index = 0; index < ROBOT_COUNT; ++index)
        gameResult.robotHp[index] = gameStatusRecord.robotHp[index];

    switch (gameStatusRecord.winner) {
    case WINNER_DRAW:
        gameResult.result = tr("Draw");
        gameResult.winnerTeamId = gameResult.redTeamId;
        break;
    case WINNER_RED:
        gameResult.result = tr("Red team win,") + gameOverReasonText(gameStatusRecord.reason);
        gameResult.winnerTeamId = gameResult.redTeamId;
        break;
    case WINNER_BLUE:
        gameResult.result = tr("Blue team win,") + gameOverReasonText(gameStatusRecord.reason);
        gameResult.winnerTeamId = gameResult.blueTeamId;
        break;
    }
    gameStatusRecord.winnerTeamId = quint32(gameResult.winnerTeamId);

    confirmDlg->setTeamNames(game.red.name, game.blue.name);
    confirmDlg->showResult(gameResult);
    // Queued: the dialog opens from the event loop once the slot that ended
    // the match has returned.
    emit s_showConfirmDlg();
}

void BrakkoServer::onShowConfirmDlg()
{
    confirmDlg->execUntilAnswered();
}

void BrakkoServer::onScoreConfirmed(bool bValid)
{
    confirmDlg->accept();
    if (bValid) {
        matchResultConfirmed = true;
        gameResult.comment = confirmDlg->szComment;
        httpManager.setGameStatus(GAME_STATUS_READY);
        emit gameStatusChanged(SCHEDULE_FINISHED);
        // Stored and reported with the game, winner and criterion of the
        // match as it ended, whatever the console does meanwhile.
        const int criterion = gameStatusRecord.reason == REASON_NONE ? -1 : int(gameStatusRecord.reason);
        resultDelivery->deliver(gameResult, playedGame.gameId, criterion);
    } else {
        httpManager.setGameStatus(GAME_STATUS_REPLAY);
    }
}

void BrakkoServer::on_BTN_PAUSE_clicked()
{
    if (clockPaused) {
        // One second more, so that the first tick after resuming shows the
        // frozen value again.
        clockEnd = MatchClock::now().addSecs(qint64(gameStatusRecord.timeLeft) + 1);
        ui.BTN_PAUSE->setText(tr("Pause"));
    } else {
        ui.BTN_PAUSE->setText(tr("Resume"));
    }
    clockPaused = !clockPaused;
}

void BrakkoServer::on_BTN_RESET_clicked()
{
    countdownPlayer->stop();
    announcementDlg->setCountdown("--:--");
    ui.label_time_left_2->clear();

    sendGameControl(GAME_CTRL_RESET);
    clockRunning = false;

    ui.label_time_left->setText(minutesSecondsText(FIGHT_SECONDS));
    gameStatusRecord.timeLeft = 0;
    gameStatusRecord.winner = WINNER_NONE;

    std::printf("Send Reset Command to All\n");
    emit gameStatusChanged(SCHEDULE_PREPARING);
    httpManager.setGameStatus(GAME_STATUS_READY);

    // Results that wait to be reported go on: a reset does not drop them.
    redWarnings = 0;
    blueWarnings = 0;
    ui.label_red_wcnt->setNum(0);
    ui.label_blue_wcnt->setNum(0);
}

void BrakkoServer::on_BTN_FIRST_ROUND_clicked()
{
    gameResult.round = 1;
    announcementDlg->setCurrentRound(gameResult.round);
}

void BrakkoServer::on_BTN_SECOND_ROUND_clicked()
{
    gameResult.round = 2;
    announcementDlg->setCurrentRound(gameResult.round);
}

void BrakkoServer::onRoundChanged(int no, const TeamInfo& redTeam, const TeamInfo& blueTeam)
{
    gameResult.no = no;
    gameResult.redTeamId = redTeam.TeamID;
    gameResult.blueTeamId = blueTeam.TeamID;
    std::printf("Round [ %d ]  %d VS %d \n", no + 1, redTeam.TeamID, blueTeam.TeamID);
}
