#include "cserialex.h"

#include "winthread.h"

#include <cstdio>

namespace {

constexpr DWORD CLOSE_STOP_TIMEOUT_MS = 1000;

// The control of the event thread running on this thread, if any.
thread_local EventThreadControl* currentControl = nullptr;
thread_local std::shared_ptr<const EventThreadControl> currentControlHandle;

} // namespace

struct CSerialEx::ThreadStart {
    CSerialEx* port;
    std::shared_ptr<EventThreadControl> control;
};

CSerialEx::~CSerialEx()
{
    if (hEventThread || hThreadIoEvent)
        CSerialEx::closePort();
}

LONG CSerialEx::openPort(const wchar_t* device, DWORD inQueueSize, DWORD outQueueSize, bool bNoEventThread)
{
    LONG result = CSerial::openPort(device, inQueueSize, outQueueSize, true);
    if (result != 0)
        return result;
    hThreadIoEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!hThreadIoEvent) {
        LONG error = LONG(GetLastError());
        CSerial::closePort();
        return record(error);
    }
    if (!bNoEventThread) {
        if (LONG error = startEventThread())
            return error;
    }
    return 0;
}

LONG CSerialEx::closePort()
{
    stopEventThread(CLOSE_STOP_TIMEOUT_MS);
    waitForStoppingThread();
    if (hThreadIoEvent) {
        CloseHandle(hThreadIoEvent);
        hThreadIoEvent = nullptr;
    }
    return CSerial::closePort();
}

LONG CSerialEx::startEventThread()
{
    if (hEventThread)
        return 0;
    waitForStoppingThread();
    auto control = std::make_shared<EventThreadControl>();
    auto* start = new ThreadStart{this, control};
    HANDLE thread = CreateThread(nullptr, 0, &CSerialEx::eventThreadEntry, start, 0, nullptr);
    if (!thread) {
        delete start;
        return record(LONG(GetLastError()));
    }
    eventControl = std::move(control);
    hEventThread = thread;
    return 0;
}

LONG CSerialEx::stopEventThread(DWORD timeout)
{
    if (!hEventThread)
        return 0;
    eventControl->requestStop();
    // Re-applying the mask completes the pending event wait at once.
    setEventMask(eventMask());
    switch (eventControl->waitUntilReleased(int(timeout))) {
    case EventThreadControl::Release::Ended:
        WaitForSingleObject(hEventThread, INFINITE); // returns at once
        break;
    case EventThreadControl::Release::InHandler:
        // Runs on detached and ends by itself when its handler returns.
        break;
    case EventThreadControl::Release::StillBusy:
        std::printf("Event thread still busy %lu ms after its stop\n", static_cast<unsigned long>(timeout));
        std::fflush(stdout);
        stoppingThread = eventControl;
        break;
    }
    CloseHandle(hEventThread);
    hEventThread = nullptr;
    eventControl.reset();
    return 0;
}

void CSerialEx::waitForStoppingThread()
{
    if (!stoppingThread)
        return;
    // A stopped thread enters no handler any more: released means ended.
    while (stoppingThread->waitUntilReleased(CLOSE_STOP_TIMEOUT_MS) == EventThreadControl::Release::StillBusy) {
    }
    stoppingThread.reset();
}

std::shared_ptr<const EventThreadControl> CSerialEx::currentEventThread()
{
    return currentControlHandle;
}

bool CSerialEx::enterHandler()
{
    return currentControl ? currentControl->enterHandler() : true;
}

bool CSerialEx::leaveHandler()
{
    return currentControl ? currentControl->leaveHandler() : true;
}

DWORD WINAPI CSerialEx::eventThreadEntry(LPVOID parameter)
{
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
    std::shared_ptr<EventThreadControl> control = std::move(start->control);
    currentControl = control.get();
    currentControlHandle = control;
    DWORD exitCode = runEventLoop(*start->port, *control);
    // Still busy with the port: a stop waits for this before it goes on.
    if (exitCode != 0 && !control->stopRequested())
        start->port->onEventWaitFailed(LONG(exitCode));
    currentControlHandle.reset();
    currentControl = nullptr;
    control->markEnded();
    return exitCode;
}

// The thread's body. After each step that may have let a stop through, the
// stop request is checked before the object is used again.
DWORD CSerialEx::runEventLoop(CSerialEx& port, EventThreadControl& control)
{
    const HANDLE ioEvent = port.hThreadIoEvent;
    for (;;) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = ioEvent;
        ResetEvent(ioEvent);
        if (LONG error = port.waitForCommEvent(&overlapped, INFINITE))
            return DWORD(error);
        if (control.stopRequested()) {
            // The stop's mask change may have come before this wait was issued.
            CancelIo(port.hPort);
            return 0;
        }
        if (WaitForSingleObject(ioEvent, INFINITE) != WAIT_OBJECT_0)
            return GetLastError();
        if (control.stopRequested())
            return 0;
        // A wait that completed with an error (the device hung up) fails too.
        DWORD unused = 0;
        if (!GetOverlappedResult(port.hPort, &overlapped, &unused, FALSE))
            return GetLastError();
        DWORD events = port.takeEvents();
        DWORD errors = port.takeErrors();
        if (events != 0)
            port.onSerialEvent(events, errors);
        if (control.stopRequested())
            return 0;
    }
}
