/*
 * Plays the console's side of the wire: it builds payloads, wraps them in messages, sends them by
 * TCP or multicast, and cuts what stations send back into messages. The static builders return
 * payloads alone; send() and multicast() add the header through TestStation::message(), while the
 * raw variants pass bytes on untouched. listen() must succeed before a station can connect, and
 * each accepted socket then joins the list the TCP senders loop over. Received bytes collect in
 * one buffer until a message is complete.
 */
#include "testconsole.h"

#include <QDataStream>
#include <QIODevice>
#include <QTextCodec>

namespace {

// Every field is little-endian on the wire.
class LittleEndianWriter : public QDataStream {
public:
    explicit LittleEndianWriter(QByteArray* bytes) : QDataStream(bytes, QIODevice::WriteOnly)
    {
        // QDataStream writes big-endian unless told otherwise.
        setByteOrder(QDataStream::LittleEndian);
    }
};

} // namespace

TestConsole::TestConsole(const QString& source)
{
    // Port 0 leaves the port to the system; the bind fixes the sender address that stations see.
    multicastSocket.bind(QHostAddress(source), 0);
    // Set after the bind, because Qt ignores the option while no socket exists.
    multicastSocket.setSocketOption(QAbstractSocket::MulticastTtlOption, 6);
    connect(&server, &QTcpServer::newConnection, this, &TestConsole::onNewConnection);
}

bool TestConsole::listen()
{
    return server.listen(QHostAddress("127.0.0.1"), 5555);
}

QByteArray TestConsole::matchStatus(const ConsoleMatch& match)
{
    QByteArray bytes;
    LittleEndianWriter stream(&bytes);
    // The field types fix the layout: 10 bytes here, 10 for the types, 20 for the hit points and 4
    // for the bases.
    stream << match.timeLeft << match.reason << match.winner << match.winnerTeamId;
    for (quint8 type : match.types)
        stream << type;
    for (quint16 hp : match.hp)
        stream << hp;
    stream << match.redBase << match.blueBase;
    return bytes;  // 44 bytes
}

QByteArray TestConsole::robotStatus(const ConsoleRobot& robot)
{
    QByteArray bytes;
    LittleEndianWriter stream(&bytes);
    // Hit points fill the low 12 bits and the position the top 4: 950 (0x3B6) at position 3 gives
    // 0x33B6.
    const quint16 hpWord = quint16((robot.hp & 0x0FFF) | (robot.hitPosition << 12));
    stream << robot.address << hpWord << quint8(0) << robot.weakpoints << robot.x << robot.y << qint32(0);
    return bytes;  // 20 bytes
}

QByteArray TestConsole::names(const QStringList& fields)
{
    return QTextCodec::codecForName("GBK")->fromUnicode(fields.join(';'));
}

QByteArray TestConsole::u32(quint32 value)
{
    QByteArray bytes;
    LittleEndianWriter(&bytes) << value;
    return bytes;
}

void TestConsole::multicast(quint8 type, const QByteArray& payload)
{
    multicastRaw(TestStation::message(0, Server, type, payload));
}

void TestConsole::multicastRaw(const QByteArray& datagram)
{
    multicastSocket.writeDatagram(datagram, QHostAddress("239.255.43.22"), 53628);
}

void TestConsole::send(quint8 type, const QByteArray& payload, quint8 sender)
{
    sendRaw(TestStation::message(0, sender, type, payload));
}

void TestConsole::sendRaw(const QByteArray& bytes)
{
    for (QTcpSocket* socket : stations) {
        socket->write(bytes);
        // Hands the bytes to the system now instead of at the next turn of the event loop.
        socket->flush();
    }
}

void TestConsole::closeStations()
{
    for (QTcpSocket* socket : stations)
        socket->disconnectFromHost();
}

int TestConsole::stationCount() const
{
    int count = 0;
    // Closed sockets stay in the list, so the state decides what counts.
    for (const QTcpSocket* socket : stations)
        count += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return count;
}

QList<StationMessage> TestConsole::receivedOfType(quint8 type) const
{
    QList<StationMessage> result;
    for (const StationMessage& message : received) {
        if (message.type == type)
            result.append(message);
    }
    return result;
}

void TestConsole::onNewConnection()
{
    // One signal can stand for several waiting connections.
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        stations.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void TestConsole::onReadyRead(QTcpSocket* socket)
{
    buffer += socket->readAll();
    while (buffer.size() >= 5) {
        // Low byte first, so 02 01 means 258. The casts keep bytes above 0x7F from turning
        // negative.
        const int length = quint8(buffer[3]) | (quint8(buffer[4]) << 8);
        // An incomplete message stays in the buffer for the next read.
        if (buffer.size() < 5 + length)
            break;
        StationMessage message;
        message.receiver = quint8(buffer[0]);
        message.sender = quint8(buffer[1]);
        message.type = quint8(buffer[2]);
        message.payload = buffer.mid(5, length);
        buffer.remove(0, 5 + length);
        received.append(message);
        if (message.type == TestStation::TypeLogin && refuseLogins) {
            socket->write(TestStation::message(message.sender, Server, TestStation::TypeLogin, u32(1)));
            // Pending bytes are still written before the socket closes, so the refusal gets out.
            socket->disconnectFromHost();
        }
    }
}
