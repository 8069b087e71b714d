// The link to the console: login over TCP, the status multicast, the
// dispatch of every console message, and the 500 ms watchdog that drops a
// dead link and logs in again by itself.
#include "karvona.h"

#include "commandmanager.h"
#include "controlstatushandler.h"
#include "controlstatuslock.h"
#include "gamestatusrecord.h"
#include "gbk.h"
#include "labelupdates.h"
#include "logindlg.h"
#include "matchphase.h"
#include "matchtypes.h"
#include "minimapitem.h"
#include "netprotocol.h"
#include "picturelabel.h"
#include "scopedlock.h"
#include "scoredlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QTcpSocket>
#include <QTextCursor>
#include <QTextEdit>
#include <QUdpSocket>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr int kConnectWaitMs = 5000;
constexpr int kWarningMs = 1000;
constexpr int kServerWarningMs = 3000;
constexpr int kCountdownEffectMs = 800;
// A counter at this value before a tick has seen the seventh tick without news.
constexpr int kMulticastLostTicks = 6;
constexpr int kSilentTicks = 5;             // above this before a tick: 3 s of silence
constexpr int kNamesMinimumFields = 4;
constexpr int kRobotNameFieldOffset = 3;    // robot id k is named by field k + 3
constexpr int kHitPointMask = 0x0FFF;
// A message cut by the end of a read is kept for the next one up to this
// size, header included: more than any the console sends (its fixed texts
// are a few dozen bytes, a referee's message a line or two; this holds 2,000
// Chinese characters). A header announcing more is a false length: waiting
// for its rest would swallow every message after it.
constexpr int kMaxKeptMessage = 4096;
// Reads and datagrams are walked this long at a time: under a flood the HUD
// goes on painting and taking the operator's keys between slices.
constexpr int kSliceMs = 5;
// Datagrams read and not walked yet, at most (two seconds of a console's
// multicast).
constexpr int kMaxDatagramBacklog = 1000;
constexpr int kLargestDatagram = 65536;

// "mm:ss" with at least two digits each (three-digit minutes stay whole).
QString clockText(quint32 seconds)
{
    return QString("%1:%2").arg(seconds / 60, 2, 10, QChar('0')).arg(seconds % 60, 2, 10, QChar('0'));
}

// The message panel's lines appended while it lives go in as one edit of
// its document: one layout for a slice of console texts instead of one a
// line, so that the station keeps up with a flood of them.
class PanelBatch {
public:
    explicit PanelBatch(QTextEdit* panel) : panel(panel), edit(panel->document()) { edit.beginEditBlock(); }
    ~PanelBatch()
    {
        edit.endEditBlock();
        // The panel shows its newest line (it has no scroll bar to move).
        QScrollBar* scroll = panel->verticalScrollBar();
        scroll->setValue(scroll->maximum());
    }

private:
    QTextEdit* panel;
    QTextCursor edit;
};

int addressId(quint8 address) { return address >> 4; }
int addressType(quint8 address) { return address & 0x0F; }

} // namespace

int Karvona::ownTeam() const
{
    return teamOfRobotId(loginDlg->nRobotId);
}

bool Karvona::isConnected() const
{
    return tcpSocket->state() == QAbstractSocket::ConnectedState;
}

// Requests of the login dialog, the watchdog and the reconnection

