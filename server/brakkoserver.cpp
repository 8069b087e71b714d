/*
 * Builds the referee console's main window, wires it to its sources of events and takes it down
 * again. The constructor sets up the form, logs, robot rows and TCP server, then device discovery,
 * database, web replies and side windows, and starts result delivery last. Robot frames cross from
 * a serial event thread to the GUI thread through robotCmdReceived, which makes the sender wait;
 * timers drive the periodic work. closeEvent finishes result delivery and closes the side windows,
 * while the destructor cuts the frame path before it frees logs, rows and windows.
 */
#include "brakkoserver.h"
#include "announcementdlg.h"
#include "datamanager.h"
#include "netprotocol.h"
#include "resultdelivery.h"
#include "weakpointconfig.h"

#include "confirmdlg.h"

#include <QCloseEvent>
#include <QFile>
#include <QFont>
#include <QGraphicsView>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <iterator>

BrakkoServer::BrakkoServer(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    // The server library is static: register its images explicitly.
    Q_INIT_RESOURCE(console);

    // Stand-ins for the Windows fonts the forms name, before the form asks
    // for them: a narrow face keeps the large clock digits inside their labels.
    QFont::insertSubstitution("Agency FB", "Nimbus Sans Narrow");
    QFont::insertSubstitution("Arial Black", "DejaVu Sans");

    ui.setupUi(this);
    gameResult.redTeam = nullptr;
    gameResult.blueTeam = nullptr;
    gameResult.round = 1;

    tcpServer = new QTcpServer(this);
    connect(tcpServer, &QTcpServer::newConnection, this, &BrakkoServer::onNewConnectArrived);

    logsDlg = new LogsDlg(ui.widget);
    logsDlg->resize(ui.widget->width(), ui.widget->height());

    tickTimer = new QTimer(this);
    connect(tickTimer, &QTimer::timeout, this, &BrakkoServer::onTimeTick);
    heartbeatTimer = new QTimer(this);
    connect(heartbeatTimer, &QTimer::timeout, this, &BrakkoServer::onHeartbeat);

    initLogFiles();
    initRobotRows();
    initMiniMap();
    startServer(SERVER_TCP_PORT);

    logsDlg->show();
    logsDlg->setFixedHeight(height());

    // Ticks 20 times a second. Timeouts are delivered by the event loop, so starting the timer
    // here does not run onTimeTick in the middle of the remaining setup statements.
    tickTimer->start(50);

    serialEnumerator = new PortEnumerator(this);
    // Both signals are connected before setUpNotifications, since a device reported during that
    // call would otherwise be lost. The mapDevices check comes after it for the same reason:
    // devices found at once are then already entered.
    connect(serialEnumerator, &PortEnumerator::deviceDiscovered, this, &BrakkoServer::onDeviceConnected);
    connect(serialEnumerator, &PortEnumerator::deviceRemoved, this, &BrakkoServer::onDeviceRemoved);
    serialEnumerator->setUpNotifications();
    if (mapDevices.empty())
        logNoLinkDevice();

    const int baseMaxHp = maxHpForType(ROBOT_TYPE_BASE);
    for (QProgressBar* baseBar : {ui.pb_base_A, ui.pb_base_B}) {
        baseBar->setRange(0, baseMaxHp);
        // arg() replaces only %1 and leaves %v for the progress bar to fill with its current
        // value: a maximum of 5000 gives the format "%v/5000", shown as "1200/5000" at 1200.
        baseBar->setFormat(QString("%v/%1").arg(baseMaxHp));
    }

    ui.label_time_left_2->clear();

    initCountdownPlayer();

    ui.BTN_CLEAR_LOGS->hide();

    heartbeatTimer->start(1000);

    // The event thread waits until the GUI thread has handled its frame.
    qRegisterMetaType<const CommonHeader*>();
    // This signal must not be emitted on the GUI thread: a blocking connection within one thread
    // deadlocks. Only the pointer travels in the queued call, and the frame behind it stays valid
    // because the emitter is still waiting.
    connect(this, &BrakkoServer::robotCmdReceived, this, &BrakkoServer::onRobotCmdReceived,
            Qt::BlockingQueuedConnection);

    gameStatusRecord = GameStatusRecord::initial();

    ui.BTN_STOP_ALL->hide();

    // The one DataManager lives as long as the process; everyone reaches it
    // through its instance.
    if (!DataManager::instance())
        (new DataManager)->openDatabase(QStringLiteral("db"));
    // The reply signals get their receivers before initResultDelivery and on_btn_refresh_clicked
    // run, because a signal emitted before its connect is lost.
    connect(&httpManager, &HttpManager::divisionsReply, this, &BrakkoServer::onDivisionReplyFinished);
    connect(&httpManager, &HttpManager::loginResult, this, &BrakkoServer::onLoginResult);
    connect(&httpManager, &HttpManager::gameStatusReplied, this, &BrakkoServer::onGameStatusReplied);
    connect(&httpManager, &HttpManager::divisionsFailed, this, &BrakkoServer::onDivisionsFailed);
    initResultDelivery();
    on_btn_refresh_clicked();

    // Has no Qt parent, like announcementDlg below, so the destructor has to delete both.
    weakpointWnd = new weakpointconfig;
    weakpointWnd->setMainWindow(this);

    announcementDlg = new AnnouncementDlg;
    // Only created and connected here; page switching does not run until the timer is started.
    autoSwitchTimer = new QTimer(this);
    connect(autoSwitchTimer, &QTimer::timeout, this, &BrakkoServer::on_BTN_SWITCH_PAGE_clicked);

    confirmDlg = new ConfirmDlg(this);
    connect(confirmDlg, &ConfirmDlg::scoreConfirm, this, &BrakkoServer::onScoreConfirmed);
    // Queued, so the dialog opens from the event loop after the emitting code has returned, not in
    // the middle of it.
    connect(this, &BrakkoServer::s_showConfirmDlg, this, &BrakkoServer::onShowConfirmDlg,
            Qt::QueuedConnection);
    // The board follows the match: its selected game takes each new state.
    // Its roundChanged stays unconnected: a result takes its teams from the
    // web server's current game, like its winner, so the board's selection
    // must not replace them.
    connect(this, &BrakkoServer::gameStatusChanged, announcementDlg, &AnnouncementDlg::onGameStatusChanged);

    showLocalAddresses();
    loadMainSettings();

    std::fill(std::begin(moduleIds), std::end(moduleIds), 0u);

    reportTimer = new QTimer(this);
    connect(reportTimer, &QTimer::timeout, this, &BrakkoServer::onReportGameStatus);
    reportTimer->start(1000);

    // Widgets the console never offers.
    ui.BTN_STOP_ALL->hide();
    ui.groupBox_anno->hide();
    ui.btn_refresh->hide();
    ui.BTN_RED_PUNISH->hide();
    ui.BTN_BLUE_PUNISH->hide();

    // The preparation always runs from this button with 180 seconds.
    ui.BTN_3MIN->setText(tr("Prepare Start"));
    ui.BTN_PREPARE_START->hide();
    ui.lineEdit_prepareTime->hide();

    // Set after loadMainSettings, so the box is checked at every start, whatever was there before.
    ui.cb_autoStart->setChecked(true);

    // Runs last, when the database, the web reply connections and the confirm dialog are in place.
    startResultDelivery();
}

