/*
 * Sets up a whole match in one process: the console, two stations, a web server, a simulated link
 * device and a database, with working and settings folders of the rig's own. Match time comes from
 * a frozen clock that a timer nudges forward and tests push ahead in jumps, so a long match takes
 * seconds. Console dialogs are answered through a queue. Timers drive both clock and dialogs, so
 * any waiting has to keep the event loop running.
 */
#include "matchrig.h"

#include "confirmdlg.h"
#include "datamanager.h"
#include "matchclock.h"
#include "usbdeviceids.h"
#include "userconfig.h"
#include "vizi_ruzavovo.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QSqlQuery>
#include <QTest>

namespace {

// Ticks of the console and frames of the stations that a clock move waits for.
constexpr int SETTLE_MS = 250;
// How long a confirmation dialog may wait unanswered before the rig refuses it.
constexpr qint64 UNASKED_GRACE_MS = 3000;
// The match clock's own pace between the test's moves.
constexpr int PACE_MS = 50;

// Both stations use the same settings store, so it is cleared and rewritten just before each
// window is built; values of the station started before would otherwise remain.
void writeStationSettings(const MatchRig::Station& station)
{
    QSettings settings("Karvona", "BrakkoClient");
    settings.clear();
    settings.setValue("ServerAddress", "127.0.0.1");
    settings.setValue("RobotName", station.name);
    settings.setValue("RobotId", QString::number(station.number));
    settings.setValue("Team", station.team);
    settings.setValue("autoReconnect", true);
    settings.sync();
}

QString simulatedPort(const QString& portName)
{
    return QString("%1=%2:%3")
        .arg(portName)
        .arg(LINK_USB_VID, 4, 16, QLatin1Char('0'))
        .arg(LINK_USB_PID, 4, 16, QLatin1Char('0'));
}

QString& matchDatabaseFolder()
{
    static QString folder;
    return folder;
}

} // namespace

// The order matters: the settings are isolated before any are written, the working folder is
// entered before the windows exist, and the clock is frozen before the console can read it.
MatchRig::MatchRig()
{
    isolateUserConfig(configDir.path());
    QSettings("Karvona", "BrakkoServer").setValue("WebServerHost", "127.0.0.1");
    openMatchDatabase();
    QDir(workDir.path()).mkdir("Logs");
    previousDir = QDir::currentPath();
    QDir::setCurrent(workDir.path());
    answerer = std::make_unique<QuestionAnswerer>();

    webServer = std::make_unique<CompetitionServer>();
    webServer->start();

    linkDevice = std::make_unique<ModuleSimulator>();
    linkDevice->addModule(RED_BASE, 0xB1000001, 2000);
    linkDevice->addModule(BLUE_BASE, 0xB2000001, 2000);
    linkDevice->addModule(RED_1, 0xA1000001, 1000);
    linkDevice->addModule(RED_2, 0xA1000002, 1500);
    linkDevice->addModule(BLUE_1, 0xA2000001, 1000);
    linkDevice->addModule(BLUE_2, 0xA2000002, 1500);

    MatchClock::freeze(QDateTime(QDate(2026, 5, 13), QTime(14, 0, 0)));
    clockPace = new QTimer;
    // Adds 50 ms of match time per 50 ms tick, about real pace, and only while the event loop
    // runs.
    QObject::connect(clockPace, &QTimer::timeout, [] { MatchClock::advance(PACE_MS); });
    clockPace->start(PACE_MS);
    referee = new QTimer;
    referee->setInterval(20);
    unaskedGuard = new QTimer;
    QObject::connect(unaskedGuard, &QTimer::timeout, [this] { refuseUnaskedResult(); });
    unaskedGuard->start(100);
    startConsole();
    linkDevice->startReporting(REPORTS_PER_SECOND);

    tagcaster = std::make_unique<VIZIruzavovo>();
    tagcaster->show();

    redStation.name = "Hornet";
    redStation.team = 0;
    blueStation.name = "Mantis";
    blueStation.team = 1;
    startStation(redStation);
    startStation(blueStation);
}

// The windows go before the link device and the web server they talk to. The clock is released
// only after the timer that advances it is deleted.
MatchRig::~MatchRig()
{
    stopStation(redStation);
    stopStation(blueStation);
    tagcaster.reset();
    consoleWindow.reset();
    linkDevice.reset();
    webServer.reset();
    answerer.reset();
    delete unaskedGuard;
    delete referee;
    delete clockPace;
    MatchClock::release();
    QDir::setCurrent(previousDir);
}

