/*
 * Keeps each event as a flag under a mutex, with two ways to wake a waiter: the condition variable
 * for threads asleep in wait(), and an eventfd for threads that poll between beginPoll() and
 * endPoll(). wait() sleeps until the event is set or has an operation attached, then drives that
 * operation with the mutex released until the event is set or the time is up. The functions at the
 * end reach the same objects through handles.
 */
#include "winevent.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

std::shared_ptr<WinEvent> WinEvent::create(bool initialState)
{
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) {
        SetLastError(win32ErrorFromErrno(errno));
        return nullptr;
    }
    std::shared_ptr<WinEvent> event(new WinEvent(fd));
    // The eventfd stays at zero even for an event created set: beginPoll() returns false then, so
    // no poll depends on it.
    event->signalled = initialState;
    return event;
}

WinEvent::WinEvent(int fd) : KernelObject(objectKind), wakeFd(fd) {}

WinEvent::~WinEvent()
{
    ::close(wakeFd);
}

void WinEvent::set()
{
    std::lock_guard<std::mutex> lock(mutex);
    signalled = true;
    // The mutex orders this against beginPoll(): a poller that came first is counted and gets the
    // write, one that comes later sees signalled and does not poll.
    if (pollers > 0 && !wakeFdReadable) {
        std::uint64_t one = 1;
        wakeFdReadable = ::write(wakeFd, &one, sizeof one) == sizeof one;
    }
    changed.notify_all();
}

// With the mutex held.
void WinEvent::clear()
{
    signalled = false;
    if (wakeFdReadable) {
        std::uint64_t count = 0;
        // One read takes the eventfd's counter back to zero.
        [[maybe_unused]] ssize_t n = ::read(wakeFd, &count, sizeof count);
        wakeFdReadable = false;
    }
}

void WinEvent::reset()
{
    std::lock_guard<std::mutex> lock(mutex);
    clear();
}

bool WinEvent::isSet() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return signalled;
}

bool WinEvent::beginPoll()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (signalled)
        return false;
    ++pollers;
    return true;
}

void WinEvent::endPoll()
{
    std::lock_guard<std::mutex> lock(mutex);
    --pollers;
}

void WinEvent::attach(std::shared_ptr<PendingOperation> operation)
{
    std::lock_guard<std::mutex> lock(mutex);
    clear();
    pending = std::move(operation);
    // Waiters asleep without an operation wake up to drive this one.
    changed.notify_all();
}

void WinEvent::detach(const PendingOperation* operation)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (pending.get() == operation)
        pending.reset();
}

DWORD WinEvent::wait(DWORD timeoutMs)
{
    const bool bounded = timeoutMs != INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bounded ? timeoutMs : 0);
    for (;;) {
        std::shared_ptr<PendingOperation> operation;
        {
            std::unique_lock<std::mutex> lock(mutex);
            auto ready = [this] { return signalled || pending; };
            if (!ready()) {
                if (!bounded)
                    changed.wait(lock, ready);
                else if (!changed.wait_until(lock, deadline, ready))
                    return WAIT_TIMEOUT;
            }
            if (signalled)
                return WAIT_OBJECT_0;
            // The copy keeps the operation alive if detach() runs meanwhile; the drive happens
            // without the mutex because set() and isSet() lock it too.
            operation = pending;
        }
        DWORD remaining = INFINITE;
        if (bounded) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // Rounded down to whole milliseconds: with 50 asked for and 20.4 gone, 29 remain. A
            // timeout of 0 still drives a pending operation once.
            remaining = left.count() > 0 ? DWORD(left.count()) : 0;
        }
        operation->drive(remaining, this);
        if (isSet())
            return WAIT_OBJECT_0;
        if (bounded && Clock::now() >= deadline)
            return WAIT_TIMEOUT;
    }
}

HANDLE CreateEventW(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, const wchar_t* name)
{
    // Only unnamed manual-reset events exist here.
    if (!manualReset || name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<WinEvent> event = WinEvent::create(initialState);
    return event ? registerHandle(event) : nullptr;
}

BOOL SetEvent(HANDLE handle)
{
    auto event = lookUpHandleAs<WinEvent>(handle);
    if (!event)
        return FALSE;
    event->set();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle)
{
    auto event = lookUpHandleAs<WinEvent>(handle);
    if (!event)
        return FALSE;
    event->reset();
    return TRUE;
}
