#include "karvona.h"

#include "clientresources.h"
#include "commandmanager.h"
#include "controlstatushandler.h"
#include "controlstatuslock.h"
#include "inputlayer.h"
#include "labelupdates.h"
#include "logindlg.h"
#include "netprotocol.h"
#include "scopedlock.h"
#include "scoredlg.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPixmapCache>
#include <QProcess>
#include <QScreen>
#include <QTcpSocket>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QUdpSocket>

#include <cstdio>

namespace {

constexpr int kControlPeriodMs = 10;
constexpr int kWatchdogPeriodMs = 500;
constexpr int kCaptureDelayMs = 50;
constexpr int kPixmapCacheKb = 256 * 1024;

} // namespace

Karvona::Karvona(QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags),
      hud(HudScale::forScreen(QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize()))
{
    initClientResources();
    ui.setupUi(this);
    openClientLog();
    setAttribute(Qt::WA_TranslucentBackground, true);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The HUD's images are full-window frames and hit pictures of up to 8 MB
    // each when decoded; they and the fades' cached frames stay decoded, so
    // that a hit does not stall the HUD while a picture is read again.
    QPixmapCache::setCacheLimit(kPixmapCacheKb);
    // The forms' Chinese face, which Linux lacks: looking a missing family up
    // again at every style change costs a hit tens of milliseconds. "Arial"
    // resolves through fontconfig.
    QFont::insertSubstitution("微软雅黑", "WenQuanYi Micro Hei");
    buildHud();
    ui.centralWidget->setStyleSheet("background-color:transparent;");

    // Serial devices: the enumerator reports the ports already present at once.
    pDataDevice = new CommandManager;
    pControllerDevice = new CommandManager;
    enumerator = new PortEnumerator(this);
    connect(enumerator, &PortEnumerator::deviceDiscovered, this, &Karvona::onDeviceConnected);
    connect(enumerator, &PortEnumerator::deviceRemoved, this, &Karvona::onDeviceRemoved);
    enumerator->setUpNotifications();
    pDataDevice->setCallBack(this);
    pControllerDevice->setCallBack(this);

    tcpSocket = new QTcpSocket(this);
    connect(tcpSocket, &QTcpSocket::readyRead, this, &Karvona::onTCPReadyRead);
    connect(tcpSocket, &QTcpSocket::disconnected, this, &Karvona::onTCPDisconnected);

    loginDlg = new LoginDlg(this);
    loginDlg->setMouseTracking(true);
    connect(loginDlg, &LoginDlg::loginRequest, this, &Karvona::onLoginRequest);

    scoreDlg = new ScoreDlg(this);
    scoreDlg->hide();

    initHotkeys();

    // The control thread sends the control record every 10 ms from here on.
    controlThread = new QThread(this);
    controlTimer = new QTimer;
    ctrlHandler = new ControlStatusHandler;
    {
        ScopedLock lock(&controlStatusLock);
        ctrlHandler->stControlStatus = ControlStatusRecord{};
    }
    ctrlHandler->setCommandManager(pControllerDevice);
    connect(controlTimer, &QTimer::timeout, ctrlHandler, &ControlStatusHandler::onSendCtrlStatus);
    connect(this, &Karvona::exitApp, controlTimer, &QTimer::stop);
    // The quit is queued behind the stop in the control thread: called at
    // once, it could end the thread's loop before the stop is delivered, and
    // the timer would then be destroyed still running from the GUI thread.
    connect(this, &Karvona::exitApp, controlTimer, [thread = controlThread] { thread->quit(); });
    controlTimer->setTimerType(Qt::PreciseTimer);
    controlTimer->start(kControlPeriodMs);
    controlTimer->moveToThread(controlThread);
    ctrlHandler->moveToThread(controlThread);
    // Connected before the thread writes: a write time-out is then reported
    // from the first tick on, also one while the start-up box below is open,
    // which would otherwise be lost and leave the Controller silent.
    connect(this, &Karvona::comPortError, this, &Karvona::onCOMPortError);
    controlThread->start(QThread::InheritPriority);

    effectTimer = new QTimer(this);
    effectTimer->setSingleShot(true);
    connect(effectTimer, &QTimer::timeout, this, &Karvona::onEffectTimeout);

    registerRawMouse();
    startCapturePreview();

    // Also the normal geometry, for a display without a window manager to
    // honour the full-screen request.
    setGeometry(screen()->geometry());
    showFullScreen();
    placeFixedWidgets();
    QTimer::singleShot(kCaptureDelayMs, this, &Karvona::onActiveWindow);
    watchdogTimer.start(kWatchdogPeriodMs, this);
    initClientMiniMap();

    groupAddress = QHostAddress(QString::fromLatin1(STATUS_MULTICAST_GROUP));
    udpSocket = new QUdpSocket(this);
    // Shared, so that a second station on the same machine binds too.
    udpSocket->bind(QHostAddress::AnyIPv4, STATUS_MULTICAST_PORT, QUdpSocket::ShareAddress);
    udpSocket->joinMulticastGroup(groupAddress);
    connect(udpSocket, &QUdpSocket::readyRead, this, &Karvona::processPendingDatagrams);

    // From the control thread, queued.
    connect(ctrlHandler, &ControlStatusHandler::weaponOverload, this, &Karvona::onWeaponOverload);
}

Karvona::~Karvona()
{
    udpSocket->leaveMulticastGroup(groupAddress);
    closeClientLog();
    emit exitApp();
    disconnectFromServer();
    // The sockets outlive this body; a late close must not reach the window.
    tcpSocket->disconnect(this);
    udpSocket->disconnect(this);
    controlThread->wait();
    delete controlTimer;
    ctrlHandler->setCommandManager(nullptr);
    delete ctrlHandler;
    delete pDataDevice;
    delete pControllerDevice;
    // The children go with the base: the capture preview's process object
    // kills a Pixolet that still runs and waits for it.
}

void Karvona::startCapturePreview()
{
    auto* preview = new QProcess(this);
    preview->start(QCoreApplication::applicationDirPath() + "/Pixolet", QStringList());
    // A program that cannot be run is known as soon as the start fails.
    if (!preview->waitForStarted())
        QMessageBox::critical(this, "error", "Start Process Error!", QMessageBox::Ok);
}

void Karvona::placeFixedWidgets()
{
    messagePanel->move(hud.point(1620, 550));
    ownNumberLabel->move(hud.point(15, 1005));
    countdownLabel->move(hud.point(890, 480));
}

void Karvona::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    if (id == mouseIdleTimer.timerId()) {
        {
            ScopedLock lock(&controlStatusLock);
            ctrlHandler->stControlStatus.mouseDX = 0;
            ctrlHandler->stControlStatus.mouseDY = 0;
        }
        mouseIdleTimer.stop();
    } else if (id == warningTimer.timerId()) {
        // Left running: it clears the empty label until a warning restarts it.
        clearLabel(warningLabel);
    } else if (id == watchdogTimer.timerId()) {
        watchdogTick();
    } else if (id == floatTimer.timerId()) {
        moveHealFloats();
    } else if (id == overlayTimer.timerId()) {
        overlayLabel->hide();
        overlayTimer.stop();
    } else if (id == heatTimer.timerId()) {
        heatBar->hide();
        clearLabel(heatLabel);
    } else {
        QMainWindow::timerEvent(event);
    }
}
