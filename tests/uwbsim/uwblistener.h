#pragma once

// Stands where the console listens for UWB positions (127.0.0.1:5558) and
// keeps every datagram that arrives, in order.

#include "uwbdata.h"

#include <QHostAddress>
#include <QList>
#include <QPoint>
#include <QUdpSocket>

class UwbListener {
public:
    bool bind()
    {
        if (!socket.bind(QHostAddress::LocalHost, 5558, QUdpSocket::ShareAddress))
            return false;
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] { readPending(); });
        return true;
    }

    // Datagrams that were exactly one UWBData record with its mark; anything
    // else counts as malformed.
    QList<UWBData> records;
    int malformed = 0;

    // The last position received for a tag, or (-1, -1).
    QPoint lastPosition(int tag) const
    {
        for (auto it = records.crbegin(); it != records.crend(); ++it) {
            if (it->tagId == tag)
                return QPoint(it->x, it->y);
        }
        return QPoint(-1, -1);
    }

    void clear()
    {
        records.clear();
        malformed = 0;
    }

private:
    void readPending()
    {
        while (socket.hasPendingDatagrams()) {
            QByteArray datagram(qMax<qint64>(socket.pendingDatagramSize(), 0), '\0');
            datagram.truncate(qMax<qint64>(socket.readDatagram(datagram.data(), datagram.size()), 0));
            UWBData record;
            if (readUwbDatagram(datagram, record) && record.z == 0)
                records << record;
            else
                ++malformed;
        }
    }

    QUdpSocket socket;
};
