#pragma once
// What a port's event thread and the thread that stops it share. It outlives
// the port object: the event thread keeps it until it returns.
//
// The event thread is either busy with the port (it uses the object), inside
// a handler (it may be blocked on another thread, e.g. handing a frame to the
// GUI thread, and uses nothing of the object), or ended. A stop waits only
// while the thread is busy with the port: a thread inside a handler is left to
// end by itself when the handler returns, touching nothing of the object. So
// the stopping thread never waits for a handler that waits for it, and the
// object can be destroyed as soon as the stop returns.

#include <condition_variable>
#include <mutex>

class EventThreadControl {
public:
    void requestStop();
    bool stopRequested() const;

    // Called by the event thread around a handler call. false from
    // enterHandler: a stop is pending, call nothing. false from leaveHandler:
    // the port was stopped meanwhile; return at once without touching it.
    bool enterHandler();
    bool leaveHandler();

    // Called by the event thread as its last action.
    void markEnded();

    // Waits up to timeoutMs until the thread has ended or is inside a
    // handler. Its work with the port is short (its event wait is ended by
    // the stop, its reads return at once), and the object must not be
    // released under it.
    enum class Release { Ended, InHandler, StillBusy };
    Release waitUntilReleased(int timeoutMs);

    // Waits up to timeoutMs for the thread to end; true: it has ended.
    bool waitUntilEnded(int timeoutMs) const;

private:
    enum class Phase { Busy, InHandler, Ended };

    mutable std::mutex mutex;
    mutable std::condition_variable phaseChanged;
    bool stop = false;
    Phase phase = Phase::Busy;
};
