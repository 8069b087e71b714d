#pragma once
// Reads the control frames the station writes to the master side of its
// Controller Device's pseudo-terminal, and checks each as a controller would.

#include "controlstatusrecord.h"
#include "ptypair.h"

#include <QByteArray>
#include <QList>

constexpr int CONTROL_FRAME_LENGTH = 22;

struct ControlFrame {
    std::uint16_t sequence = 0;
    ControlStatusRecord record{};
    QByteArray bytes;
};

// The frame at the start of bytes; false when it is no well-formed control
// frame (length, head, header CRC-8, command, CRC-16).
bool parseControlFrame(const QByteArray& bytes, ControlFrame* frame);

bool recordIsZero(const ControlStatusRecord& record);

class ControlFrameReader {
public:
    explicit ControlFrameReader(PtyPair& pty)
        : pty(pty)
    {
    }

    // The next `count` frames, or fewer when the time-out passed; a malformed
    // frame fails the current test.
    QList<ControlFrame> read(int count, int timeoutMs = 3000);
    // Drops everything written so far; reading then starts at the next whole
    // frame.
    void skipWritten();
    // Bytes read and not yet taken as frames.
    int pendingBytes() const { return int(pending.size()); }

private:
    PtyPair& pty;
    QByteArray pending;
    bool resync = false;
};
