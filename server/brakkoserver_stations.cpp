#include "brakkoserver.h"
#include "frameformat.h"
#include "gbk.h"
#include "logsdlg.h"
#include "matchtypes.h"
#include "netprotocol.h"

#include <QHostAddress>
#include <QIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Status report bytes a robot status record carries: hpWord, spare and
// weakpointFlags, data bytes 0-6.
constexpr int kForwardedReportBytes = 7;
constexpr int kWriteWaitMs = 1000;
// A connection must log in within this time, and at most this many may wait
// for their login at once: whoever connects, the console keeps at most
// 16 + 10 connections, each with less than 64 KiB of a cut message.
constexpr int kLoginTimeoutMs = 5000;
constexpr int kMaxConnectionsWithoutLogin = 16;
// At most one kill command per robot in this time, however many suicide
// requests its station sends (and one line that refuses them).
constexpr qint64 kSuicideIntervalMs = 1000;
constexpr int kHeldLogIntervalMs = 1000;

// "2.0.0.3" for 0x02000003: the four bytes from the most significant down.
QString versionText(quint32 version)
{
    return QString("%1.%2.%3.%4")
        .arg((version >> 24) & 0xFF)
        .arg((version >> 16) & 0xFF)
        .arg((version >> 8) & 0xFF)
        .arg(version & 0xFF);
}