void Karvona::onLoginRequest(int reqType)
{
    switch (reqType) {
    case LOGIN_REQ_CONNECT: {
        // Hand-edited settings can hold any id: it is never used as an index.
        if (!isRobotId(loginDlg->nRobotId)) {
            appendMessage(MESSAGE_INFO, tr("Robot ID not valid!"));
            loginDlg->setConnectStatus(CONNECT_FAILED);
            return;
        }
        if (!connectToServer(loginDlg->serverAddress(), SERVER_TCP_PORT)) {
            loginDlg->setConnectStatus(CONNECT_FAILED);
            return;
        }
        loginDlg->setConnectStatus(CONNECT_OK);

        LoginRequest request{};
        const QByteArray name = toGbk(loginDlg->szRobotName);
        std::memcpy(request.name, name.constData(), size_t(qMin(name.size(), qsizetype(sizeof(request.name)))));
        request.robotIndex = quint16(robotIndexFromId(loginDlg->nRobotId));
        request.version = CLIENT_VERSION;
        sendPacket(NET_SERVER_ID, MSG_LOGIN, &request, sizeof(request));

        const int id = loginDlg->nRobotId;
        ownNameLabel->setText(loginDlg->szRobotName);
        ownNumberLabel->setText(QString("%1").arg(shownRobotNumber(id)));
        backgroundLabel->setPictureStyle(teamOfRobotId(id) == TEAM_RED
            ? "border-image:url(:/Resources/bg_red.png);background-color:transparent;"
            : "border-image:url(:/Resources/bg_blue.png);background-color:transparent;");
        break;
    }
    case LOGIN_REQ_DISCONNECT:
        disconnectFromServer();
        loginDlg->setConnectStatus(CONNECT_CLOSED);
        break;
    case LOGIN_REQ_SEND_MSG: {
        const QByteArray text = toGbk(loginDlg->szMsg);
        appendMessage(MESSAGE_MSG, tr("Send Msg[%1] to server").arg(loginDlg->szMsg));
        sendPacket(NET_SERVER_ID, MSG_TEXT, text.constData(), int(text.size()));
        break;
    }
    case LOGIN_REQ_SET_INFO:
        std::printf("Set Robot Info:%s,%d\n", toGbk(loginDlg->szRobotName).constData(), loginDlg->nRobotId);
        std::fflush(stdout);
        break;
    default:
        break;
    }
}

bool Karvona::connectToServer(const QString& address, quint16 port)
{
    messagePanel->clear();
    tcpBacklog.clear();
    tcpSocket->connectToHost(address, port, QIODevice::ReadWrite);
    // Blocks the GUI thread; the control thread goes on sending meanwhile.
    if (!tcpSocket->waitForConnected(kConnectWaitMs)) {
        appendMessage(MESSAGE_INFO, tr("Connect to server failed!"));
        return false;
    }
    messagePanel->clear();
    centerLabel->clear();
    nLastBaseHp = 0;
    nLastOwnHp = 0;
    appendMessage(MESSAGE_INFO, tr("Connect to server success!"));
    return true;
}

void Karvona::disconnectFromServer()
{
    tcpSocket->disconnectFromHost();
}

void Karvona::sendPacket(quint8 receiver, quint8 type, const void* data, int length)
{
    if (!isConnected())
        return;
    const quint8 sender = quint8(robotIndexFromId(loginDlg->nRobotId));
    const QByteArray message = buildNetMessage(receiver, sender, type, data, length);
    if (!message.isEmpty())
        tcpSocket->write(message);
}

// Reading

void Karvona::onTCPReadyRead()
{
    const QByteArray bytes = tcpSocket->readAll();
    if (bytes.isEmpty())
        return;
    // TCP is a stream: a message cut off by the end of the last read is
    // completed by this one.
    tcpBacklog += bytes;
    if (!tcpSliceQueued)
        walkTcpBacklog();
}

// One slice of what the console sent; the next slice is queued behind the
// events that came meanwhile.
void Karvona::walkTcpBacklog()
{
    tcpSliceQueued = false;
    {
        const PanelBatch batch(messagePanel);
        tcpBacklog.remove(0, parsePackets(tcpBacklog, QDeadlineTimer(kSliceMs)));
    }
    NetMessageWalker walker(tcpBacklog);
    NetMessage next;
    if (walker.next(next)) {
        tcpSliceQueued = true;
        QMetaObject::invokeMethod(this, &Karvona::walkTcpBacklog, Qt::QueuedConnection);
        return;
    }
    // Only the cut start of a message is left: dropped, with the rest of
    // this read, when it announces more than the console ever sends.
    NetHeader header;
    if (tcpBacklog.size() >= NET_HEADER_SIZE) {
        std::memcpy(&header, tcpBacklog.constData(), sizeof header);
        if (NET_HEADER_SIZE + int(header.length) > kMaxKeptMessage)
            tcpBacklog.clear();
    }
}

