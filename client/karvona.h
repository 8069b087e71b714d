#pragma once

#include "hudscale.h"
#include "icallback.h"
#include "portenumerator.h"
#include "teammateslot.h"
#include "ui_karvona.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QMainWindow>
#include <QString>

class CommandManager;
class ControlStatusHandler;
class LoginDlg;
class MiniMapItem;
class PictureLabel;
class ScoreDlg;
class QFile;
class QGraphicsScene;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QShortcut;
class QTcpSocket;
class QTextEdit;
class QThread;
class QTimer;
class QUdpSocket;
struct RawMouseMotion;
struct RobotStatusRecord;
struct GameStatusRecord;

// Kinds of the lines of the HUD's message panel.
enum MessageKind {
    MESSAGE_INFO = 0,
    MESSAGE_MSG = 1,
    MESSAGE_CTRL = 2,
};

// The operator station's main window: a full-screen, frameless, translucent,
// always-on-top HUD over the capture preview. It holds the link to the
// console, the two serial devices and the control thread. The implementation
// is split over the karvona*.cpp files by concern.
class Karvona : public QMainWindow, public ICallBack
{
    Q_OBJECT

public:
    explicit Karvona(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~Karvona() override;

    // ICallBack of both serial devices, on their threads (karvona_devices.cpp)
    void onFrameReceived(const unsigned char* frame) override;
    void onWriteTimeout() override;

signals:
    void exitApp();
    // Emitted on the control thread when a write to the Controller times out.
    void comPortError();

protected:
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    // Serial devices (karvona_devices.cpp)
    void onDeviceConnected(const PortInfo& info);
    void onDeviceRemoved(const PortInfo& info);
    void onCOMPortError();

    // Hot keys (karvona_hotkeys.cpp)
    void onHotkeyActivied();

    // Server link (karvona_link.cpp)
    void onLoginRequest(int reqType);
    void processPendingDatagrams();
    void onTCPReadyRead();
    void onTCPDisconnected();

    // HUD reactions (karvona_reactions.cpp)
    void onEffectTimeout();

    // Mouse capture and foreground (karvona_control.cpp)
    void onActiveWindow();

    // HUD reactions (karvona_reactions.cpp)
    void onWeaponOverload(int step, bool bOverload);
    void showDebugMessage(QString szText);

private:
    // HUD layout (karvona_hud.cpp)
    void buildHud();
    void buildLeftPanel();
    void buildTopPanel();
    void buildCenterPanel();
    void buildBottomPanel();
    void buildRightPanel();
    void buildMessagePanel();
    void buildHeatWidget();
    void placeFixedWidgets();
    void fitCenterPanel();

    // Server link (karvona_link.cpp)
    bool connectToServer(const QString& address, quint16 port);
    void disconnectFromServer();
    bool isConnected() const;
    void sendPacket(quint8 receiver, quint8 type, const void* data, int length);
    void walkTcpBacklog();
    void walkDatagramBacklog();
    int parsePackets(const QByteArray& buffer, QDeadlineTimer until = QDeadlineTimer(QDeadlineTimer::Forever));
    void handleLoginReply(const QByteArray& payload);
    void handleRobotStatus(const RobotStatusRecord& record);
    void handleOwnStatus(const RobotStatusRecord& record);
    void handleGameStatus(const GameStatusRecord& record);
    void handleGameControl(quint8 code);
    void handleNames(const QByteArray& payload);
    void resetHud();
    void watchdogTick();
    void ageTeammates();
    void tryReconnect();
    int ownTeam() const;

    // HUD reactions (karvona_reactions.cpp)
    void appendMessage(int kind, const QString& text);
    void showWarning(const QString& text, int ms);
    void showWarningOverlay(int kind, int ms);
    void showCountdown(int n, int ms);
    void endCountdown();
    void updateOwnHp(const RobotStatusRecord& record);
    void showAttackDirection(int hitPosition, int damage, int ms);
    void showHealFloat(int amount);
    void moveHealFloats();
    void updateBaseHp(int hp);
    void showWeakpoint(quint32 weakpointFlags);
    void updateTeammate(const RobotStatusRecord& record);
    void showTeammate(int slot, int number, int maxHp, int hp, int x, int y);
    void freeTeammateSlot(TeammateSlot& slot);
    void addShadow(QLabel* widget);  // karvona_hud.cpp

    // Minimap and teammate panel (karvona_panels.cpp)
    void initClientMiniMap();
    void buildTeammatePanel();

    // Raw mouse, mouse capture and foreground (karvona_control.cpp)
    void registerRawMouse();
    void onRawMouseMotion(const RawMouseMotion& motion);
    void setMouseCapture(bool on);
    void forceForeground();

    // Hot keys (karvona_hotkeys.cpp)
    void initHotkeys();
    void sendSuicideRequest();

    // Log file (karvona_log.cpp)
    void openClientLog();
    void appendClientLog(const QString& text);
    void closeClientLog();

    // Pixolet, the capture preview beneath the HUD (karvona.cpp)
    void startCapturePreview();

    // Tests reach the window's state through this.
    friend struct KarvonaTestAccess;

    Ui::KarvonaClass ui;
    HudScale hud;   // the HUD's 1920x1080 lengths to the screen's

    // Serial devices
    PortEnumerator* enumerator = nullptr;
    CommandManager* pDataDevice = nullptr;
    CommandManager* pControllerDevice = nullptr;
    QString szControllerPortName;

    // Control thread
    ControlStatusHandler* ctrlHandler = nullptr;  // lives in controlThread
    QThread* controlThread = nullptr;
    QTimer* controlTimer = nullptr;               // lives in controlThread
    bool bMouseCaptured = false;

    // Server link
    QTcpSocket* tcpSocket = nullptr;
    QUdpSocket* udpSocket = nullptr;
    QHostAddress groupAddress;
    // What the console sent and the station has not walked yet: whole
    // messages left to the next slice of a long read, and the start of a
    // message that the end of the last read cut off.
    QByteArray tcpBacklog;
    bool tcpSliceQueued = false;
    // The console's datagrams read and not walked yet, oldest first.
    QList<QByteArray> datagramBacklog;
    bool datagramSliceQueued = false;
    int nMulticastSilence = 5;
    int nGameStatusSilence = 10;
    int nOwnStatusSilence = 0;
    bool bCountdown = false;
    quint8 ucOwnAddr = 0;
    LoginDlg* loginDlg = nullptr;
    ScoreDlg* scoreDlg = nullptr;

    // Timers
    QTimer* effectTimer = nullptr;
    QBasicTimer mouseIdleTimer;
    QBasicTimer warningTimer;
    QBasicTimer watchdogTimer;
    QBasicTimer floatTimer;
    QBasicTimer overlayTimer;
    QBasicTimer heatTimer;

    // HUD reactions
    QList<QWidget*> floatLabels;  // floating heal widgets, oldest first
    int nLastBaseHp = 0;
    int nLastOwnHp = 0;
    int lastHeatStep = 0;         // the heat last given to onWeaponOverload

    // HUD layers and widgets, bottom to top
    PictureLabel* backgroundLabel = nullptr;
    QWidget* hudWidget = nullptr;
    QGridLayout* hudGrid = nullptr;
    QWidget* topPanel = nullptr;
    QWidget* rightPanel = nullptr;
    QWidget* centerPanel = nullptr;
    QWidget* bottomPanel = nullptr;
    QWidget* leftPanel = nullptr;
    QLabel* ownNameLabel = nullptr;
    QLabel* ownTypeLabel = nullptr;
    QLabel* hpValueLabel = nullptr;
    QLabel* hpMaxLabel = nullptr;
    QProgressBar* hpBar = nullptr;
    QLabel* ownNumberLabel = nullptr;
    QLabel* clockLabel = nullptr;
    QLabel* warningLabel = nullptr;
    QLabel* centerLabel = nullptr;
    PictureLabel* attackOverlay = nullptr;
    QPropertyAnimation* attackAnimation = nullptr;
    QLabel* blueDrawLabel = nullptr;
    QLabel* blueNameLabel = nullptr;
    QLabel* redNameLabel = nullptr;
    QLabel* redDrawLabel = nullptr;
    QProgressBar* blueBaseBar = nullptr;
    QProgressBar* redBaseBar = nullptr;
    QLabel* infoLabel1 = nullptr;
    QLabel* weakpointLabel = nullptr;
    QLabel* debugLabel = nullptr;
    QLabel* infoLabel4 = nullptr;
    QLabel* infoLabel5 = nullptr;
    QLabel* minimapFrame = nullptr;
    QTextEdit* messagePanel = nullptr;
    QWidget* heatWidget = nullptr;
    QProgressBar* heatBar = nullptr;
    QLabel* heatLabel = nullptr;
    QLabel* overlayLabel = nullptr;
    QLabel* countdownLabel = nullptr;

    // Minimap, teammates, hot keys, log
    QGraphicsScene* mapScene = nullptr;
    MiniMapItem* ownMarker = nullptr;
    TeammateSlot teammates[TEAMMATE_SLOT_COUNT];
    QWidget* teammatePanel = nullptr;
    QShortcut* quitShortcut = nullptr;
    QShortcut* loginShortcut = nullptr;
    QShortcut* effectsShortcut = nullptr;
    QShortcut* suicideShortcut = nullptr;
    QFile* logFile = nullptr;
};
