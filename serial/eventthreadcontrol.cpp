/*
 * Lets one thread ask another to stop and wait until it has ended or entered a handler. A mutex
 * guards the stop flag and the phase together, so a handler is either entered before the stop or
 * refused after it.
 */
#include "eventthreadcontrol.h"

#include <chrono>

void EventThreadControl::requestStop()
{
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
}

bool EventThreadControl::stopRequested() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return stop;
}

bool EventThreadControl::enterHandler()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (stop)
        return false;
    phase = Phase::InHandler;
    phaseChanged.notify_all();
    return true;
}

bool EventThreadControl::leaveHandler()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (stop)
        return false; // the stopping thread may have gone on already
    // Reached only without a stop. After one, the phase stays InHandler until markEnded, so a
    // stopping thread that has moved on is not contradicted.
    phase = Phase::Busy;
    return true;
}

void EventThreadControl::markEnded()
{
    std::lock_guard<std::mutex> lock(mutex);
    phase = Phase::Ended;
    phaseChanged.notify_all();
}

EventThreadControl::Release EventThreadControl::waitUntilReleased(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Request the stop first; otherwise an InHandler result may turn back to Busy.
    if (!phaseChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this] { return phase != Phase::Busy; }))
        return Release::StillBusy;
    return phase == Phase::Ended ? Release::Ended : Release::InHandler;
}

bool EventThreadControl::waitUntilEnded(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex);
    return phaseChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [this] { return phase == Phase::Ended; });
}