void MatchRig::startConsole()
{
    // The console finds its link device present at start, as on match day.
    qputenv("KARVONA_SIMULATED_PORTS", simulatedPort(linkDevice->portName()).toLatin1());
    consoleWindow = std::make_unique<BrakkoServer>();
    qunsetenv("KARVONA_SIMULATED_PORTS");
    consoleWindow->show();
    linkDevice->waitForAttached(5000);
}

void MatchRig::restartConsole()
{
    // A confirmation still waiting is dropped first: its timer callback dereferences
    // consoleWindow, which is null while the wait below runs the event loop.
    referee->stop();
    QObject::disconnect(referee, nullptr, nullptr, nullptr);
    consoleWindow.reset();
    QTest::qWait(500);
    startConsole();
}

// Polled every 100 ms as a net for result dialogs that no test step expects. An armed referee, a
// queued answer or a closed dialog resets the measurement. Real time is used, not match time: a
// dialog first seen at 10000 is refused at the first poll from 13000 on and counted in unasked,
// and the -1 starts the next measurement afresh.
void MatchRig::refuseUnaskedResult()
{
    ConfirmDlg* dialog = consoleWindow ? ConsoleAccess::confirmDlg(*consoleWindow) : nullptr;
    if (!dialog || !dialog->isVisible() || referee->isActive() || answerer->pending() > 0) {
        unaskedSinceMs = -1;
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (unaskedSinceMs < 0) {
        unaskedSinceMs = now;
        return;
    }
    if (now - unaskedSinceMs < UNASKED_GRACE_MS)
        return;
    ++unasked;
    unaskedSinceMs = -1;
    answerer->enqueue({QStringLiteral("重赛"), QStringLiteral("Yes")});
}

// Returns at once; a 20 ms poll does the work when the dialog is visible and ready, if given,
// holds. A new call replaces the former one. The arguments are captured by value because the
// callback runs when the caller's references may be gone.
void MatchRig::confirmResultWhenAsked(const QString& comment, const QStringList& thenAnswers,
                                      const std::function<bool()>& ready)
{
    QObject::disconnect(referee, nullptr, nullptr, nullptr);
    QObject::connect(referee, &QTimer::timeout, [this, comment, thenAnswers, ready] {
        ConfirmDlg* dialog = ConsoleAccess::confirmDlg(*consoleWindow);
        if (!dialog->isVisible() || (ready && !ready()))
            return;
        // Stopped before answering, so that the same dialog is not answered again on the next
        // tick.
        referee->stop();
        dialog->findChild<QTextEdit*>("textEdit")->setPlainText(comment);
        answerer->enqueue(QStringList{QStringLiteral("确认存储")} + thenAnswers);
    });
    referee->start();
}

void MatchRig::playJudgedMatch(const QString& comment, const QStringList& thenAnswers)
{
    click("BTN_START");
    moveClockTo(299);
    // Armed before the click on the winner, which runs the console's handlers before it returns;
    // the Yes has to be waiting by then.
    confirmResultWhenAsked(comment, thenAnswers);
    answerer->enqueue({QStringLiteral("Yes")});
    click("BTN_RED_WIN");
}

QString MatchRig::databaseFolder()
{
    openMatchDatabase();
    return matchDatabaseFolder();
}

// Opened once per process and kept in a static folder that outlives each rig, so scores and
// results of one rig are still there for the next.
void MatchRig::openMatchDatabase()
{
    if (DataManager::instance())
        return;
    // One database for the whole test program, as the console keeps one for
    // the whole process; the two teams of the web server's game are in it.
    static QTemporaryDir folder;
    QDir(folder.path()).mkdir("databases");
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    (new DataManager)->openDatabase("db");
    QDir::setCurrent(previous);
    matchDatabaseFolder() = folder.path() + "/databases";
    QSqlQuery query;
    query.exec(QString("insert into UserInfo values (%1, '%2', '', '', '', '', '', '', '', '', 0, 0);")
                   .arg(CompetitionServer::RED_TEAM_ID)
                   .arg(CompetitionServer::RED_TEAM));
    query.exec(QString("insert into UserInfo values (%1, '%2', '', '', '', '', '', '', '', '', 0, 0);")
                   .arg(CompetitionServer::BLUE_TEAM_ID)
                   .arg(CompetitionServer::BLUE_TEAM));
}

void MatchRig::startStation(Station& station)
{
    stopStation(station);
    writeStationSettings(station);
    // Only its own Controller Device is plugged into each station.
    qputenv("KARVONA_SIMULATED_PORTS", simulatedPort(station.controller.portName()).toLatin1());
    station.window = std::make_unique<Karvona>();
    qunsetenv("KARVONA_SIMULATED_PORTS");
    station.window->show();
    station.frames = std::make_unique<ControlFrameCollector>(station.controller);
}

void MatchRig::stopStation(Station& station)
{
    station.window.reset();
    station.frames.reset();
    station.controller.drain();
}

PortInfo MatchRig::linkPort() const
{
    return PortInfo{linkDevice->portName(), "Referee module link", LINK_USB_VID, LINK_USB_PID};
}

void MatchRig::unplugLink()
{
    // Only the console's view of the ports changes; the simulated device itself keeps running.
    ConsoleAccess::enumerator(*consoleWindow)->removePort(linkPort());
}

void MatchRig::plugInLink()
{
    ConsoleAccess::enumerator(*consoleWindow)->announcePort(linkPort());
}

bool MatchRig::loginToWeb()
{
    auto* divisions = consoleWindow->findChild<QComboBox*>("cb_divisions");
    if (!QTest::qWaitFor([divisions] { return divisions->count() > 0; }, 10000))
        return false;
    consoleWindow->findChild<QLineEdit*>("lineEdit_user")->setText(CompetitionServer::USER);
    consoleWindow->findChild<QLineEdit*>("lineEdit_pwd")->setText(CompetitionServer::PASSWORD);
    click("btn_login");
    return QTest::qWaitFor([this] { return consoleText("label_r_name") == CompetitionServer::RED_TEAM; }, 10000);
}

bool MatchRig::stationsLoggedIn(int timeoutMs)
{
    return QTest::qWaitFor(
        [this] {
            // Both ends must agree: the station sees its connection and the console marks its row
            // online. Robot n is in row n - 1.
            return red().connected() && blue().connected()
                && ConsoleAccess::row(*consoleWindow, red().robotId() - 1)->online == 1
                && ConsoleAccess::row(*consoleWindow, blue().robotId() - 1)->online == 1;
        },
        timeoutMs);
}

void MatchRig::click(const char* buttonName)
{
    auto* button = consoleWindow->findChild<QAbstractButton*>(buttonName);
    if (!button)
        qFatal("no button %s", buttonName);
    button->click();
}

QString MatchRig::consoleText(const char* labelName)
{
    return consoleWindow->findChild<QLabel*>(labelName)->text();
}

QStringList MatchRig::consoleLog()
{
    QStringList lines;
    auto* list = ConsoleAccess::logs(*consoleWindow)->findChild<QListWidget*>("listWidget");
    // Drops the text up to the first tab: "14:00:00\tStart" is returned as "Start", and a line
    // without a tab as an empty one.
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text().section('\t', 1);
    return lines;
}

bool MatchRig::consoleLogHas(const QString& line)
{
    return consoleLog().contains(line);
}

void MatchRig::advance(int seconds)
{
    MatchClock::advance(qint64(seconds) * 1000);
    QTest::qWait(SETTLE_MS);
}

bool MatchRig::moveClockTo(int timeLeft, int timeoutMs)
{
    // Lands just above the wanted second; the clock's own pace does the rest.
    const int jump = int(status().timeLeft) - timeLeft - 1;
    // From 420 to 299 the jump is 120 s and lands on 300. With the clock already at or below the
    // target the jump is negative and nothing is moved.
    if (jump > 0)
        MatchClock::advance(qint64(jump) * 1000);
    const bool reached = QTest::qWaitFor([this, timeLeft] { return int(status().timeLeft) <= timeLeft; }, timeoutMs);
    QTest::qWait(SETTLE_MS);
    return reached;
}

// Stops first at 306 instead of jumping straight to 299, because the console has to run through
// the end of the preparation. The first step that times out makes the result false.
bool MatchRig::prepareAndStart()
{
    click("BTN_3MIN");
    // The preparation ends at 306; the console then starts the match by itself.
    return moveClockTo(306) && QTest::qWaitFor([this] { return status().timeLeft <= 305; }, 5000)
        && moveClockTo(299);
}

int MatchRig::storedResults(const QString& comment)
{
    QSqlQuery query;
    query.prepare("select count(*) from Scores where Remarks = ?");
    query.addBindValue(comment);
    // -1 marks a failed query, 0 a comment that no stored result carries.
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

QPair<int, int> MatchRig::teamScore(int teamId)
{
    QSqlQuery query;
    query.prepare("select Score, Total_Margin_HP from UserInfo where TeamID = ?");
    query.addBindValue(teamId);
    if (!query.exec() || !query.next())
        return {-1, -1};
    return {query.value(0).toInt(), query.value(1).toInt()};
}
