#pragma once
// A serial port watched by an event thread of its own: the thread waits for
// communication events and passes each event word, with the line errors of
// that moment, to onSerialEvent. Opening starts the thread, closing stops it.
//
// Stopping never waits for a handler: the thread may be blocked inside one on
// the very thread that stops it (the console hands each frame to its GUI
// thread and waits, while that GUI thread closes ports of removed devices).
// A handler marks such calls with enterHandler/leaveHandler; a stop that finds
// the thread inside one goes on at once, the port is closed, and the thread
// ends by itself when the call returns, delivering nothing more and touching
// nothing of the object, which may be gone by then. So the GUI thread may
// close and delete a link while its event thread waits in a blocking queued
// hand-over to that GUI thread: the port is released at once, no hand-over
// starts after the stop, and the one already waiting (its frame lives on the
// event thread's stack and stays valid) is served when the GUI thread gets
// back to its event loop, after the deletion.

#include "cserial.h"
#include "eventthreadcontrol.h"

#include <memory>

class CSerialEx : public CSerial {
public:
    CSerialEx() = default;
    ~CSerialEx() override;

    // Always overlapped; bNoEventThread true opens without starting the thread.
    LONG openPort(const wchar_t* device, DWORD inQueueSize, DWORD outQueueSize,
                  bool bNoEventThread) override;
    // Stops the thread, releases its event and closes the port; always 0.
    LONG closePort() override;

    virtual LONG startEventThread();
    // Waits up to timeout ms for the thread to let go of the port, then goes
    // on; always 0. A thread still busy then ends by itself; closing the port
    // or starting a new thread waits for that end.
    virtual LONG stopEventThread(DWORD timeout);
    // Called on the event thread with a non-zero event word.
    virtual void onSerialEvent(DWORD events, DWORD errors) = 0;
    // Called on the event thread when a failed event wait ends it (not when
    // it is stopped), with the thread's exit code. Nothing by default.
    virtual void onEventWaitFailed(LONG error) { (void)error; }

    // The stop state of the event thread that calls this, null on any other
    // thread. It outlives the port: a handler that hands its work to another
    // thread lets that thread tell whether the port was stopped meanwhile.
    static std::shared_ptr<const EventThreadControl> currentEventThread();
    // The stop state of this port's event thread, null while none runs. An
    // owner that must outlive the thread keeps it across closePort and waits
    // for the thread's end.
    std::shared_ptr<const EventThreadControl> eventThread() const { return eventControl; }

protected:
    // Around a call from onSerialEvent that may block on another thread. Off
    // the event thread they do nothing and return true.
    static bool enterHandler();
    static bool leaveHandler();
    bool hasEventThread() const { return hEventThread != nullptr; }

private:
    struct ThreadStart;
    static DWORD WINAPI eventThreadEntry(LPVOID parameter);
    static DWORD runEventLoop(CSerialEx& port, EventThreadControl& control);

    // Before a port is closed or given a new thread, a thread whose stop timed
    // out while it was still using the port must have let go of it.
    void waitForStoppingThread();

    std::shared_ptr<EventThreadControl> eventControl; // holds the stop request
    std::shared_ptr<EventThreadControl> stoppingThread; // stopped, still busy with the port
    HANDLE hEventThread = nullptr;
    HANDLE hThreadIoEvent = nullptr;
};