// Bytes the connection sent that the console has not read yet (a station's
// login, read at the next turn of the event loop).
bool hasUnreadBytes(QTcpSocket* socket)
{
    char byte = 0;
    return socket->bytesAvailable() > 0
           || ::recv(int(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

} // namespace

void BrakkoServer::startServer(quint16 port)
{
    logClock.start();
    heldLogTimer = new QTimer(this);
    connect(heldLogTimer, &QTimer::timeout, this, &BrakkoServer::logHeldBackLines);
    heldLogTimer->start(kHeldLogIntervalMs);
    if (tcpServer->listen(QHostAddress::AnyIPv4, port))
        showLog(tr("Server started,listen on port:%1").arg(port));
    else
        showLog(tr("Start server failed!"));

    uwbSocket = new QUdpSocket(this);
    uwbSocket->bind(QHostAddress::AnyIPv4, UWB_UDP_PORT, QUdpSocket::ShareAddress);
    connect(uwbSocket, &QUdpSocket::readyRead, this, &BrakkoServer::processPendingDatagrams);

    multicastGroup = QHostAddress(QString::fromLatin1(STATUS_MULTICAST_GROUP));

    // An unopened socket drops its options, so the sender takes an ephemeral
    // port first; otherwise the datagrams would leave with the system's
    // multicast TTL of 1.
    multicastSocket = new QUdpSocket(this);
    multicastSocket->bind(QHostAddress::AnyIPv4, 0);
    multicastSocket->setSocketOption(QAbstractSocket::MulticastTtlOption, STATUS_MULTICAST_TTL);
}

void BrakkoServer::detachStationSockets()
{
    // The connections go with the window's children; a socket closing then
    // must not reach the slots of a window that is being taken down.
    for (QTcpSocket* socket : tcpServer->findChildren<QTcpSocket*>())
        socket->disconnect(this);
    stationConnections.clear();
}

QString BrakkoServer::sideWord(int robotId) const
{
    return teamOfRobotId(robotId) == TEAM_RED ? tr("Red") : tr("Blue");
}

void BrakkoServer::onNewConnectArrived()
{
    QTcpSocket* socket = tcpServer->nextPendingConnection();
    if (!socket)
        return;
    const QString peer = socket->peerAddress().toString();
    if (connectionsWithoutLogin() >= kMaxConnectionsWithoutLogin)
        closeWaitingConnectionForANewOne();
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, &BrakkoServer::onTCPReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &BrakkoServer::onDisconnected);
    StationConnection connection;
    connection.arrival = ++connectionArrivals;
    stationConnections.insert(socket, connection);
    QTimer::singleShot(kLoginTimeoutMs, socket, [this, socket] {
        if (boundRobotIndex(socket) < 0)
            closeWithoutLogin(socket);
    });

    std::printf("New client:%s \n", qPrintable(peer));
    std::fflush(stdout);
    logForUnboundConnections(tr("New client connected,%1").arg(peer));
}

int BrakkoServer::connectionsWithoutLogin() const
{
    int bound = 0;
    for (const RobotRow* row : robotRows)
        bound += row->socket && stationConnections.contains(row->socket) ? 1 : 0;
    return int(stationConnections.size()) - bound;
}

// A new connection makes room for itself by closing one that waits for its
// login: a station logs in within milliseconds of connecting, so whatever
// holds connections open without a login cannot keep a station out. The one
// closed has waited longest among those of the address that holds the most
// waiting ones: a flood from one host closes its own connections first, and
// ten stations behind one address still get in. One whose bytes wait unread
// (a login the console has not read yet) is passed over while any other waits.
void BrakkoServer::closeWaitingConnectionForANewOne()
{
    struct Waiting {
        QTcpSocket* socket;
        quint64 arrival;
        QHostAddress address;
        bool unread;
    };
    std::vector<Waiting> waiting;
    QHash<QHostAddress, int> waitingByAddress;
    for (auto it = stationConnections.cbegin(); it != stationConnections.cend(); ++it) {
        if (boundRobotIndex(it.key()) >= 0)
            continue;
        waiting.push_back({it.key(), it->arrival, it.key()->peerAddress(), hasUnreadBytes(it.key())});
        ++waitingByAddress[waiting.back().address];
    }
    const bool anyRead = std::any_of(waiting.begin(), waiting.end(), [](const Waiting& w) { return !w.unread; });
    const Waiting* chosen = nullptr;
    for (const Waiting& candidate : waiting) {
        if (anyRead && candidate.unread)
            continue;
        const int count = waitingByAddress.value(candidate.address);
        const int chosenCount = chosen ? waitingByAddress.value(chosen->address) : 0;
        if (!chosen || count > chosenCount || (count == chosenCount && candidate.arrival < chosen->arrival))
            chosen = &candidate;
    }
    if (!chosen)
        return;
    QTcpSocket* socket = chosen->socket;
    logForUnboundConnections(tr("Client %1 closed: %2 connections are waiting for their login")
                                 .arg(socket->peerAddress().toString())
                                 .arg(kMaxConnectionsWithoutLogin));
    socket->abort();
}

void BrakkoServer::closeWithoutLogin(QTcpSocket* socket)
{
    logForUnboundConnections(tr("Client %1 closed: no login within %2 s")
                                 .arg(socket->peerAddress().toString())
                                 .arg(kLoginTimeoutMs / 1000));
    socket->abort();
}

// System lines go to the server log and the window, the others to the window.
void BrakkoServer::logWithinBudget(LogBudget& budget, const QString& text, int level)
{
    if (!budget.allow(logClock.elapsed()))
        return;
    if (level == LOG_LEVEL_SYSTEM)
        showLog(text);
    else
        addLog(text, level);
}

// What the console did for a logged-in station: its own budget.
void BrakkoServer::logStationEvent(QTcpSocket* socket, const QString& text, int level)
{
    const auto found = stationConnections.find(socket);
    if (found != stationConnections.end())
        logWithinBudget(found->eventLog, text, level);
}

// What a connection sent: a logged-in station's texts and malformed messages
// are charged to its budget, those of a connection without login to the one
// budget such connections share (a fresh budget per connection would let a
// flood of new connections around it).
void BrakkoServer::logStationChatter(QTcpSocket* socket, const QString& text, int level)
{
    const auto found = stationConnections.find(socket);
    if (found == stationConnections.end())
        return;
    if (boundRobotIndex(socket) >= 0)
        logWithinBudget(found->chatterLog, text, level);
    else
        logWithinBudget(unboundConnectionLog, text, level);
}

void BrakkoServer::logForUnboundConnections(const QString& text)
{
    logWithinBudget(unboundConnectionLog, text, LOG_LEVEL_SYSTEM);
}

// Once a second: how many lines each budget held back, whether or not its
// source logs again.
void BrakkoServer::logHeldBackLines()
{
    for (int index = 0; index < ROBOT_COUNT; ++index) {
        const auto found = stationConnections.find(robotRows[index]->socket);
        if (robotRows[index]->socket && found != stationConnections.end())
            logHeldBackLinesOf(index, *found);
    }
    const int unbound = unboundConnectionLog.takeHeldBack() + refusedLoginLog.takeHeldBack();
    if (unbound > 0)
        showLog(tr("(%1 lines of connections without login were not logged)").arg(unbound));
}

void BrakkoServer::logHeldBackLinesOf(int index, StationConnection& connection)
{
    const int held = connection.eventLog.takeHeldBack() + connection.chatterLog.takeHeldBack();
    if (held == 0)
        return;
    const int id = robotIdFromIndex(index);
    showLog(tr("(%1 lines from client [%2-%3] were not logged)").arg(held).arg(sideWord(id)).arg(shownRobotNumber(id)));
}

void BrakkoServer::onTCPReadyRead()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;

    const auto found = stationConnections.find(socket);
    if (found == stationConnections.end())
        return;
    // TCP is a stream: a message cut off by the end of the previous read is
    // completed by this one.
    const QByteArray buffer = found->partialMessage + socket->readAll();
    found->partialMessage.clear();
    NetMessageWalker walker(buffer);
    NetMessage message;
    while (socket->state() == QAbstractSocket::ConnectedState && walker.next(message))
        handleStationMessage(socket, message);

    // What is left is shorter than one message, so at most NET_MAX_MESSAGE - 1
    // bytes are kept; a closed connection keeps nothing.
    const auto connection = stationConnections.find(socket);
    if (connection != stationConnections.end() && socket->state() == QAbstractSocket::ConnectedState
        && walker.consumed() < buffer.size())
        connection->partialMessage = buffer.mid(walker.consumed());
}

