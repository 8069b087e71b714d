#pragma once
// Threads behind handles: a std::thread whose end can be waited for with a
// time-out. Closing the handle of a thread that still runs lets it run on
// (detached); closing it after the thread has returned joins it.

#include "winevent.h"

#include <cstddef>
#include <thread>

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

class WinThread : public KernelObject {
public:
    static constexpr KernelObjectKind objectKind = KernelObjectKind::Thread;

    // Starts `start`(parameter) at once; null with the last error set when the
    // thread cannot be created.
    static std::shared_ptr<WinThread> start(LPTHREAD_START_ROUTINE start, LPVOID parameter);
    ~WinThread() override;

    DWORD wait(DWORD timeoutMs) override;
    void onHandleClosed() override;

private:
    WinThread() : KernelObject(objectKind) {}

    std::shared_ptr<WinEvent> finished;
    std::thread thread;
};

HANDLE CreateThread(SECURITY_ATTRIBUTES* attributes, std::size_t stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD creationFlags,
                    DWORD* threadId);
