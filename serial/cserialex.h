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
    virtual LONG stopEventThread(DWORD timeout);
    // Called on the event thread with a non-zero event word.
    virtual void onSerialEvent(DWORD events, DWORD errors) = 0;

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

    std::shared_ptr<EventThreadControl> eventControl; // holds the stop request
    HANDLE hEventThread = nullptr;
    HANDLE hThreadIoEvent = nullptr;
};
