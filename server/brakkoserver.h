#pragma once

#include "gameresult.h"
#include "frameformat.h"
#include "gamestatusrecord.h"
#include "httpmanager.h"
#include "icallback.h"
#include "logbudget.h"
#include "logsdlg.h"
#include "matchtypes.h"
#include "portenumerator.h"
#include "retrydelay.h"
#include "robotrow.h"
#include "ui_brakkoserver.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

Q_DECLARE_METATYPE(const CommonHeader*)

class ConfirmDlg;
struct NetMessage;
struct StatusReport;
class CommandManager;
class EventThreadControl;
class QCloseEvent;
class QFile;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QMediaPlayer;
class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;
class AnnouncementDlg;
class ResultDelivery;
struct TeamInfo;
class weakpointconfig;

// The referee console's main window. It owns every piece of the console; the
// implementation is split over the brakkoserver*.cpp files by concern.
class BrakkoServer : public QWidget, public ICallBack
{
    Q_OBJECT

public:
    explicit BrakkoServer(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~BrakkoServer() override;

    // Logging: server log file, log window, or both (brakkoserver_logs.cpp)
    void writeServerLog(const QString& text);
    void addLog(const QString& text, int level);
    void showLog(const QString& text);

    // Referee modules (brakkoserver_modules.cpp)
    // One short frame to every link device, in port-name order.
    void sendSerialCommand(std::uint8_t address, std::uint8_t command, const unsigned char* data, int length);
    void sendKillCommand(std::uint8_t address);
    void sendBaseControl(int team, int hp, bool deducted);

    // ICallBack, on a link device's event thread (brakkoserver_modules.cpp)
    void onFrameReceived(const unsigned char* frame) override;
    void onWriteTimeout() override;
    void onLinkStopped(long error) override;

signals:
    // Emitted on a link device's event thread; blocks it until the frame is handled.
    void robotCmdReceived(const CommonHeader* pkg_hdr);
    // Match clock and result: a ScheduleState at each change of the match
    // state; the request to open the confirmation dialog (queued).
    void gameStatusChanged(int status);
    void s_showConfirmDlg();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    // Match clock and result (brakkoserver_match.cpp)
    void onTimeTick();
    void on_BTN_3MIN_clicked();
    void on_BTN_PREPARE_START_clicked();
    void on_BTN_START_clicked();
    void on_BTN_PAUSE_clicked();
    void on_BTN_STOP_ALL_clicked();
    void on_BTN_RESET_clicked();
    void onShowConfirmDlg();
    void onScoreConfirmed(bool bValid);
    void on_BTN_FIRST_ROUND_clicked();
    void on_BTN_SECOND_ROUND_clicked();
    void onRoundChanged(int no, const TeamInfo& redTeam, const TeamInfo& blueTeam);

    // Referee decisions (brakkoserver_referee.cpp)
    void on_BTN_RED_WARNING_clicked();
    void on_BTN_BLUE_WARNING_clicked();
    void on_BTN_RED_PUNISH_clicked();
    void on_BTN_BLUE_PUNISH_clicked();
    void on_BTN_RED_WIN_clicked();
    void on_BTN_BLUE_WIN_clicked();
    void onKickOffClicked();
    void onShutdownClicked();
    void on_BTN_TEST_clicked();

    // Operator stations (brakkoserver_stations.cpp)
    void onNewConnectArrived();
    void onDisconnected();
    void onTCPReadyRead();
    void on_BTN_SEND_MSG_clicked();

    // Link supervision (brakkoserver_heartbeat.cpp)
    void onHeartbeat();

    // Minimap and UWB (brakkoserver_minimap.cpp)
    void processPendingDatagrams();
    void on_BTN_SHOW_MINIMAP_clicked();

    // Logs (brakkoserver_logs.cpp)
    void on_BTN_SHOW_LOGS_clicked();

    // Settings and web (brakkoserver_web.cpp)
    void onReportGameStatus();
    void on_cb_minimap_visible_clicked(bool checked);
    void on_cb_auto_switch_clicked(bool checked);
    void on_btn_refresh_clicked();
    void on_btn_login_clicked();
    void onDivisionReplyFinished(bool bOK);
    void onLoginResult(int result);
    void onGameStatusReplied();
    void onDivisionsFailed();

    // Referee modules (brakkoserver_modules.cpp)
    void onRobotCmdReceived(const CommonHeader* pkg_hdr);
    void onDeviceConnected(const PortInfo& info);
    void onDeviceRemoved(const PortInfo& info);
    void on_BTN_KILL_ALL_clicked();
    void on_BTN_RESET_ALL_clicked();

    // Announcement board (brakkoserver_web.cpp)
    void on_BTN_SHOW_ANNOUNCEMENT_clicked();
    void on_BTN_MOVE_UP_clicked();
    void on_BTN_MOVE_DOWN_clicked();
    void on_BTN_SWITCH_PAGE_clicked();

    // Weak-point window (brakkoserver_modules.cpp)
    void on_btn_wp_config_clicked();

private:
    // Start-up (brakkoserver.cpp)
    void initRobotRows();

    // Match clock and result (brakkoserver_match.cpp)
    void initCountdownPlayer();
    void updatePrepareClock();
    void startGameClock(int minutes, int seconds);
    void updateFightClock();
    void onGameTimeout();
    void checkGameOver();
    void gameOver();
    void makeGameResult();
    qint64 secondsToClockEnd() const;
    static quint8 timeoutWinner(int baseLead, int aliveLead, int hpLead);
    void playCountdownSound();
    void sendGameControl(quint8 code);
    void writeModuleTimingSeparator(char fill);

    // Referee decisions (brakkoserver_referee.cpp)
    bool askReferee(const QString& question);
    void sendTextToAllClients(const QString& text);
    void warnTeam(TeamSide team);
    void punishTeam(TeamSide team);
    void judgeWin(TeamSide team);
    int robotIndexOfButton(QObject* button, QPushButton* RobotRow::*which) const;

    // Operator stations (brakkoserver_stations.cpp)
    void startServer(quint16 port);
    void detachStationSockets();
    void sendToClient(quint8 index, quint8 type, const void* data, int length);
    void sendToAllClients(quint8 type, const void* data, int length);
    void sendToTeam(int team, quint8 type, const void* data, int length);
    void sendDatagram(quint8 type, const void* data, int length);
    void broadcastGameStatus();
    void forwardRobotStatus(const CommonHeader* frame);
    void broadcastTeamText();
    void handleStationMessage(QTcpSocket* socket, const NetMessage& message);
    void handleLogin(QTcpSocket* socket, int index, const NetMessage& message);
    void refuseLogin(QTcpSocket* socket, int index, const QString& name);
    void handleStationText(int index, const NetMessage& message);
    void handleSuicideRequest(int index, const NetMessage& message);
    int boundRobotIndex(const QTcpSocket* socket) const;
    bool isSlotOnline(int index) const;
    void writeToStation(int index, const QByteArray& message);
    QString sideWord(int robotId) const;
    int connectionsWithoutLogin() const;
    void closeWithoutLogin(QTcpSocket* socket);
    void closeWaitingConnectionForANewOne();
    void logStationEvent(QTcpSocket* socket, const QString& text, int level);
    void logStationChatter(QTcpSocket* socket, const QString& text, int level);
    void logForUnboundConnections(const QString& text);
    void logWithinBudget(LogBudget& budget, const QString& text, int level);
    void logHeldBackLines();
    struct StationConnection;
    void logHeldBackLinesOf(int index, StationConnection& connection);

    // Link supervision (brakkoserver_heartbeat.cpp)
    void markRobotOffline(int index);
    void showBaseAlert(QLabel* icon, bool alert);

    // Minimap and UWB (brakkoserver_minimap.cpp)
    void initMiniMap();
    void parseUwbDatagram(const QByteArray& datagram);
    void updateUwbPosition(quint8 tag, qint32 x, qint32 y);
    void updateClientMapPositions();

    // Logs (brakkoserver_logs.cpp)
    void initLogFiles();

    // Settings and web (brakkoserver_web.cpp)
    void saveMainSettings();
    void loadMainSettings();
    void showLocalAddresses();
    void showLoginFailure(const QString& text, const QString& explanation);
    void showServerNotReachable();
    void askForDivisionsAgain();
    void showResultsWaiting();
    void showProblem(const QString& text);
    void initResultDelivery();
    void startResultDelivery();
    bool mayQuitWhileResultsWait();
    void finishResultDelivery();

    // Referee modules (brakkoserver_modules.cpp)
    void closeLink(CommandManager* link);
    void pruneEndedLinkThreads();
    void closeSerialLinks();
    void handleStatusReport(const CommonHeader* frame);
    void handleRobotReport(const CommonHeader* frame, const StatusReport& report);
    void handleBaseReport(const CommonHeader* frame, const StatusReport& report);
    void logModuleInterval(int timingCell, int logIndex);
    bool statusRecordWritable() const;
    void checkModuleId(int id, const unsigned char* data);
    void writeModuleLogLine(QFile* log, const QString& line);
    void writeModuleLogLine(QFile* log, const char* bytes, qint64 length);
    void clearRowsWithoutLinks();
    void logNoLinkDevice();
    void dropStoppedLink(const std::shared_ptr<const EventThreadControl>& thread, long error);
    bool handOverAbandoned(const CommonHeader* frame);

    // Announcement board (brakkoserver_web.cpp)

    // Weak-point window (brakkoserver_modules.cpp)

    // Tests reach the window's state through this.
    friend struct BrakkoServerTestAccess;

    Ui::BrakkoServerClass ui;
    GameStatusRecord gameStatusRecord = GameStatusRecord::initial();
    PortEnumerator* serialEnumerator = nullptr;
    std::map<QString, CommandManager*> mapDevices;  // one link per accepted port, by port name
    std::vector<RobotRow*> robotRows;
    QTimer* tickTimer = nullptr;
    QTimer* heartbeatTimer = nullptr;
    QTimer* autoSwitchTimer = nullptr;
    QTimer* reportTimer = nullptr;
    QTcpServer* tcpServer = nullptr;
    LogsDlg* logsDlg = nullptr;
    AnnouncementDlg* announcementDlg = nullptr; // top-level, no parent
    ConfirmDlg* confirmDlg = nullptr;
    QFile* serverLog = nullptr;
    QFile* moduleTimingLog = nullptr;
    QFile* weakpointLog = nullptr;
    qint64 shownTimeSecond = -1;  // the local second label_cur_time shows
    QDateTime clockStart;
    QDateTime clockEnd;
    bool clockRunning = false;
    QMediaPlayer* countdownPlayer = nullptr;
    int redBaseSilence = 0;
    int blueBaseSilence = 0;
    int moduleSilence[ROBOT_COUNT] = {};
    int uwbSilence[ROBOT_COUNT] = {};
    QGraphicsScene* minimapScene = nullptr;
    QGraphicsView* minimapView = nullptr;
    QUdpSocket* uwbSocket = nullptr;
    QUdpSocket* multicastSocket = nullptr;
    QHostAddress multicastGroup;
    GameResult gameResult;
    quint32 previousStatusTicks[ROBOT_COUNT + 2] = {};  // robots 1-10, red base, blue base
    // The type and module label texts last built for each robot row, and the
    // values they show: a module reports the same ones frame after frame.
    struct ModuleLabelTexts {
        int type = -1;
        QString typeText;
        quint32 moduleId = 0;
        quint32 weakpointFlags = 0;
        QString moduleText;
    };
    ModuleLabelTexts moduleLabelTexts[ROBOT_COUNT];
    HttpManager httpManager;
    weakpointconfig* weakpointWnd = nullptr;    // top-level, no parent
    int redWarnings = 0;
    int blueWarnings = 0;
    bool clockPaused = false;
    // The web game of the last match as it was played, taken at its end
    // like its result: the schedule moves on meanwhile.
    WebGame playedGame;
    // Stores and reports every confirmed result; what waits is in a file of
    // the settings folder.
    ResultDelivery* resultDelivery = nullptr;
    // Why the log folder cannot be written; empty when it can.
    QString logFolderProblem;
    // The divisions are asked for again, spaced, until the first list that
    // holds one comes (the web server may be down at start-up).
    QTimer* divisionsRetryTimer = nullptr;
    RetryDelay divisionsRetryDelay;
    bool divisionsFailureTold = false;
    quint32 moduleIds[ROBOT_COUNT] = {};
    // The address each robot's module gave in its last status frame, 0 while
    // none reports: a station may ask to kill only this robot.
    std::uint8_t moduleAddresses[ROBOT_COUNT] = {};
    // Matches ended so far: a question asked before the end is not acted on after it.
    int gameOverCount = 0;
    // The result of the last match is confirmed: no win is judged until
    // Prepare Start or START begins a new match.
    bool matchResultConfirmed = false;
    // "Game Started" is logged once per start, at the first fight tick.
    bool fightStartLogged = false;
    // A base bar emptied because no link device is left shows that nothing is
    // heard, not a destroyed base: until that base reports again, the end of
    // the match is judged on its last reported hit points.
    bool redBaseUnheard = false;
    bool blueBaseUnheard = false;
    // What the console keeps per station connection: the start of a message
    // that the last read cut off (under 5 + 65535 bytes), and how many lines
    // the connection may still put into the log once it has logged in. The
    // lines of what the console did for the station (bound it to its robot,
    // sent or refused its kill, freed it) have a budget apart from its texts
    // and malformed messages, so that chatter cannot push them out.
    struct StationConnection {
        QByteArray partialMessage;
        quint64 arrival = 0;   // order of arrival: 1 for the console's first connection
        LogBudget eventLog{kConnectionLogBurst, kLogRefillMs};
        LogBudget chatterLog{kConnectionLogBurst, kLogRefillMs};
    };
    // Each budget: a burst of 20 lines, then one a second.
    static constexpr int kConnectionLogBurst = 20;
    static constexpr qint64 kLogRefillMs = 1000;
    QHash<QTcpSocket*, StationConnection> stationConnections;
    quint64 connectionArrivals = 0;
    // Connections that have not logged in share their budgets, whichever
    // connection a line is about: 30 lines, then one a second, for arrivals,
    // closes and malformed messages, and as many for refused logins.
    LogBudget unboundConnectionLog{30, kLogRefillMs};
    LogBudget refusedLoginLog{30, kLogRefillMs};
    // Tells, once a second, how many lines each budget held back.
    QTimer* heldLogTimer = nullptr;
    // Since each robot's last suicide request was acted on: a flood of them
    // sends one kill command per robot and interval, and logs one refusal.
    QElapsedTimer lastSuicideKill[ROBOT_COUNT];
    QElapsedTimer lastSuicideRefusal[ROBOT_COUNT];
    QElapsedTimer logClock;
    // Frames in the hand-over, each with the stop state of the event thread
    // that read it: a frame whose link was closed meanwhile is not handled.
    std::mutex handOverLock;
    // Event threads of closed links that may still be inside the hand-over.
    std::vector<std::shared_ptr<const EventThreadControl>> closedLinkThreads;
    struct HandOver {
        const unsigned char* frame;
        std::shared_ptr<const EventThreadControl> thread;
    };
    std::vector<HandOver> handOvers;
};
