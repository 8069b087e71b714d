/*
 * Runs a routine on a std::thread and sets an event when it returns, so that a timed wait for the
 * thread is a wait on that event. Closing the handle or destroying the object settles whether the
 * std::thread is joined or detached.
 */
#include "winthread.h"

#include <atomic>
#include <system_error>

std::shared_ptr<WinThread> WinThread::start(LPTHREAD_START_ROUTINE routine, LPVOID parameter)
{
    std::shared_ptr<WinEvent> finished = WinEvent::create(false);
    if (!finished)
        return nullptr;
    std::shared_ptr<WinThread> object(new WinThread);
    object->finished = finished;
    try {
        // The lambda holds its own reference to the event, which has to outlive the WinThread when
        // the thread runs on detached.
        object->thread = std::thread([routine, parameter, finished] {
            routine(parameter);
            finished->set();
        });
    } catch (const std::system_error& error) {
        SetLastError(win32ErrorFromErrno(error.code().value()));
        return nullptr;
    }
    return object;
}

WinThread::~WinThread()
{
    onHandleClosed();
}

DWORD WinThread::wait(DWORD timeoutMs)
{
    return finished->wait(timeoutMs);
}

void WinThread::onHandleClosed()
{
    if (!thread.joinable())
        return;
    // A thread that closes its own handle while its routine runs finds the event unset and is
    // detached, so it does not join itself.
    if (finished->isSet())
        thread.join();
    else
        thread.detach();
}

HANDLE CreateThread(SECURITY_ATTRIBUTES*, std::size_t, LPTHREAD_START_ROUTINE routine,
                    LPVOID parameter, DWORD creationFlags, DWORD* threadId)
{
    // Threads start at once; there is no suspended start.
    if (creationFlags != 0 || !routine) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<WinThread> thread = WinThread::start(routine, parameter);
    if (!thread)
        return nullptr;
    static std::atomic<DWORD> nextThreadId{1};
    if (threadId)
        *threadId = nextThreadId++;
    return registerHandle(thread);
}
