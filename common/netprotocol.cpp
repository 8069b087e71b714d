/*
 * Writes a message as NetHeader bytes followed by the payload, and splits received bytes back into
 * messages. Both directions copy the packed header as it lies in memory, so what buildNetMessage
 * returns is what the walker reads.
 */
#include "netprotocol.h"

QByteArray buildNetMessage(quint8 receiver, quint8 sender, quint8 type,
                           const void* data, int length)
{
    if (length < 0 || length > NET_MAX_PAYLOAD || (length > 0 && !data))
        return QByteArray();

    NetHeader header;
    header.receiver = receiver;
    header.sender = sender;
    header.type = type;
    header.length = quint16(length);

    QByteArray message;
    message.reserve(NET_HEADER_SIZE + length);
    message.append(reinterpret_cast<const char*>(&header), NET_HEADER_SIZE);
    if (length > 0)
        message.append(static_cast<const char*>(data), length);
    return message;
}

NetMessageWalker::NetMessageWalker(const char* data, int size)
    : data(data), size(data ? qMax(size, 0) : 0)
{
}

NetMessageWalker::NetMessageWalker(const QByteArray& buffer)
    : NetMessageWalker(buffer.constData(), int(buffer.size()))
{
}

bool NetMessageWalker::next(NetMessage& message)
{
    const int remaining = size - offset;
    if (remaining < NET_HEADER_SIZE)
        return false;

    NetHeader header;
    std::memcpy(&header, data + offset, NET_HEADER_SIZE);
    const int total = NET_HEADER_SIZE + int(header.length);
    // offset stays put here, so the caller can keep the tail and add more bytes. With 12 bytes and
    // a first payload of 4, next() takes 9; the other 3 cannot hold a header, and consumed() stays
    // 9.
    if (total > remaining)
        return false;

    message.header = header;
    message.payload = data + offset + NET_HEADER_SIZE;
    message.length = int(header.length);
    offset += total;
    return true;
}
