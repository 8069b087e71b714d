#include "controlframes.h"

#include "frameformat.h"

#include <QDeadlineTimer>
#include <QTest>

#include <cstring>

bool parseControlFrame(const QByteArray& bytes, ControlFrame* frame)
{
    if (bytes.size() < CONTROL_FRAME_LENGTH)
        return false;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    LongHeader header;
    std::memcpy(&header, data, sizeof header);
    std::uint8_t head[4] = {data[0], data[1], data[2], 0};
    appendCrc8(head, 4);
    if (header.sof != FRAME_SOF || header.bodyLength != 16 || header.marker != 1 || header.headerCrc != head[3]
        || header.command != CMD_CONTROL_STATUS || !verifyCrc16(data, CONTROL_FRAME_LENGTH))
        return false;
    frame->sequence = header.sequence;
    std::memcpy(&frame->record, data + LONG_HEADER_LENGTH, sizeof frame->record);
    frame->bytes = bytes.left(CONTROL_FRAME_LENGTH);
    return true;
}

bool recordIsZero(const ControlStatusRecord& record)
{
    static const ControlStatusRecord zero{};
    return std::memcmp(&record, &zero, sizeof record) == 0;
}

QList<ControlFrame> ControlFrameReader::read(int count, int timeoutMs)
{
    QList<ControlFrame> frames;
    QDeadlineTimer deadline(timeoutMs);
    while (frames.size() < count) {
        if (pending.size() < CONTROL_FRAME_LENGTH) {
            const int missing = CONTROL_FRAME_LENGTH * (count - int(frames.size())) - int(pending.size());
            pending += pty.receive(missing, int(deadline.remainingTime()));
            if (pending.size() < CONTROL_FRAME_LENGTH)
                break;
        }
        ControlFrame frame;
        if (parseControlFrame(pending, &frame)) {
            frames.append(frame);
            pending.remove(0, CONTROL_FRAME_LENGTH);
            resync = false;
        } else if (resync) {
            pending.remove(0, 1);
        } else {
            QTest::qFail(qPrintable("malformed control frame: " + pending.left(CONTROL_FRAME_LENGTH).toHex(' ')),
                         __FILE__, __LINE__);
            break;
        }
    }
    return frames;
}

void ControlFrameReader::skipWritten()
{
    pty.drain();
    pending.clear();
    resync = true;
}
