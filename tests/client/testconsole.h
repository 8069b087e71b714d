#pragma once

// A referee console written from the wire description alone, without the
// protocol headers of the code under test: it accepts stations on TCP 5555,
// records what they send, refuses logins when told to, and multicasts
// status datagrams to 239.255.43.22:53628 from an address of its choice.

#include "teststation.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <array>

// A robot's status as the console forwards it.
struct ConsoleRobot {
    quint8 address = 0;     // id << 4 | type
    int hp = 0;
    int hitPosition = 0;
    quint32 weakpoints = 0;
    qint32 x = -1;
    qint32 y = -1;
};

// The 44-byte match status.
struct ConsoleMatch {
    quint32 timeLeft = 0;
    quint8 reason = 0xFF;
    quint8 winner = 0xFF;
    quint32 winnerTeamId = 0;
    std::array<quint8, 10> types{};
    std::array<quint16, 10> hp{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    quint16 redBase = 0;
    quint16 blueBase = 0;
};

class TestConsole : public QObject {
    Q_OBJECT

public:
    static constexpr quint8 Server = TestStation::ServerId;

    // Multicast leaves from source; 127.0.0.1 is the console's own address.
    explicit TestConsole(const QString& source = "127.0.0.1");

    bool listen();
    // Logins are answered with "id in use" and the connection is closed.
    bool refuseLogins = false;

    // Payloads.
    static QByteArray matchStatus(const ConsoleMatch& match);
    static QByteArray robotStatus(const ConsoleRobot& robot);
    static QByteArray names(const QStringList& fields);   // GBK, joined by ";"
    static QByteArray u32(quint32 value);

    // Multicast, one message per datagram.
    void multicast(quint8 type, const QByteArray& payload);
    void multicastRaw(const QByteArray& datagram);
    // TCP, to every connected station.
    void send(quint8 type, const QByteArray& payload, quint8 sender = Server);
    void sendRaw(const QByteArray& bytes);
    void closeStations();
    int stationCount() const;

    // What stations sent, in order, and the address they connected from.
    QList<StationMessage> received;
    QList<StationMessage> receivedOfType(quint8 type) const;

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);

    QTcpServer server;
    QList<QTcpSocket*> stations;
    QUdpSocket multicastSocket;
    QByteArray buffer;
};