BrakkoServer::~BrakkoServer()
{
    confirmDlg->hide();
    // Must come before closeSerialLinks. Without a receiver, an event thread that emits the signal
    // returns at once; otherwise it would wait for the GUI thread, which is busy in this
    // destructor.
    disconnect(this, &BrakkoServer::robotCmdReceived, this, &BrakkoServer::onRobotCmdReceived);
    closeSerialLinks();

    // The loop goes over the addresses of the members so that each can be set to null after its
    // delete. All three logs must exist by now.
    for (QFile** log : {&serverLog, &moduleTimingLog, &weakpointLog}) {
        (*log)->close();
        // Checked after close, which flushes buffered lines, so the size is final. A run that
        // wrote nothing to a log leaves no empty file behind.
        if ((*log)->size() == 0)
            (*log)->remove();
        delete *log;
        *log = nullptr;
    }

    tickTimer->stop();

    detachStationSockets();
    if (uwbSocket)
        uwbSocket->close();
    if (multicastSocket)
        multicastSocket->close();
    tcpServer->close();
    delete minimapView;  // a top-level window without parent

    // The rows were created with new in initRobotRows and have no parent to delete them.
    // qDeleteAll leaves the dangling pointers in the container, hence the clear.
    qDeleteAll(robotRows);
    robotRows.clear();
    // Top-level without parent; no frame can reach it any more.
    delete weakpointWnd;
    weakpointWnd = nullptr;
    delete announcementDlg;
    announcementDlg = nullptr;
}

