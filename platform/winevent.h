#pragma once
// Manual-reset event objects. An event may carry the pending operation whose
// completion it reports: a thread that waits on the event drives that
// operation (polls its device) until it completes, so overlapped I/O needs no
// helper thread.

#include "winhandle.h"

#include <condition_variable>
#include <memory>
#include <mutex>

class PendingOperation {
public:
    virtual ~PendingOperation() = default;
    // Makes progress for at most timeoutMs (INFINITE: no limit), returning
    // early when `event` is set. Completion sets the event.
    virtual void drive(DWORD timeoutMs, class WinEvent* event) = 0;
};

class WinEvent : public KernelObject {
public:
    static constexpr KernelObjectKind objectKind = KernelObjectKind::Event;

    // Null with the last error set when the event cannot be created.
    static std::shared_ptr<WinEvent> create(bool initialState);
    ~WinEvent() override;

    void set();
    void reset();
    bool isSet() const;
    DWORD wait(DWORD timeoutMs) override;

    // Around a poll that includes wakeFd: beginPoll false means the event is
    // set already and the poll is not needed.
    bool beginPoll();
    void endPoll();
    int pollFd() const { return wakeFd; }

    // Makes `operation` the one this event reports, and resets the event.
    void attach(std::shared_ptr<PendingOperation> operation);
    // Forgets `operation` if it is still the one attached.
    void detach(const PendingOperation* operation);

private:
    explicit WinEvent(int wakeFd);
    void clear();

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    // Made readable when the event is set while a waiter polls it; written
    // only then, so that setting and resetting an event nobody polls costs no
    // system call.
    const int wakeFd;
    bool wakeFdReadable = false;
    int pollers = 0;
    std::shared_ptr<PendingOperation> pending;
};

HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState,
                    const wchar_t* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
