// Settings, web login and web status, the result report, and the console's
// buttons of the announcement board.
#include "announcementdlg.h"
#include "brakkoserver.h"
#include "consoleprint.h"
#include "datamanager.h"
#include "dataprotection.h"
#include "windowplacement.h"

#include <QHostAddress>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QSettings>
#include <QTimer>

namespace {

const int kAutoSwitchSeconds = 15;

// The console's settings store.
QSettings consoleSettings()
{
    return QSettings(QStringLiteral("Karvona"), QStringLiteral("BrakkoServer"));
}

} // namespace

void BrakkoServer::saveMainSettings()
{
    QSettings settings = consoleSettings();
    settings.setValue(QStringLiteral("IsMinimapVisible"), ui.cb_minimap_visible->isChecked());
    settings.setValue(QStringLiteral("AutoSwitch"), ui.cb_auto_switch->isChecked() ? kAutoSwitchSeconds : 0);
}

void BrakkoServer::loadMainSettings()
{
    const QSettings settings = consoleSettings();
    ui.cb_minimap_visible->setChecked(settings.value(QStringLiteral("IsMinimapVisible"), false).toBool());
    const int autoSwitch = settings.value(QStringLiteral("AutoSwitch"), 0).toInt();
    ui.cb_auto_switch->setChecked(autoSwitch != 0);
    if (ui.cb_auto_switch->isChecked())
        autoSwitchTimer->start(autoSwitch * 1000);
    else
        autoSwitchTimer->stop();

    ui.lineEdit_user->setText(settings.value(QStringLiteral("UserName")).toString());
    const QString sealedPassword = settings.value(QStringLiteral("Password")).toString();
    QByteArray password;
    if (!sealedPassword.isEmpty() && !DataProtection::unprotect(sealedPassword, password))
        printConsole(QStringLiteral("The saved web password cannot be unprotected\n"));
    ui.lineEdit_pwd->setText(QString::fromUtf8(password));
}

void BrakkoServer::on_cb_auto_switch_clicked(bool checked)
{
    saveMainSettings();
    const int seconds = consoleSettings()
                            .value(QStringLiteral("AutoSwitch"), 0)
                            .toInt();
    if (checked)
        autoSwitchTimer->start(seconds * 1000);
    else
        autoSwitchTimer->stop();
}

void BrakkoServer::on_cb_minimap_visible_clicked(bool)
{
    saveMainSettings();
}

void BrakkoServer::showLocalAddresses()
{
    QString title = windowTitle();
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        const QString text = address.toString();
        if (text.startsWith(QLatin1String("127.")) || text.startsWith(QLatin1String("169.")))
            continue;
        title += QStringLiteral(" - [") + text + QLatin1Char(']');
    }
    setWindowTitle(title);
}

void BrakkoServer::on_btn_refresh_clicked()
{
    if (httpManager.serverHost().isEmpty()) {
        showLoginFailure(tr("Web server not set"),
                         tr("The web server is not set: write WebServerHost=<its address> under [General] "
                            "in %1 and start the console again.")
                             .arg(consoleSettings().fileName()));
        return;
    }
    ui.label_login_result->setText(tr("Querying divisions ..."));
    httpManager.queryDivisions();
}

void BrakkoServer::onDivisionsFailed()
{
    showServerNotReachable();
}

void BrakkoServer::showServerNotReachable()
{
    showLoginFailure(tr("Web server not reachable"),
                     tr("The web server at %1 did not answer: check that it runs and that WebServerHost "
                        "in %2 names it.")
                         .arg(httpManager.serverHost(), consoleSettings().fileName()));
}

// The login group's text and failure icon, and how to mend it in the log.
void BrakkoServer::showLoginFailure(const QString& text, const QString& explanation)
{
    ui.label_login_result->setText(text);
    ui.label_login_result_icon->setPixmap(QPixmap(QStringLiteral(":/Resources/failure.png")));
    showLog(explanation);
}

void BrakkoServer::onDivisionReplyFinished(bool)
{
    ui.cb_divisions->clear();
    const QMap<QString, int>& divisions = httpManager.divisions();
    for (auto division = divisions.cbegin(); division != divisions.cend(); ++division)
        ui.cb_divisions->addItem(division.key(), division.value());
    if (ui.cb_divisions->count() > 0)
        ui.label_login_result->setText(tr("Please login ..."));

    // Log in by itself with the remembered account when its division is offered.
    const QString remembered = consoleSettings()
                                   .value(QStringLiteral("Division"))
                                   .toString();
    if (remembered.isEmpty())
        return;
    const int index = ui.cb_divisions->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return;
    ui.cb_divisions->setCurrentIndex(index);
    on_btn_login_clicked();
}