void BrakkoServer::handleStationMessage(QTcpSocket* socket, const NetMessage& message)
{
    const int index = message.header.sender;
    if (index >= ROBOT_COUNT) {
        logStationChatter(socket, tr("Client Id out of range! "), LOG_LEVEL_SYSTEM);
        return;
    }
    switch (message.header.type) {
    case MSG_LOGIN:
        handleLogin(socket, index, message);
        break;
    case MSG_TEXT:
        if (robotRows[index]->socket == socket)
            handleStationText(index, message);
        break;
    case MSG_SUICIDE:
        if (robotRows[index]->socket == socket)
            handleSuicideRequest(index, message);
        break;
    default:
        break;
    }
}

void BrakkoServer::handleLogin(QTcpSocket* socket, int index, const NetMessage& message)
{
    LoginRequest request;
    if (!message.readPayload(request))
        return;
    // A connection that holds a robot keeps it: a login it repeats, for
    // that robot or another, is skipped instead of refused, which would
    // close the connection and throw the station off its own robot.
    if (boundRobotIndex(socket) >= 0)
        return;
    const QString name = fromGbk(request.name, int(sizeof(request.name)));
    if (isSlotOnline(index)) {
        refuseLogin(socket, index, name);
        return;
    }

    RobotRow* row = robotRows[index];
    row->socket = socket;
    row->online = 1;
    row->nameLabel->setTextFormat(Qt::PlainText);  // a station's name is never markup
    row->nameLabel->setText(name);
    row->kickOffButton->setIcon(QIcon(":/Resources/online.png"));

    const int id = robotIdFromIndex(index);
    logStationEvent(socket,
                    tr("Login request,robot:[%1-%2].%3,version:%4")
                        .arg(sideWord(id))
                        .arg(shownRobotNumber(id))
                        .arg(name, versionText(request.version)),
                    LOG_LEVEL_USER);
}

