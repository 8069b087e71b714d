#pragma once
// An open serial device behind a HANDLE: its terminal settings, event mask,
// time-outs and pending operations. Every method returns a Win32 error code
// (ERROR_SUCCESS when it worked).

#include "commoperation.h"
#include "wincomm.h"

#include <mutex>
#include <string>
#include <vector>

class CommPort : public KernelObject, public std::enable_shared_from_this<CommPort> {
public:
    static constexpr KernelObjectKind objectKind = KernelObjectKind::CommPort;

    // Opens `path` exclusively in raw mode; null with `error` set on failure.
    static std::shared_ptr<CommPort> open(const std::string& path, DWORD access, bool overlapped,
                                          DWORD& error);
    ~CommPort() override;
    void onHandleClosed() override;

    DWORD checkOpen();
    DWORD getState(DCB& dcb);
    DWORD setState(const DCB& dcb);
    DWORD getTimeouts(COMMTIMEOUTS& timeouts);
    DWORD setTimeouts(const COMMTIMEOUTS& timeouts);
    DWORD setMask(DWORD mask);
    DWORD waitEvent(DWORD* eventMask, OVERLAPPED* overlapped);
    DWORD read(void* buffer, DWORD length, DWORD* count, OVERLAPPED* overlapped);
    DWORD write(const void* data, DWORD length, DWORD* count, OVERLAPPED* overlapped);
    DWORD overlappedResult(OVERLAPPED* overlapped, DWORD* count, bool wait);
    DWORD cancelIo();
    DWORD clearError(DWORD* errors, COMSTAT* status);
    DWORD purge(DWORD flags);
    DWORD setBreak(bool on);
    DWORD modemStatus(DWORD& status);

    // Waits up to timeoutMs for `operation`'s device (or until `waitedEvent`,
    // if any, is set) and makes what progress it can.
    void drive(CommOperation& operation, DWORD timeoutMs, WinEvent* waitedEvent);

private:
    struct ErrorCounts {
        int frame = 0, overrun = 0, parity = 0, brk = 0, bufferOverrun = 0;
    };

    CommPort(int fd, bool overlapped, bool terminal);
    DWORD checkTerminal() const;
    std::shared_ptr<CommOperation> newOperation(CommOperation::Kind kind, OVERLAPPED* overlapped);
    DWORD start(std::unique_lock<std::mutex>& lock, const std::shared_ptr<CommOperation>& operation,
                DWORD* count);
    void progress(CommOperation& operation, short revents);
    void progressRead(CommOperation& operation, short revents);
    void progressWrite(CommOperation& operation, short revents);
    void progressWaitEvent(CommOperation& operation, short revents);
    void complete(CommOperation& operation, DWORD result);
    void completeAll(CommOperation::Kind kind, DWORD result);
    DWORD currentEvents(DWORD& error, short revents);
    bool readErrorCounts(ErrorCounts& counts) const;
    short pollEventsFor(const CommOperation& operation) const;
    int pollTimeoutFor(const CommOperation& operation, DWORD timeoutMs) const;
    void setModemLines(const DCB& dcb);

    std::mutex mutex;
    int fd;
    const bool isOverlapped;
    const bool isTerminal;
    bool closed = false;
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
    DWORD mask = 0;
    bool countsKept = false;        // the driver keeps line error counters
    ErrorCounts eventBaseline;      // counters at the last event check
    ErrorCounts clearBaseline;      // counters at the last ClearCommError
    std::vector<std::shared_ptr<CommOperation>> pending;
};
