#pragma once

// The zero bytes that complete a message an input left cut, so that the
// next input starts on a message boundary.

#include "netprotocol.h"

#include <QByteArray>

#include <cstring>

inline QByteArray zerosToCompleteMessage(const QByteArray& cut)
{
    qint64 missing = NET_HEADER_SIZE - cut.size();
    if (cut.size() >= NET_HEADER_SIZE) {
        NetHeader header;
        std::memcpy(&header, cut.constData(), sizeof header);
        missing = NET_HEADER_SIZE + header.length - cut.size();
    }
    return QByteArray(int(missing), '\0');
}