// The station is told the robot is taken; the log names who asked for it.
void BrakkoServer::refuseLogin(QTcpSocket* socket, int index, const QString& name)
{
    LoginReply reply;
    reply.status = LOGIN_ID_IN_USE;
    socket->write(buildNetMessage(quint8(index), NET_SERVER_ID, MSG_LOGIN, &reply, sizeof(reply)));
    const int id = robotIdFromIndex(index);
    logWithinBudget(refusedLoginLog,
                    tr("Login refused,robot:[%1-%2] already logged in,name:%3,address:%4")
                        .arg(sideWord(id))
                        .arg(shownRobotNumber(id))
                        .arg(name, socket->peerAddress().toString()),
                    LOG_LEVEL_USER);
    socket->disconnectFromHost();
}

void BrakkoServer::handleStationText(int index, const NetMessage& message)
{
    const int id = robotIdFromIndex(index);
    logStationChatter(robotRows[index]->socket,
                      tr("Client Message:[%1-%2].%3")
                          .arg(sideWord(id))
                          .arg(shownRobotNumber(id))
                          .arg(fromGbk(message.payloadBytes())),
                      LOG_LEVEL_MESSAGE);
}

void BrakkoServer::handleSuicideRequest(int index, const NetMessage& message)
{
    SuicideRequest request;
    if (!message.readPayload(request) || request.code != SUICIDE_KILL_CODE)
        return;
    // Only the station's own robot, addressed as its module reports it: never
    // its team's base (type 10) nor every module of its id (type 0).
    const bool heard = moduleAddresses[index] != 0;
    const int type = robotAddressType(request.address);
    if (heard && (request.address != moduleAddresses[index] || type == ROBOT_TYPE_NONE || type == ROBOT_TYPE_BASE))
        return;
    // Kills and refusals each at most once per robot and interval.
    QElapsedTimer& last = heard ? lastSuicideKill[index] : lastSuicideRefusal[index];
    if (last.isValid() && last.elapsed() < kSuicideIntervalMs)
        return;
    last.start();

    const int id = robotIdFromIndex(index);
    QTcpSocket* socket = robotRows[index]->socket;
    if (!heard) {
        logStationEvent(socket,
                        tr("Client [%1-%2] asked to kill its robot, but its module is not heard: no kill sent")
                            .arg(sideWord(id))
                            .arg(shownRobotNumber(id)),
                        LOG_LEVEL_SYSTEM);
        return;
    }
    sendKillCommand(request.address);
    logStationEvent(socket, tr("Client [%1-%2] self killed!").arg(sideWord(id)).arg(shownRobotNumber(id)),
                    LOG_LEVEL_SYSTEM);
}

int BrakkoServer::boundRobotIndex(const QTcpSocket* socket) const
{
    for (int index = 0; index < ROBOT_COUNT; ++index) {
        if (robotRows[index]->socket == socket)
            return index;
    }
    return -1;
}

void BrakkoServer::onDisconnected()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    const QString peer = socket->peerAddress().toString();

    const int index = boundRobotIndex(socket);
    if (index >= 0) {
        const int id = robotIdFromIndex(index);
        logStationEvent(socket,
                        tr("Client[%1-%2] disconnected,%3").arg(sideWord(id)).arg(shownRobotNumber(id)).arg(peer),
                        LOG_LEVEL_SYSTEM);
        // Its budgets go with it: what they held back is told now.
        const auto connection = stationConnections.find(socket);
        if (connection != stationConnections.end())
            logHeldBackLinesOf(index, *connection);
        RobotRow* row = robotRows[index];
        row->online = 0;
        row->moduleLabel->setText("--");
        row->kickOffButton->setIcon(QIcon(":/Resources/offline.png"));
        row->socket = nullptr;
        row->nameLabel->setText("--");
        row->typeLabel->setText("--");
        row->hpBar->setValue(0);
    } else {
        logForUnboundConnections(tr("Client disconnected,%1").arg(peer));
    }
    stationConnections.remove(socket);
    socket->deleteLater();
}

bool BrakkoServer::isSlotOnline(int index) const
{
    return robotRows[index]->online && robotRows[index]->socket;
}