void Karvona::processPendingDatagrams()
{
    // Every datagram waiting is read at once: the socket tells of the next
    // ones only when none is left. The console's are then walked in slices.
    // Read into room for the largest datagram, without asking each one's size.
    QByteArray room(kLargestDatagram, Qt::Uninitialized);
    while (udpSocket->hasPendingDatagrams()) {
        QHostAddress sender;
        const qint64 size = udpSocket->readDatagram(room.data(), room.size(), &sender);
        // Only the console the operator named counts, written exactly as typed.
        if (size < 0 || sender.toString() != loginDlg->serverAddress())
            continue;
        nMulticastSilence = 0;
        if (isConnected())
            datagramBacklog.append(room.left(size));
    }
    // More than the HUD could ever catch up with: the oldest go, as the
    // network's own buffer drops datagrams when it is full.
    if (datagramBacklog.size() > kMaxDatagramBacklog)
        datagramBacklog.remove(0, datagramBacklog.size() - kMaxDatagramBacklog);
    if (!datagramSliceQueued)
        walkDatagramBacklog();
}

void Karvona::walkDatagramBacklog()
{
    datagramSliceQueued = false;
    const QDeadlineTimer slice(kSliceMs);
    // Only datagrams that come in numbers are batched (an edit of the panel
    // costs even when it adds nothing).
    std::optional<PanelBatch> batch;
    while (!datagramBacklog.isEmpty()) {
        if (!batch && datagramBacklog.size() > 1)
            batch.emplace(messagePanel);
        parsePackets(datagramBacklog.takeFirst());
        if (slice.hasExpired() && !datagramBacklog.isEmpty()) {
            datagramSliceQueued = true;
            QMetaObject::invokeMethod(this, &Karvona::walkDatagramBacklog, Qt::QueuedConnection);
            return;
        }
    }
}

int Karvona::parsePackets(const QByteArray& buffer, QDeadlineTimer until)
{
    NetMessageWalker walker(buffer);
    NetMessage message;
    while (walker.next(message)) {
        switch (message.header.type) {
        case MSG_LOGIN:
            handleLoginReply(message.payloadBytes());
            break;
        case MSG_TEXT:
            if (message.header.sender == NET_SERVER_ID) {
                const QString text = fromGbk(message.payload, message.length);
                appendMessage(MESSAGE_MSG, tr(text.toUtf8().constData()));
            }
            break;
        case MSG_ROBOT_STATUS: {
            RobotStatusRecord record;
            if (message.readPayload(record))
                handleRobotStatus(record);
            break;
        }
        case MSG_GAME_STATUS: {
            GameStatusRecord record;
            if (message.readPayload(record))
                handleGameStatus(record);
            break;
        }
        case MSG_GAME_CONTROL:
            if (message.length >= 1)
                handleGameControl(quint8(message.payload[0]));
            break;
        case MSG_WARNING:
            appendMessage(MESSAGE_CTRL, tr("Server warning"));
            appendClientLog("Received Server warning");
            showWarningOverlay(0, kServerWarningMs);
            break;
        case MSG_NAMES:
            handleNames(message.payloadBytes());
            break;
        case MSG_MINIMAP_VISIBLE: {
            quint32 flag = 0;
            if (message.readPayload(flag))
                minimapFrame->setVisible(flag & 1);
            break;
        }
        default:
            break;  // suicide requests and unknown types
        }
        if (until.hasExpired())
            break;
    }
    return walker.consumed();
}

void Karvona::handleLoginReply(const QByteArray& payload)
{
    LoginReply reply;
    if (payload.size() < int(sizeof(reply)))
        return;
    std::memcpy(&reply, payload.constData(), sizeof(reply));
    if (reply.status != LOGIN_ID_IN_USE)
        return;
    const int id = loginDlg->nRobotId;
    if (id > ROBOTS_PER_TEAM)
        appendMessage(MESSAGE_MSG, tr("BLUE %1 already exists!").arg(id - ROBOTS_PER_TEAM));
    else
        appendMessage(MESSAGE_MSG, tr("RED %1 already exists!").arg(id));
}

