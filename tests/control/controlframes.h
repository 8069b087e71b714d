#pragma once
// Reads the control frames the station writes to the master side of its
// Controller Device's pseudo-terminal, and checks each as a controller would.

#include "controlstatusrecord.h"
#include "ptypair.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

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
    // The frames that come within timeoutMs, up to count, on any thread:
    // malformed bytes are skipped and counted instead.
    QList<ControlFrame> poll(int count, int timeoutMs);
    int malformedBytes() const { return malformed; }
    // Drops everything written so far; reading then starts at the next whole
    // frame.
    void skipWritten();

private:
    enum class Take { Frame, Malformed, Short };
    Take takeFrame(ControlFrame* frame);
    QList<ControlFrame> collect(int count, int timeoutMs, bool failOnMalformed);

    PtyPair& pty;
    QByteArray pending;
    bool resync = false;
    std::atomic<int> malformed{0};
};

// Collects the frames on a thread of its own, each with the time it was read,
// while the test's GUI thread runs its loop.
class ControlFrameCollector {
public:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        ControlFrame frame;
        Clock::time_point readAt;
    };

    explicit ControlFrameCollector(PtyPair& pty);
    ~ControlFrameCollector();

    QList<Entry> entries() const;
    void clear();
    bool seen(const std::function<bool(const ControlStatusRecord&)>& match) const;
    int malformedBytes() const;

private:
    ControlFrameReader reader;
    mutable std::mutex mutex;
    QList<Entry> collected;
    std::atomic<bool> stopping{false};
    std::thread thread;
};
