// Settings, web login and web status, the result report, and the console's
// buttons of the announcement board.
#include "announcementdlg.h"
#include "brakkoserver.h"
#include "consoleprint.h"
#include "datamanager.h"
#include "dataprotection.h"
#include "resultdelivery.h"
#include "windowplacement.h"

#include <QFileInfo>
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
    // Told once; then the label says that the console keeps asking.
    if (!divisionsFailureTold)
        showServerNotReachable();
    divisionsFailureTold = true;
    ui.label_login_result->setText(tr("Web server not reachable, retrying ..."));
    askForDivisionsAgain();
}

// Until the first list with a division comes, the web login has nothing to
// offer: ask again, spaced.
void BrakkoServer::askForDivisionsAgain()
{
    if (!divisionsRetryTimer) {
        divisionsRetryTimer = new QTimer(this);
        divisionsRetryTimer->setSingleShot(true);
        connect(divisionsRetryTimer, &QTimer::timeout, &httpManager, &HttpManager::queryDivisions);
    }
    divisionsRetryTimer->start(divisionsRetryDelay.next());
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
    if (ui.cb_divisions->count() == 0) {
        // Answered, with nothing to offer yet.
        ui.label_login_result_icon->clear();
        ui.label_login_result->setText(tr("Querying divisions ..."));
        askForDivisionsAgain();
        return;
    }
    ui.label_login_result_icon->clear();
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

// How many confirmed results still wait to be stored or reported, beside the
// web login; the tool tip says which and what for.
void BrakkoServer::showResultsWaiting()
{
    const int waiting = resultDelivery->waitingCount();
    ui.label_results_waiting->setText(waiting == 0 ? QString()
                                      : waiting == 1 ? tr("1 result waiting")
                                                     : tr("%1 results waiting").arg(waiting));
    ui.label_results_waiting->setToolTip(resultDelivery->waitingSummary());
}

// A problem the referee must see before a match is played: in the log and
// in a box over the window, which does not hold up the match.
void BrakkoServer::showProblem(const QString& text)
{
    showLog(text);
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Warning"), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Opened from the event loop: at start-up over the window once it shows.
    QTimer::singleShot(0, box, [box] { box->open(); });
}

// The results that wait are kept beside the console's settings: not with
// the database, whose folder may be the one that fails.
void BrakkoServer::initResultDelivery()
{
    const QString folder = QFileInfo(consoleSettings().fileName()).absolutePath();
    resultDelivery = new ResultDelivery(httpManager, folder + QStringLiteral("/BrakkoServer-results.json"), this);
    connect(resultDelivery, &ResultDelivery::logLine, this, &BrakkoServer::showLog);
    connect(resultDelivery, &ResultDelivery::storeFailed, this, &BrakkoServer::showProblem);
    connect(resultDelivery, &ResultDelivery::waitingChanged, this, &BrakkoServer::showResultsWaiting);
}

// The records must be usable before the first match: a database that opens
// may still refuse every write, or not be SQLite at all. Then the results
// that wait from the last run go on.
void BrakkoServer::startResultDelivery()
{
    DataManager* data = DataManager::instance();
    QString cause;
    if (!data->isUsable(&cause))
        showProblem(tr("The match database %1 cannot be used (%2): confirmed results are kept and stored "
                       "once it can be used.")
                        .arg(data->filePath(), cause));
    if (!logFolderProblem.isEmpty())
        showProblem(logFolderProblem);
    resultDelivery->start();
}

// Asks the referee while confirmed results wait: kept for the next start,
// or lost when their file cannot be written.
bool BrakkoServer::mayQuitWhileResultsWait()
{
    const int waiting = resultDelivery->waitingCount();
    if (waiting == 0)
        return true;
    QString cause;
    if (resultDelivery->keptForNextStart(&cause))
        return askReferee(tr("Confirmed results that still wait to be stored or reported: %1. They are kept and "
                             "sent at the next start. Quit now?")
                              .arg(waiting));
    return askReferee(tr("Confirmed results that still wait to be stored or reported: %1. They cannot be kept "
                         "in %2 (%3): quitting now loses them. Quit now?")
                          .arg(waiting)
                          .arg(resultDelivery->filePath(), cause));
}

// The console quits: the report in flight gets its answer, and the log says
// what still waits and whether the next start has it.
void BrakkoServer::finishResultDelivery()
{
    resultDelivery->finishForQuit();
    const int waiting = resultDelivery->waitingCount();
    if (waiting == 0)
        return;
    QString cause;
    if (resultDelivery->keptForNextStart(&cause))
        showLog(tr("Confirmed results that still wait: %1, kept in %2 for the next start.")
                    .arg(waiting)
                    .arg(resultDelivery->filePath()));
    else
        showLog(tr("Confirmed results that still wait: %1, lost with this quit: they cannot be kept in %2 (%3).")
                    .arg(waiting)
                    .arg(resultDelivery->filePath(), cause));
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