void Karvona::handleRobotStatus(const RobotStatusRecord& record)
{
    const int id = addressId(record.address);
    const int hp = record.hpWord & kHitPointMask;
    if (addressType(record.address) == ROBOT_TYPE_BASE) {
        if (id == TEAM_RED)
            showBarValue(redBaseBar, hp);
        else if (id == TEAM_BLUE)
            showBarValue(blueBaseBar, hp);
        if (id == ownTeam())
            updateBaseHp(hp);
        return;
    }
    if (id == loginDlg->nRobotId)
        handleOwnStatus(record);
    else if (isRobotId(id) && teamOfRobotId(id) == ownTeam())
        updateTeammate(record);
}

void Karvona::handleOwnStatus(const RobotStatusRecord& record)
{
    const int id = addressId(record.address);
    const int type = addressType(record.address);
    const int hp = record.hpWord & kHitPointMask;
    const int maxHp = maxHpForType(type);

    ucOwnAddr = record.address;
    hpMaxLabel->setText(QString("/%1").arg(maxHp));
    hpValueLabel->setText(QString("%1").arg(hp));
    hpBar->setRange(0, maxHp);
    showBarValue(hpBar, hp);

    ownMarker->setNumber(shownRobotNumber(id));
    if (record.mapX >= 0) {
        ownMarker->setPos(record.mapX, record.mapY);
        ownMarker->show();
    } else {
        ownMarker->hide();
    }
    {
        ScopedLock lock(&controlStatusLock);
        ctrlHandler->stControlStatus.posX = quint16(record.mapX);
        ctrlHandler->stControlStatus.posY = quint16(record.mapY);
    }
    nOwnStatusSilence = 0;
    ownTypeLabel->setText(robotTypeText(type));
    showWeakpoint(record.weakpointFlags);
    if (!bCountdown)
        updateOwnHp(record);
}

void Karvona::handleGameStatus(const GameStatusRecord& record)
{
    nGameStatusSilence = 0;
    const quint32 t = record.timeLeft;
    if (isPreparation(t)) {
        endCountdown();
        centerLabel->setText(clockText(preparationSecondsLeft(t)));
        if (scoreDlg->isVisible())
            scoreDlg->hide();
        return;
    }
    if (isCountdown(t)) {
        clockLabel->setText("5:00");
        // A match decided in its countdown keeps its clock there: the result
        // shows without a countdown over it.
        if (record.winner == WINNER_NONE) {
            bCountdown = true;
            showCountdown(int(countdownDigit(t)), kCountdownEffectMs);
        } else {
            endCountdown();
        }
    } else {
        clockLabel->setText(clockText(t));
        endCountdown();
    }
    if (record.winner != WINNER_NONE && !scoreDlg->isVisible()) {
        scoreDlg->setResult(record);
        // In the middle of the station's screen, whatever the window manager
        // would choose (or, without one, the screen's corner).
        scoreDlg->move(geometry().center() - scoreDlg->rect().center());
        scoreDlg->show();
    }
}

void Karvona::handleGameControl(quint8 code)
{
    switch (code) {
    case GAME_CTRL_START:
        messagePanel->clear();
        appendMessage(MESSAGE_INFO, tr("The competition has already started."));
        if (loginDlg->isVisible())
            loginDlg->close();
        if (scoreDlg->isVisible())
            scoreDlg->hide();
        break;
    case GAME_CTRL_STOP:
        appendMessage(MESSAGE_INFO, tr("Server stopped,Game over!"));
        overlayLabel->hide();
        centerLabel->clear();
        break;
    case GAME_CTRL_RESET:
        clockLabel->setText(tr("00:00"));
        overlayLabel->hide();
        centerLabel->clear();
        countdownLabel->clear();
        if (scoreDlg->isVisible())
            scoreDlg->hide();
        break;
    case GAME_CTRL_SHUTDOWN:
        appendMessage(MESSAGE_CTRL, tr("Your robot has been shutdown."));
        overlayLabel->hide();
        centerLabel->clear();
        break;
    default:
        break;
    }
}

