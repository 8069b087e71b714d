#pragma once
// One read, write or event wait on a port that could not finish at once. It
// completes while a thread waits on its event (see WinEvent).

#include "winevent.h"

#include <chrono>
#include <memory>
#include <thread>

class CommPort;

struct CommOperation : PendingOperation {
    using Clock = std::chrono::steady_clock;
    enum Kind { Read, Write, WaitEvent };

    CommOperation(Kind kind, std::weak_ptr<CommPort> port, OVERLAPPED* overlapped);
    void drive(DWORD timeoutMs, WinEvent* waitedEvent) override;

    const Kind kind;
    const std::weak_ptr<CommPort> port;
    OVERLAPPED* const overlapped; // null for a synchronous call
    const std::thread::id issuer = std::this_thread::get_id();
    std::shared_ptr<WinEvent> event;

    unsigned char* readBuffer = nullptr;
    const unsigned char* writeData = nullptr;
    DWORD length = 0;
    DWORD done = 0;
    DWORD* eventMask = nullptr;

    // Time-outs of a read or write (COMMTIMEOUTS).
    bool returnAtOnce = false;  // a read returns what is queued, at once
    bool returnOnAny = false;   // a read returns as soon as it has bytes
    bool hasTotalDeadline = false;
    Clock::time_point totalDeadline;
    DWORD intervalMs = 0;       // longest gap between two bytes of a read; 0: none
    Clock::time_point lastByte;

    bool completed = false;
    DWORD result = ERROR_IO_PENDING;
};
