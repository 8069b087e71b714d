/*
 * Cuts the bytes arriving on a pty into checked control frames. The reader keeps unused bytes in
 * pending, takes frames off its front and receives more until it has enough or time runs out. read
 * fails the test on a malformed frame, while poll steps over it and counts it. The collector polls
 * in its own thread and stores each frame with its arrival time under a mutex, so a test can look
 * at them meanwhile.
 */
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
    // The check byte is worked out again over the first three bytes, written into the fourth and
    // compared with the one received.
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

ControlFrameReader::Take ControlFrameReader::takeFrame(ControlFrame* frame)
{
    while (pending.size() >= CONTROL_FRAME_LENGTH) {
        if (parseControlFrame(pending, frame)) {
            pending.remove(0, CONTROL_FRAME_LENGTH);
            resync = false;
            return Take::Frame;
        }
        // Outside a resync the bad bytes stay in pending, so that collect can report them.
        if (!resync)
            return Take::Malformed;
        pending.remove(0, 1);
    }
    return Take::Short;
}

QList<ControlFrame> ControlFrameReader::read(int count, int timeoutMs)
{
    return collect(count, timeoutMs, true);
}

QList<ControlFrame> ControlFrameReader::poll(int count, int timeoutMs)
{
    return collect(count, timeoutMs, false);
}

QList<ControlFrame> ControlFrameReader::collect(int count, int timeoutMs, bool failOnMalformed)
{
    QList<ControlFrame> frames;
    QDeadlineTimer deadline(timeoutMs);
    while (frames.size() < count) {
        ControlFrame frame;
        const Take taken = takeFrame(&frame);
        if (taken == Take::Frame) {
            frames.append(frame);
            continue;
        }
        if (taken == Take::Malformed) {
            if (failOnMalformed) {
                QTest::qFail(qPrintable("malformed control frame: " + pending.left(CONTROL_FRAME_LENGTH).toHex(' ')),
                             __FILE__, __LINE__);
                break;
            }
            pending.remove(0, 1);
            ++malformed;
            // From here takeFrame drops bytes uncounted until a frame parses, so one break in the
            // stream adds one to malformed, however long it is.
            resync = true;
            continue;
        }
        const int missing = CONTROL_FRAME_LENGTH * (count - int(frames.size())) - int(pending.size());
        const QByteArray more = pty.receive(missing, int(deadline.remainingTime()));
        // An incomplete frame stays in pending for the next call.
        if (more.isEmpty() && deadline.hasExpired())
            break;
        pending += more;
    }
    return frames;
}

void ControlFrameReader::skipWritten()
{
    pty.drain();
    pending.clear();
    // Draining may have cut a frame in two, so its remaining bytes must not count as malformed.
    resync = true;
}

ControlFrameCollector::ControlFrameCollector(PtyPair& pty)
    : reader(pty)
{
    thread = std::thread([this] {
        while (!stopping) {
            for (const ControlFrame& frame : reader.poll(1, 20)) {
                const Clock::time_point now = Clock::now();
                // Locked only while storing, not during the poll.
                std::lock_guard<std::mutex> lock(mutex);
                collected.append({frame, now});
            }
        }
    });
}

ControlFrameCollector::~ControlFrameCollector()
{
    // Set before join, or the loop would not end; a poll takes about 20 ms at most.
    stopping = true;
    thread.join();
}

QList<ControlFrameCollector::Entry> ControlFrameCollector::entries() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return collected;
}

void ControlFrameCollector::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    collected.clear();
}

bool ControlFrameCollector::seen(const std::function<bool(const ControlStatusRecord&)>& match) const
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const Entry& entry : collected) {
        // match runs with the mutex held, so it must not call the collector.
        if (match(entry.frame.record))
            return true;
    }
    return false;
}

int ControlFrameCollector::malformedBytes() const
{
    return reader.malformedBytes();
}