void Karvona::handleNames(const QByteArray& payload)
{
    const QString text = tr(fromGbk(payload).toUtf8().constData());
    const QStringList fields = text.split(';', Qt::KeepEmptyParts);
    if (fields.size() < kNamesMinimumFields)
        return;
    blueDrawLabel->setText(fields[2]);
    blueNameLabel->setText(fields[3]);
    redDrawLabel->setText(fields[0]);
    redNameLabel->setText(fields[1]);
    scoreDlg->setNames(fields);
    // A robot whose field is missing keeps the name it has.
    const auto nameOf = [&fields](int id, QLabel* label) {
        const int field = id + kRobotNameFieldOffset;
        if (isRobotId(id) && field < fields.size())
            label->setText(fields[field]);
    };
    for (TeammateSlot& slot : teammates) {
        if (slot.ucRobotId != TEAMMATE_SLOT_FREE)
            nameOf(slot.ucRobotId, slot.nameLabel);
    }
    nameOf(loginDlg->nRobotId, ownNameLabel);
}

// The end of a connection

void Karvona::onTCPDisconnected()
{
    // What the station had not walked yet goes with the link (a read is
    // walked at once as far as a slice goes: only a flood leaves more).
    tcpBacklog.clear();
    datagramBacklog.clear();
    appendMessage(MESSAGE_INFO, tr("Disconnected from server!"));
    for (TeammateSlot& slot : teammates) {
        slot.row->hide();
        slot.marker->hide();
        slot.ucRobotId = TEAMMATE_SLOT_FREE;
    }
    ownMarker->hide();
    loginDlg->setConnectStatus(CONNECT_CLOSED);
    minimapFrame->hide();
    resetHud();
}

void Karvona::resetHud()
{
    for (QLabel* label : {ownNumberLabel, ownNameLabel, ownTypeLabel, hpValueLabel})
        label->setText("--");
    hpMaxLabel->setText("/--");
    hpBar->setValue(0);
    for (QLabel* label : {redNameLabel, blueNameLabel, blueDrawLabel, redDrawLabel})
        label->setText(tr("--"));
    centerLabel->clear();
    scoreDlg->hide();
    for (QLabel* label : {weakpointLabel, infoLabel1, infoLabel4, infoLabel5})
        label->clear();
    endCountdown();
    ucOwnAddr = 0;
}

// Supervision, every 500 ms

void Karvona::watchdogTick()
{
    if (!loginDlg->isVisible())
        forceForeground();
    ageTeammates();

    if (nMulticastSilence++ == kMulticastLostTicks)
        onLoginRequest(LOGIN_REQ_DISCONNECT);

    if (!isConnected()) {
        showWarning(tr("Please login the server!"), kWarningMs);
        if (nMulticastSilence < 3 && nGameStatusSilence > 8)
            tryReconnect();
        ++nGameStatusSilence;
        return;
    }
    if (nOwnStatusSilence++ > kSilentTicks) {
        ownMarker->hide();
        showWarning(tr("Data link error!"), kWarningMs);
        weakpointLabel->clear();
    } else if (!pControllerDevice->isPortOpen()) {
        showWarning(tr("Controller not connected!"), kWarningMs);
    } else {
        ctrlHandler->setHeatRuleEnabled(addressType(ucOwnAddr) == ROBOT_TYPE_INFANTRY);
    }
}

void Karvona::ageTeammates()
{
    for (TeammateSlot& slot : teammates) {
        if (slot.ucAge++ > kSilentTicks)
            freeTeammateSlot(slot);
    }
}

void Karvona::tryReconnect()
{
    if (loginDlg->isVisible() || !loginDlg->bAutoReconnect)
        return;
    nGameStatusSilence = 0;
    appendMessage(MESSAGE_INFO, tr("Reconnecting..."));
    disconnectFromServer();
    onLoginRequest(LOGIN_REQ_CONNECT);
}
