#pragma once

// An operator station written from the wire description alone, without the
// console's protocol headers: it logs in over TCP, sends texts and suicide
// requests, and follows the console's multicast like a real station does.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QUdpSocket>

struct StationMessage {
    quint8 receiver = 0;
    quint8 sender = 0;
    quint8 type = 0;
    QByteArray payload;
};

// The match status as a station decodes it from the 44 bytes.
struct StationMatchStatus {
    quint32 timeLeft = 0;
    quint8 reason = 0;
    quint8 winner = 0;
    quint32 winnerTeamId = 0;
    quint8 robotType[10] = {};
    quint16 robotHp[10] = {};
    quint16 redBaseHp = 0;
    quint16 blueBaseHp = 0;
};

class TestStation : public QObject {
    Q_OBJECT

public:
    static constexpr quint8 ServerId = 255;
    static constexpr quint8 TypeLogin = 0, TypeText = 1, TypeRobotStatus = 2, TypeGameStatus = 3,
                            TypeGameControl = 4, TypeSuicide = 5, TypeWarning = 6, TypeNames = 7,
                            TypeMinimapVisible = 8;

    explicit TestStation(QObject* parent = nullptr);

    bool connectToConsole(const QString& address = "127.0.0.1", quint16 port = 5555);
    bool joinStatusGroup();
    void disconnectFromConsole();
    bool isConnected() const;

    static QByteArray message(quint8 receiver, quint8 sender, quint8 type, const QByteArray& payload);
    static QByteArray loginPayload(quint16 robotIndex, const QByteArray& name,
                                   quint32 version = 0x02000003);
    static bool decodeMatchStatus(const QByteArray& payload, StationMatchStatus& status);

    void sendRaw(const QByteArray& bytes);
    void login(quint8 robotIndex, const QByteArray& name);
    void sendText(quint8 robotIndex, const QByteArray& text);

    // Messages received over TCP, in order; datagrams received from the
    // console's address (each a whole message).
    QList<StationMessage> tcpMessages;
    QList<StationMessage> datagrams;
    QList<StationMessage> datagramsOfType(quint8 type) const;

    QTcpSocket tcp;
    QUdpSocket udp;

signals:
    void datagramReceived(const StationMessage& message);

private:
    void readTcp();
    void readDatagrams();
    static bool takeMessage(QByteArray& buffer, StationMessage& message);

    QString consoleAddress;
    QByteArray tcpBuffer;
};