void BrakkoServer::closeEvent(QCloseEvent* event)
{
    // The referee closing the window is asked while results wait; a quit
    // signal is not.
    if (event->spontaneous() && !mayQuitWhileResultsWait()) {
        // Ignoring the event keeps the window open, and returning here leaves result delivery and
        // the side windows untouched. A close() called by the program is not spontaneous and skips
        // the question.
        event->ignore();
        return;
    }
    finishResultDelivery();
    // What the budgets held back since the timer's last count.
    logHeldBackLines();
    showLog(tr("Main window closed!"));
    // The map and the board are top-level windows that do not close along with this one, and while
    // one stays visible Qt does not count the last window as closed. They are closed here but
    // deleted in the destructor.
    if (minimapView)
        minimapView->close();
    announcementDlg->close();
    event->accept();
}

// Collects the form's numbered widgets into one RobotRow per robot. The arrays pair up by
// position, so index 0 takes label_name_1, pb_1 and BTN_KICK_OFF_1, and index 9 those numbered 10.
// An entry in the wrong place would tie a robot to another one's button or bar.
void BrakkoServer::initRobotRows()
{
    QLabel* const nameLabels[] = {ui.label_name_1, ui.label_name_2, ui.label_name_3, ui.label_name_4,
                                  ui.label_name_5, ui.label_name_6, ui.label_name_7, ui.label_name_8,
                                  ui.label_name_9, ui.label_name_10};
    QLabel* const typeLabels[] = {ui.label_power_1, ui.label_power_2, ui.label_power_3, ui.label_power_4,
                                  ui.label_power_5, ui.label_power_6, ui.label_power_7, ui.label_power_8,
                                  ui.label_power_9, ui.label_power_10};
    QLabel* const moduleLabels[] = {ui.label_status_1, ui.label_status_2, ui.label_status_3,
                                    ui.label_status_4, ui.label_status_5, ui.label_status_6,
                                    ui.label_status_7, ui.label_status_8, ui.label_status_9,
                                    ui.label_status_10};
    QPushButton* const kickOffButtons[] = {ui.BTN_KICK_OFF_1, ui.BTN_KICK_OFF_2, ui.BTN_KICK_OFF_3,
                                           ui.BTN_KICK_OFF_4, ui.BTN_KICK_OFF_5, ui.BTN_KICK_OFF_6,
                                           ui.BTN_KICK_OFF_7, ui.BTN_KICK_OFF_8, ui.BTN_KICK_OFF_9,
                                           ui.BTN_KICK_OFF_10};
    QPushButton* const shutdownButtons[] = {ui.BTN_SHUTDOWN_1, ui.BTN_SHUTDOWN_2, ui.BTN_SHUTDOWN_3,
                                            ui.BTN_SHUTDOWN_4, ui.BTN_SHUTDOWN_5, ui.BTN_SHUTDOWN_6,
                                            ui.BTN_SHUTDOWN_7, ui.BTN_SHUTDOWN_8, ui.BTN_SHUTDOWN_9,
                                            ui.BTN_SHUTDOWN_10};
    QProgressBar* const hpBars[] = {ui.pb_1, ui.pb_2, ui.pb_3, ui.pb_4, ui.pb_5,
                                    ui.pb_6, ui.pb_7, ui.pb_8, ui.pb_9, ui.pb_10};

    // Each array holds ten widgets, so ROBOT_COUNT must not exceed 10. Rows are appended in index
    // order, which makes the position in robotRows the robot's index.
    for (int index = 0; index < ROBOT_COUNT; ++index) {
        auto* row = new RobotRow;
        row->nameLabel = nameLabels[index];
        row->typeLabel = typeLabels[index];
        row->moduleLabel = moduleLabels[index];
        row->hpBar = hpBars[index];
        row->kickOffButton = kickOffButtons[index];
        // All kick-off buttons share this slot and the connection carries no row index, so the
        // slot has to find the row by itself; the same goes for the shutdown buttons.
        connect(row->kickOffButton, &QPushButton::clicked, this, &BrakkoServer::onKickOffClicked);

        row->shutdownButton = shutdownButtons[index];
        row->shutdownButton->setToolTip(tr("Click to shutdown the Car"));
        connect(row->shutdownButton, &QPushButton::clicked, this, &BrakkoServer::onShutdownClicked);

        // A row starts offline and without a socket, with an empty health bar and its shutdown
        // button hidden.
        row->online = 0;
        row->socket = nullptr;
        row->mapX = -1;
        row->mapY = -1;
        row->mapZ = 0;

        row->hpBar->setValue(0);
        row->hpBar->setStyleSheet("QProgressBar{background-color:yellow;}");

        row->shutdownButton->hide();
        robotRows.push_back(row);
    }
}
