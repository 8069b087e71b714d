/*
 * Plays an operator station against a console from within a test. Outgoing messages get a
 * five-byte little-endian header from message() and go straight to the TCP socket. Incoming TCP
 * bytes gather in tcpBuffer until takeMessage can cut out whole messages, while a multicast
 * datagram has to hold exactly one. Reading is driven by readyRead, so a test must let events run
 * before it looks at the received lists.
 */
#include "teststation.h"

#include <QDataStream>
#include <QHostAddress>
#include <QIODevice>

TestStation::TestStation(QObject* parent) : QObject(parent)
{
    connect(&tcp, &QTcpSocket::readyRead, this, &TestStation::readTcp);
    connect(&udp, &QUdpSocket::readyRead, this, &TestStation::readDatagrams);
}

bool TestStation::connectToConsole(const QString& address, quint16 port)
{
    consoleAddress = address;
    tcp.connectToHost(address, port);
    return tcp.waitForConnected(5000);
}

bool TestStation::joinStatusGroup()
{
    // ShareAddress and ReuseAddressHint let several sockets on one machine bind this port. The
    // bind must come before the join, which is skipped if binding fails.
    return udp.bind(QHostAddress::AnyIPv4, 53628, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)
           && udp.joinMulticastGroup(QHostAddress("239.255.43.22"));
}

void TestStation::disconnectFromConsole()
{
    tcp.disconnectFromHost();
    if (tcp.state() != QAbstractSocket::UnconnectedState)
        tcp.waitForDisconnected(2000);
}

bool TestStation::isConnected() const
{
    return tcp.state() == QAbstractSocket::ConnectedState;
}

QByteArray TestStation::message(quint8 receiver, quint8 sender, quint8 type, const QByteArray& payload)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream << receiver << sender << type << quint16(payload.size());
    return bytes + payload;
}

QByteArray TestStation::loginPayload(quint16 robotIndex, const QByteArray& name, quint32 version)
{
    // Longer names are cut to 16 bytes and shorter ones padded with zeros, so a 16-byte name has
    // no terminator. writeRawData avoids the length prefix that streaming a QByteArray would add.
    QByteArray nameField = name.left(16);
    nameField.append(QByteArray(16 - nameField.size(), '\0'));
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream << version;
    stream.writeRawData(nameField.constData(), 16);
    stream << robotIndex;
    return bytes;  // 22 bytes
}

bool TestStation::decodeMatchStatus(const QByteArray& payload, StationMatchStatus& status)
{
    if (payload.size() != 44)
        return false;
    // The reads below add up to the size checked above: 4+1+1+4, then 10, 20, 2 and 2 bytes make
    // 44.
    QDataStream stream(payload);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream >> status.timeLeft >> status.reason >> status.winner >> status.winnerTeamId;
    for (quint8& type : status.robotType)
        stream >> type;
    for (quint16& hp : status.robotHp)
        stream >> hp;
    stream >> status.redBaseHp >> status.blueBaseHp;
    return stream.status() == QDataStream::Ok;
}

void TestStation::sendRaw(const QByteArray& bytes)
{
    tcp.write(bytes);
    tcp.flush();
}

void TestStation::login(quint8 robotIndex, const QByteArray& name)
{
    sendRaw(message(ServerId, robotIndex, TypeLogin, loginPayload(robotIndex, name)));
}

void TestStation::sendText(quint8 robotIndex, const QByteArray& text)
{
    sendRaw(message(ServerId, robotIndex, TypeText, text));
}

QList<StationMessage> TestStation::datagramsOfType(quint8 type) const
{
    QList<StationMessage> result;
    for (const StationMessage& m : datagrams) {
        if (m.type == type)
            result.append(m);
    }
    return result;
}

bool TestStation::takeMessage(QByteArray& buffer, StationMessage& message)
{
    if (buffer.size() < 5)
        return false;
    // Length bytes 2C 00 give 44, so 49 bytes must be present. A shorter buffer stays untouched,
    // so readTcp can try again when more arrives.
    const int length = quint8(buffer[3]) | (quint8(buffer[4]) << 8);
    if (buffer.size() < 5 + length)
        return false;
    message.receiver = quint8(buffer[0]);
    message.sender = quint8(buffer[1]);
    message.type = quint8(buffer[2]);
    message.payload = buffer.mid(5, length);
    buffer.remove(0, 5 + length);
    return true;
}

void TestStation::readTcp()
{
    tcpBuffer += tcp.readAll();
    StationMessage m;
    while (takeMessage(tcpBuffer, m))
        tcpMessages.append(m);
}

void TestStation::readDatagrams()
{
    while (udp.hasPendingDatagrams()) {
        QByteArray datagram(int(udp.pendingDatagramSize()), '\0');
        QHostAddress from;
        udp.readDatagram(datagram.data(), datagram.size(), &from);
        // Like a real station: only what comes from the console's address.
        if (from.toString() != consoleAddress && !consoleAddress.isEmpty())
            continue;
        StationMessage m;
        // takeMessage removes what it parsed, so leftover bytes mean the datagram was not one
        // exact message and it is dropped.
        if (takeMessage(datagram, m) && datagram.isEmpty()) {
            datagrams.append(m);
            emit datagramReceived(m);
        }
    }
}