void BrakkoServer::on_btn_login_clicked()
{
    const QString division = ui.cb_divisions->currentText();
    const QString user = ui.lineEdit_user->text();
    const QString password = ui.lineEdit_pwd->text();

    const auto refuse = [this](const QString& text, QWidget* field) {
        ui.label_login_result->setText(text);
        ui.label_login_result_icon->setPixmap(QPixmap(QStringLiteral(":/Resources/failure.png")));
        field->setFocus();
    };
    if (division.isEmpty())
        return refuse(tr("Error:Please select a division"), ui.cb_divisions);
    if (user.isEmpty())
        return refuse(tr("Error:Please input username"), ui.lineEdit_user);
    if (password.isEmpty())
        return refuse(tr("Error:Please input password"), ui.lineEdit_pwd);

    ui.label_login_result_icon->clear();
    ui.label_login_result->setText(tr("Sending login request..."));
    httpManager.requestLogin(division, user, password);
}

void BrakkoServer::onLoginResult(int result)
{
    if (result == HttpManager::STATUS_NO_REPLY) {
        showServerNotReachable();
        return;
    }
    if (result != 0) {
        ui.label_login_result->setText(tr("Error:%1").arg(result));
        ui.label_login_result_icon->setPixmap(QPixmap(QStringLiteral(":/Resources/failure.png")));
        return;
    }

    QSettings settings = consoleSettings();
    settings.setValue(QStringLiteral("UserName"), ui.lineEdit_user->text());
    // The password is kept only in its protected form.
    const QString sealedPassword = DataProtection::protect(ui.lineEdit_pwd->text().toUtf8());
    if (sealedPassword.isEmpty()) {
        settings.remove(QStringLiteral("Password"));
        printConsole(QStringLiteral("The web password cannot be protected and is not saved\n"));
    } else {
        settings.setValue(QStringLiteral("Password"), sealedPassword);
    }
    settings.setValue(QStringLiteral("Division"), ui.cb_divisions->currentText());

    ui.label_login_result->setText(tr("Login OK"));
    ui.label_login_result_icon->setPixmap(QPixmap(QStringLiteral(":/Resources/ok.png")));
}

void BrakkoServer::onGameStatusReplied()
{
    const WebGame game = httpManager.currentGame();
    ui.label_stage->setText(game.stage);
    ui.label_round->setText(tr("%1").arg(game.round));
    ui.label_r_draw->setText(game.red.draw);
    ui.label_b_draw->setText(game.blue.draw);
    ui.label_r_name->setText(game.red.name);
    ui.label_b_name->setText(game.blue.name);
}

void BrakkoServer::onReportGameStatus()
{
    httpManager.querySchedule();
    httpManager.postHpReport(gameStatusRecord);
    ui.label_status->setText(httpManager.gameStatusText());
}

// The report is taken once, when the result is confirmed: its repeats send
// the same game, winner and criterion, whatever the console does meanwhile
// (the next match started, the schedule moved on).
void BrakkoServer::reportConfirmedResult(int retries)
{
    resultReport = ResultReport();
    resultReport.gameId = httpManager.currentGame().gameId;
    resultReport.winnerTeamId = int(gameStatusRecord.winnerTeamId);
    resultReport.criterion = gameStatusRecord.reason == REASON_NONE ? -1 : int(gameStatusRecord.reason);
    resultReport.comment = gameResult.comment;
    reportRetries = retries;
    reportResult();
}

void BrakkoServer::reportResult()
{
    httpManager.postResult(resultReport);
}

void BrakkoServer::onReportResultFailed(int status)
{
    if (reportRetries > 0) {
        --reportRetries;
        reportResult();
        return;
    }
    --reportRetries;
    showLog(tr("The result could not be reported to the web server (status %1)").arg(status));
}

// Stores the confirmed result; a result that cannot be stored must not go
// unnoticed, so the referee is told at once.
void BrakkoServer::storeGameResult()
{
    const int code = DataManager::instance()->saveGameResult(gameResult);
    if (code == DataManager::DB_OK)
        return;
    const QString text = code == DataManager::DB_NOT_OPEN
        ? tr("The result was not stored: the database is not open.")
        : tr("The result was not stored: the database refused it.");
    showLog(text);
    QMessageBox::critical(this, tr("Error"), text);
}

void BrakkoServer::on_BTN_SHOW_ANNOUNCEMENT_clicked()
{
    announcementDlg->showNormal();
    announcementDlg->move(50, 50);
    // Where the board is larger than the screen less 50 pixels (it is
    // 1920x1080), it goes as far up and left as its frame allows.
    WindowPlacement::keepWithinScreen(announcementDlg);
    announcementDlg->raise();
    announcementDlg->activateWindow();
}

void BrakkoServer::on_BTN_MOVE_UP_clicked()
{
    announcementDlg->selectPreviousGame();
    ui.BTN_FIRST_ROUND->setChecked(true);
    on_BTN_FIRST_ROUND_clicked();
}

void BrakkoServer::on_BTN_MOVE_DOWN_clicked()
{
    announcementDlg->selectNextGame();
    ui.BTN_FIRST_ROUND->setChecked(true);
    on_BTN_FIRST_ROUND_clicked();
}

void BrakkoServer::on_BTN_SWITCH_PAGE_clicked()
{
    announcementDlg->switchPage();
}