void BrakkoServer::writeToStation(int index, const QByteArray& message)
{
    QTcpSocket* socket = robotRows[index]->socket;
    socket->write(message);
    socket->waitForBytesWritten(kWriteWaitMs);
}

void BrakkoServer::sendToClient(quint8 index, quint8 type, const void* data, int length)
{
    if (index >= ROBOT_COUNT) {
        std::printf("ID out of range! \n");
        std::fflush(stdout);
        return;
    }
    if (!isSlotOnline(index))
        return;
    const QByteArray message = buildNetMessage(index, NET_SERVER_ID, type, data, length);
    if (!message.isEmpty())
        writeToStation(index, message);
}

void BrakkoServer::sendToAllClients(quint8 type, const void* data, int length)
{
    QByteArray message = buildNetMessage(0, NET_SERVER_ID, type, data, length);
    if (message.isEmpty())
        return;
    for (int index = 0; index < ROBOT_COUNT; ++index) {
        if (!isSlotOnline(index))
            continue;
        message[0] = char(index);  // the header's receiver
        writeToStation(index, message);
    }
}

void BrakkoServer::sendToTeam(int team, quint8 type, const void* data, int length)
{
    const int first = firstRobotIndexOfTeam(team);
    for (int index = first; index < first + ROBOTS_PER_TEAM; ++index)
        sendToClient(quint8(index), type, data, length);
}

void BrakkoServer::sendDatagram(quint8 type, const void* data, int length)
{
    const QByteArray message = buildNetMessage(0, NET_SERVER_ID, type, data, length);
    if (!message.isEmpty())
        multicastSocket->writeDatagram(message, multicastGroup, STATUS_MULTICAST_PORT);
}

void BrakkoServer::broadcastGameStatus()
{
    updateClientMapPositions();
    sendDatagram(MSG_GAME_STATUS, &gameStatusRecord, sizeof(gameStatusRecord));
}

void BrakkoServer::forwardRobotStatus(const CommonHeader* frame)
{
    const int id = robotAddressId(frame->address);
    if (!isRobotId(id) || frame->dataLength < kForwardedReportBytes)
        return;
    const auto* data = reinterpret_cast<const unsigned char*>(frame) + sizeof(CommonHeader);

    RobotStatusRecord record;
    record.address = frame->address;
    std::memcpy(&record.hpWord, data, sizeof(record.hpWord));
    record.spare = data[2];
    std::memcpy(&record.weakpointFlags, data + 3, sizeof(record.weakpointFlags));
    if (robotAddressType(frame->address) == ROBOT_TYPE_BASE) {
        record.mapX = 0;
        record.mapY = 0;
    } else {
        const RobotRow* row = robotRows[robotIndexFromId(id)];
        record.mapX = row->mapX;
        record.mapY = row->mapY;
    }
    record.mapZ = 0;
    sendDatagram(MSG_ROBOT_STATUS, &record, sizeof(record));
}

void BrakkoServer::broadcastTeamText()
{
    const WebGame& game = httpManager.currentGame();
    QStringList fields = {game.red.draw, game.red.name, game.blue.draw, game.blue.name};
    for (int number = 1; number <= ROBOTS_PER_TEAM; ++number)
        fields << tr("RED %1").arg(number);
    for (int number = 1; number <= ROBOTS_PER_TEAM; ++number)
        fields << tr("BLUE %1").arg(number);
    const QByteArray bytes = toGbk(fields.join(';'));
    if (!bytes.isEmpty())
        sendDatagram(MSG_NAMES, bytes.constData(), int(bytes.size()));
}

void BrakkoServer::on_BTN_SEND_MSG_clicked()
{
    const QString text = ui.edit_Msg->toPlainText();
    const QByteArray bytes = toGbk(text);
    if (bytes.isEmpty() || bytes.size() > NET_MAX_PAYLOAD)
        return;
    sendToAllClients(MSG_TEXT, bytes.constData(), int(bytes.size()));
    addLog(tr("Send Message[%1] to all client").arg(text), LOG_LEVEL_SYSTEM);
}
