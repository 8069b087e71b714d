/*
 * Gives a Linux terminal device the calls and error codes of a Win32 communications port. read,
 * write and waitEvent each build a CommOperation for start, which tries it once without blocking.
 * What is not finished goes into pending, and drive moves it on from a waiting thread until
 * complete stores the result and sets the event. One mutex guards the descriptor, the settings,
 * the pending list and the operations' progress; it is released while a thread polls or waits, so
 * the state is checked again afterwards. Closing the handle aborts whatever is still pending.
 */
#include "commport.h"

#include "commlinesettings.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using Clock = CommOperation::Clock;

constexpr int ERROR_COUNT_POLL_MS = 50;

void makeRaw(termios& settings)
{
    cfmakeraw(&settings);
    // CLOCAL makes the terminal ignore the modem status lines, so a missing carrier does not count
    // as a hang-up; CREAD switches the receiver on.
    settings.c_cflag |= CLOCAL | CREAD;
    // VMIN 1 makes a non-blocking read without data fail with EAGAIN, so that
    // a read of 0 bytes means the device hung up.
    settings.c_cc[VMIN] = 1;
    // No timer in the driver: the read time-outs are kept by progressRead and pollTimeoutFor.
    settings.c_cc[VTIME] = 0;
}

Clock::time_point deadlineAfter(std::uint64_t ms)
{
    return Clock::now() + std::chrono::milliseconds(ms);
}

// Rounds up to whole milliseconds. With 300 microseconds left the result is (300 + 999) / 1000 =
// 1; rounding down to 0 would make poll return at once, over and over, until the deadline.
int msUntil(Clock::time_point when)
{
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(when - Clock::now()).count();
    return left <= 0 ? 0 : int((left + 999) / 1000);
}

} // namespace

std::shared_ptr<CommPort> CommPort::open(const std::string& path, DWORD access, bool overlapped,
                                         DWORD& error)
{
    // Without GENERIC_WRITE the device is opened for reading, even when GENERIC_READ is missing
    // too.
    int mode = O_RDWR;
    if (!(access & GENERIC_WRITE))
        mode = O_RDONLY;
    else if (!(access & GENERIC_READ))
        mode = O_WRONLY;
    // O_NOCTTY keeps the device from becoming the process's controlling terminal. O_NONBLOCK keeps
    // the open from waiting for a carrier, and lets the progress methods read and write while they
    // hold the mutex.
    int fd = ::open(path.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = win32ErrorFromErrno(errno);
        return nullptr;
    }
    // The lock belongs to this one open of the device, so a second open through this method fails
    // with ERROR_ACCESS_DENIED, even in the same process. It is taken before the settings are
    // touched, so the loser does not disturb a port in use.
    if (flock(fd, LOCK_EX | LOCK_NB) < 0) {
        error = errno == EWOULDBLOCK ? ERROR_ACCESS_DENIED : win32ErrorFromErrno(errno);
        ::close(fd);
        return nullptr;
    }
    termios settings{};
    // Something that is not a terminal is accepted as well: reads and writes work on it, while the
    // methods that call checkTerminal answer ERROR_INVALID_FUNCTION.
    const bool terminal = tcgetattr(fd, &settings) == 0;
    if (terminal) {
        makeRaw(settings);
        if (tcsetattr(fd, TCSANOW, &settings) < 0) {
            error = win32ErrorFromErrno(errno);
            ::close(fd);
            return nullptr;
        }
        // flock binds only those who ask for it; TIOCEXCL makes the kernel refuse ordinary further
        // opens of the terminal.
        ioctl(fd, TIOCEXCL);
    }
    std::shared_ptr<CommPort> port(new CommPort(fd, overlapped, terminal));
    port->dcb = terminal ? dcbFromTermios(settings) : defaultDcb();
    // The driver's counters are running totals, so the present values are the starting point and
    // older errors are not reported. Event waits and clearError have a baseline each, so that one
    // does not use up what the other has yet to report.
    port->countsKept = terminal && port->readErrorCounts(port->eventBaseline);
    port->clearBaseline = port->eventBaseline;
    error = ERROR_SUCCESS;
    return port;
}

// Takes over the descriptor, which onHandleClosed later closes.
CommPort::CommPort(int f, bool overlapped, bool terminal)
    : KernelObject(objectKind), fd(f), isOverlapped(overlapped), isTerminal(terminal)
{
}

CommPort::~CommPort()
{
    onHandleClosed();
}

// Can run twice, since the destructor calls it again after an explicit close; closed makes the
// second run do nothing.
void CommPort::onHandleClosed()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (closed)
        return;
    closed = true;
    // complete takes the operation out of pending, which ends this loop. It must come before the
    // descriptor is closed, so that waiting threads get a result instead of waiting on.
    while (!pending.empty())
        complete(*pending.front(), ERROR_OPERATION_ABORTED);
    if (isTerminal)
        ioctl(fd, TIOCNXCL);
    flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
}

DWORD CommPort::checkOpen()
{
    std::lock_guard<std::mutex> lock(mutex);
    return closed ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
}

// The caller holds the mutex, which keeps the answer true for the rest of its work.
DWORD CommPort::checkTerminal() const
{
    if (closed)
        return ERROR_INVALID_HANDLE;
    return isTerminal ? ERROR_SUCCESS : ERROR_INVALID_FUNCTION;
}

DWORD CommPort::getState(DCB& result)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (DWORD error = checkTerminal())
        return error;
    result = dcb;
    return ERROR_SUCCESS;
}

DWORD CommPort::setState(const DCB& wanted)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (DWORD error = checkTerminal())
        return error;
    termios settings{};
    // Starting from the current settings keeps the raw mode set by open, as applyDcbToTermios
    // changes just the line format and flow control.
    if (tcgetattr(fd, &settings) < 0)
        return win32ErrorFromErrno(errno);
    if (DWORD error = applyDcbToTermios(wanted, settings))
        return error;
    if (tcsetattr(fd, TCSANOW, &settings) < 0)
        return win32ErrorFromErrno(errno);
    setModemLines(wanted);
    // Stored whole and only after the terminal took the settings, so getState also returns the
    // fields termios has no place for, and a failed call leaves the former DCB.
    dcb = wanted;
    return ERROR_SUCCESS;
}

void CommPort::setModemLines(const DCB& wanted)
{
    // Best effort: a pseudo-terminal has no modem lines to drive.
    int dtr = TIOCM_DTR;
    // TIOCMBIC and TIOCMBIS clear or set just the lines named in the argument, so DTR changes
    // without touching RTS. DTR handshaking is treated like a line held on.
    ioctl(fd, wanted.fDtrControl == DTR_CONTROL_DISABLE ? TIOCMBIC : TIOCMBIS, &dtr);
    if (wanted.fRtsControl == RTS_CONTROL_HANDSHAKE || wanted.fOutxCtsFlow)
        return; // the driver drives RTS itself
    int rts = TIOCM_RTS;
    ioctl(fd, wanted.fRtsControl == RTS_CONTROL_DISABLE ? TIOCMBIC : TIOCMBIS, &rts);
}

DWORD CommPort::getTimeouts(COMMTIMEOUTS& result)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (DWORD error = checkTerminal())
        return error;
    result = timeouts;
    return ERROR_SUCCESS;
}

DWORD CommPort::setTimeouts(const COMMTIMEOUTS& wanted)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (DWORD error = checkTerminal())
        return error;
    timeouts = wanted;
    return ERROR_SUCCESS;
}

DWORD CommPort::setMask(DWORD wanted)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (DWORD error = checkTerminal())
        return error;
    mask = wanted;
    // A new mask ends a pending event wait with an empty event word.
    for (std::size_t i = 0; i < pending.size();) {
        CommOperation& operation = *pending[i];
        if (operation.kind == CommOperation::WaitEvent) {
            *operation.eventMask = 0;
            // complete erases entry i and the next one moves into its place, so the index stays
            // where it is.
            complete(operation, ERROR_SUCCESS);
        } else {
            ++i;
        }
    }
    return ERROR_SUCCESS;
}

// The operation refers back to the port weakly, because the port's pending list owns the
// operation; two strong references would keep both alive for ever. The port itself must be owned
// by a shared_ptr, as open arranges.
std::shared_ptr<CommOperation> CommPort::newOperation(CommOperation::Kind kind, OVERLAPPED* overlapped)
{
    return std::make_shared<CommOperation>(kind, weak_from_this(), overlapped);
}

DWORD CommPort::waitEvent(DWORD* eventMask, OVERLAPPED* overlapped)
{
    if (!eventMask || (isOverlapped && !overlapped))
        return ERROR_INVALID_PARAMETER;
    std::unique_lock<std::mutex> lock(mutex);
    if (DWORD error = checkTerminal())
        return error;
    const bool waitPending = std::any_of(pending.begin(), pending.end(), [](const auto& operation) {
        return operation->kind == CommOperation::WaitEvent;
    });
    // An empty mask has no event to wait for, and a port takes one event wait at a time; a second
    // one is refused while the first is pending.
    if (mask == 0 || waitPending)
        return ERROR_INVALID_PARAMETER;
    // A port opened without overlapped mode ignores the caller's OVERLAPPED and waits inside
    // start.
    auto operation = newOperation(CommOperation::WaitEvent, isOverlapped ? overlapped : nullptr);
    operation->eventMask = eventMask;
    return start(lock, operation, nullptr);
}

DWORD CommPort::read(void* buffer, DWORD length, DWORD* count, OVERLAPPED* overlapped)
{
    if (isOverlapped && !overlapped)
        return ERROR_INVALID_PARAMETER;
    std::unique_lock<std::mutex> lock(mutex);
    if (closed)
        return ERROR_INVALID_HANDLE;
    auto operation = newOperation(CommOperation::Read, isOverlapped ? overlapped : nullptr);
    // Only the pointer is kept. The buffer must stay valid until the operation completes, which
    // for an overlapped read can be long after this method returned.
    operation->readBuffer = static_cast<unsigned char*>(buffer);
    operation->length = length;
    const COMMTIMEOUTS& t = timeouts;
    // MAXDWORD as the interval is a mode, not a duration. Without total time-outs the read returns
    // what is queued, even nothing; with them it returns as soon as it has a byte or the total
    // time is over. Other values limit the gap between bytes, 0 meaning no limit.
    const bool intervalAtOnce = t.ReadIntervalTimeout == MAXDWORD;
    const bool hasTotal = t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0;
    operation->returnAtOnce = intervalAtOnce && !hasTotal;
    operation->returnOnAny = intervalAtOnce && hasTotal;
    operation->intervalMs = intervalAtOnce ? 0 : t.ReadIntervalTimeout;
    if (isTerminal && hasTotal) {
        operation->hasTotalDeadline = true;
        // Worked out when the read is issued, so a later setTimeouts does not change it.
        // Multiplier 10, constant 100 and length 20 give 10 * 20 + 100 = 300 ms. The 64-bit
        // product keeps a large length from overflowing.
        operation->totalDeadline = deadlineAfter(std::uint64_t(t.ReadTotalTimeoutMultiplier) * length
                                                 + t.ReadTotalTimeoutConstant);
    }
    return start(lock, operation, count);
}

DWORD CommPort::write(const void* data, DWORD length, DWORD* count, OVERLAPPED* overlapped)
{
    if (isOverlapped && !overlapped)
        return ERROR_INVALID_PARAMETER;
    std::unique_lock<std::mutex> lock(mutex);
    if (closed)
        return ERROR_INVALID_HANDLE;
    auto operation = newOperation(CommOperation::Write, isOverlapped ? overlapped : nullptr);
    operation->writeData = static_cast<const unsigned char*>(data);
    operation->length = length;
    const COMMTIMEOUTS& t = timeouts;
    // With both values 0 the write has no deadline and waits until the device has taken
    // everything.
    if (isTerminal && (t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0)) {
        operation->hasTotalDeadline = true;
        operation->totalDeadline = deadlineAfter(std::uint64_t(t.WriteTotalTimeoutMultiplier) * length
                                                 + t.WriteTotalTimeoutConstant);
    }
    return start(lock, operation, count);
}

// Issues an operation: it completes at once, or stays pending on its
// OVERLAPPED's event, or (synchronous handle) is waited for here.
DWORD CommPort::start(std::unique_lock<std::mutex>& lock, const std::shared_ptr<CommOperation>& operation,
                      DWORD* count)
{
    if (count)
        *count = 0;
    OVERLAPPED* overlapped = operation->overlapped;
    if (overlapped) {
        operation->event = lookUpHandleAs<WinEvent>(overlapped->hEvent);
        if (!operation->event)
            return ERROR_INVALID_PARAMETER;
        // Reset before the first attempt, because complete may set the event during it; a later
        // reset would wipe out that signal.
        operation->event->reset();
        // This value marks the OVERLAPPED as unfinished for overlappedResult, until complete
        // replaces it.
        overlapped->Internal = ULONG_PTR(ERROR_IO_PENDING);
        overlapped->InternalHigh = 0;
    }
    // The first attempt passes no poll result. If it finishes the operation, nothing enters
    // pending and the result is returned directly, also for an overlapped call.
    progress(*operation, 0);
    if (!operation->completed) {
        if (!overlapped) {
            // A synchronous call has no event of its own from the caller, so it gets a private one
            // to wait on.
            operation->event = WinEvent::create(false);
            if (!operation->event)
                return GetLastError();
        }
        pending.push_back(operation);
        operation->event->attach(operation);
        if (overlapped)
            return ERROR_IO_PENDING;
        // drive and complete's other callers need the mutex to finish the operation, so it must be
        // free during the wait.
        lock.unlock();
        operation->event->wait(INFINITE);
        lock.lock();
    }
    if (count)
        *count = operation->done;
    return operation->result;
}

// Does one round for a pending operation: collect what to poll for under the lock, poll without
// it, then lock again and try to progress. timeoutMs limits the poll; an earlier deadline of the
// operation shortens it.
void CommPort::drive(CommOperation& operation, DWORD timeoutMs, WinEvent* waitedEvent)
{
    pollfd fds[2] = {};
    int pollTimeout;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (operation.completed || closed)
            return;
        fds[0] = {fd, pollEventsFor(operation), 0};
        pollTimeout = pollTimeoutFor(operation, timeoutMs);
    }
    int ready = 0;
    if (!waitedEvent) {
        ready = ::poll(fds, 1, pollTimeout);
    } else if (waitedEvent->beginPoll()) {
        // The second descriptor lets the poll end for the waited event as well as for the device.
        fds[1] = {waitedEvent->pollFd(), POLLIN, 0};
        ready = ::poll(fds, 2, pollTimeout);
        waitedEvent->endPoll();
    }
    std::lock_guard<std::mutex> lock(mutex);
    // During the poll another thread may have finished the operation or closed the port, so both
    // are checked again.
    if (operation.completed || closed)
        return;
    // Called after a time-out too, with 0 for the events: that is how deadlines are noticed.
    progress(operation, ready > 0 ? fds[0].revents : 0);
}

short CommPort::pollEventsFor(const CommOperation& operation) const
{
    switch (operation.kind) {
    case CommOperation::Read:
        return POLLIN;
    case CommOperation::Write:
        return POLLOUT;
    default:
        // poll reports POLLHUP and POLLERR even when no events are asked for, so a wait for line
        // errors alone still learns of a hang-up.
        return (mask & EV_RXCHAR) ? POLLIN : 0;
    }
}

int CommPort::pollTimeoutFor(const CommOperation& operation, DWORD timeoutMs) const
{
    // poll takes -1 for no limit. cap then keeps the smallest limit: an infinite wait with 120 ms
    // to the total deadline and 20 ms to the interval's end gives 20.
    int result = timeoutMs == INFINITE ? -1 : int(std::min<DWORD>(timeoutMs, 0x7FFFFFFF));
    auto cap = [&result](int ms) { result = result < 0 ? ms : std::min(result, ms); };
    if (operation.hasTotalDeadline)
        cap(msUntil(operation.totalDeadline));
    // The interval counts from the last byte, so it sets no limit before the first one has
    // arrived.
    if (operation.kind == CommOperation::Read && operation.intervalMs && operation.done)
        cap(msUntil(operation.lastByte + std::chrono::milliseconds(operation.intervalMs)));
    // Line errors without received bytes wake no poll: look at the counters now and then.
    if (operation.kind == CommOperation::WaitEvent && countsKept && !(mask & EV_RXCHAR)
        && (mask & (EV_ERR | EV_BREAK)))
        cap(ERROR_COUNT_POLL_MS);
    return result;
}

void CommPort::progress(CommOperation& operation, short revents)
{
    switch (operation.kind) {
    case CommOperation::Read:
        progressRead(operation, revents);
        break;
    case CommOperation::Write:
        progressWrite(operation, revents);
        break;
    case CommOperation::WaitEvent:
        progressWaitEvent(operation, revents);
        break;
    }
}

// Takes what is queued, then decides whether the read is over. If none of the conditions at the
// end holds, the operation stays pending and the next drive continues at op.done.
void CommPort::progressRead(CommOperation& op, short revents)
{
    bool hungUp = (revents & (POLLHUP | POLLERR)) != 0;
    while (op.done < op.length) {
        const DWORD wanted = op.length - op.done;
        ssize_t n = ::read(fd, op.readBuffer + op.done, wanted);
        if (n > 0) {
            op.done += DWORD(n);
            op.lastByte = Clock::now();
            if (DWORD(n) < wanted)
                break; // the queue is empty for now
        } else if (n == 0) {
            hungUp = true;
            break;
        } else if (errno != EINTR) {
            if (errno != EAGAIN)
                return complete(op, win32ErrorFromErrno(errno));
            break;
        }
    }
    const Clock::time_point now = Clock::now();
    const bool intervalOver = op.intervalMs && op.done
                              && now >= op.lastByte + std::chrono::milliseconds(op.intervalMs);
    // The order matters. A full buffer is a success even on a hung-up device, and so is a length
    // of 0. A hang-up with no bytes is a failure; with some, they are delivered as a short read. A
    // time-out is a success too, so the caller must look at the count.
    if (op.done == op.length)
        complete(op, ERROR_SUCCESS);
    else if (hungUp && op.done == 0)
        complete(op, ERROR_GEN_FAILURE);
    else if (hungUp || op.returnAtOnce || (op.returnOnAny && op.done) || intervalOver
             || (op.hasTotalDeadline && now >= op.totalDeadline))
        complete(op, ERROR_SUCCESS);
}

void CommPort::progressWrite(CommOperation& op, short revents)
{
    // The device may take part of the data at a time; op.done remembers how far it got. EAGAIN
    // means the output queue is full, and the rest waits for a later POLLOUT.
    while (op.done < op.length) {
        ssize_t n = ::write(fd, op.writeData + op.done, op.length - op.done);
        if (n > 0) {
            op.done += DWORD(n);
        } else if (n < 0 && errno != EINTR) {
            if (errno != EAGAIN)
                return complete(op, win32ErrorFromErrno(errno));
            break;
        }
    }
    if (op.done == op.length)
        complete(op, ERROR_SUCCESS);
    else if (revents & (POLLHUP | POLLERR))
        complete(op, ERROR_GEN_FAILURE);
    else if (op.hasTotalDeadline && Clock::now() >= op.totalDeadline)
        complete(op, ERROR_SUCCESS);
}

void CommPort::progressWaitEvent(CommOperation& op, short revents)
{
    DWORD error = ERROR_SUCCESS;
    DWORD events = currentEvents(error, revents);
    if (error) {
        // Events come before the hang-up check, so bytes still queued on a hung-up device are
        // announced before the wait starts to fail.
        complete(op, error);
    } else if (events) {
        *op.eventMask = events;
        complete(op, ERROR_SUCCESS);
    } else if (revents & (POLLHUP | POLLERR)) {
        complete(op, ERROR_GEN_FAILURE);
    }
}

// Every operation that finishes does so here, with the mutex held. The result goes into the
// operation and its OVERLAPPED before the event is set, so a woken thread finds it there. During
// start's first attempt the operation is not in pending yet, and start's own reference keeps it
// alive.
void CommPort::complete(CommOperation& op, DWORD result)
{
    op.completed = true;
    op.result = result;
    if (op.overlapped) {
        op.overlapped->Internal = result;
        op.overlapped->InternalHigh = op.done;
    }
    auto it = std::find_if(pending.begin(), pending.end(),
                           [&op](const auto& entry) { return entry.get() == &op; });
    // Keep the operation alive until its event has been told.
    std::shared_ptr<CommOperation> keep;
    if (it != pending.end()) {
        keep = *it;
        pending.erase(it);
    }
    if (op.event) {
        op.event->detach(&op);
        op.event->set();
    }
}

void CommPort::completeAll(CommOperation::Kind kind, DWORD result)
{
    for (std::size_t i = 0; i < pending.size();) {
        if (pending[i]->kind == kind)
            complete(*pending[i], result);
        else
            ++i;
    }
}

// The events that `revents` of a poll on the device tell, and the line error
// counters show. Before the first poll of a wait revents is 0: queued bytes
// are then left to that poll, which returns at once for them, rather than
// asked for with an ioctl of their own.
DWORD CommPort::currentEvents(DWORD& error, short revents)
{
    DWORD events = 0;
    const bool hungUp = (revents & (POLLHUP | POLLERR)) != 0;
    // A hung-up terminal can report POLLIN with nothing left to read, so POLLIN counts as received
    // data only without a hang-up; otherwise the queued bytes are counted.
    if ((mask & EV_RXCHAR) && (revents & POLLIN) && !hungUp) {
        events |= EV_RXCHAR;
    } else if ((mask & EV_RXCHAR) && hungUp) {
        // A hung-up device may still hold bytes to read.
        int queued = 0;
        if (ioctl(fd, FIONREAD, &queued) < 0) {
            error = win32ErrorFromErrno(errno);
            return 0;
        }
        if (queued > 0)
            events |= EV_RXCHAR;
    }
    ErrorCounts counts;
    if (countsKept && readErrorCounts(counts)) {
        const ErrorCounts& before = eventBaseline;
        // Compared for being different rather than greater, so a counter that wraps round still
        // shows as a change.
        if (counts.frame != before.frame || counts.overrun != before.overrun
            || counts.parity != before.parity || counts.bufferOverrun != before.bufferOverrun)
            events |= mask & EV_ERR;
        if (counts.brk != before.brk)
            events |= mask & EV_BREAK;
        // Moved on even for changes the mask leaves out, so a later wait does not report them.
        // clearError has its own baseline and still sees them.
        eventBaseline = counts;
    }
    return events;
}

// Fails for drivers that keep no such counters, pseudo-terminals among them. open tries it once
// and records the outcome in countsKept.
bool CommPort::readErrorCounts(ErrorCounts& counts) const
{
    serial_icounter_struct icount{};
    if (ioctl(fd, TIOCGICOUNT, &icount) < 0)
        return false;
    counts.frame = icount.frame;
    counts.overrun = icount.overrun;
    counts.parity = icount.parity;
    counts.brk = icount.brk;
    counts.bufferOverrun = icount.buf_overrun;
    return true;
}

DWORD CommPort::overlappedResult(OVERLAPPED* overlapped, DWORD* count, bool wait)
{
    if (!overlapped)
        return ERROR_INVALID_PARAMETER;
    // The shared reference is taken under the lock and used after it is released, because drive
    // and the completion of a waited operation lock the mutex themselves.
    std::shared_ptr<CommOperation> operation;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = std::find_if(pending.begin(), pending.end(), [overlapped](const auto& entry) {
            return entry->overlapped == overlapped;
        });
        if (it != pending.end())
            operation = *it;
    }
    if (operation) {
        if (wait)
            operation->event->wait(INFINITE);
        else
            drive(*operation, 0, nullptr);
    }
    std::lock_guard<std::mutex> lock(mutex);
    // An operation that finished earlier is no longer in pending; its result and byte count are
    // read from the OVERLAPPED.
    if (overlapped->Internal == ULONG_PTR(ERROR_IO_PENDING))
        return ERROR_IO_INCOMPLETE;
    if (count)
        *count = DWORD(overlapped->InternalHigh);
    return DWORD(overlapped->Internal);
}

DWORD CommPort::cancelIo()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (closed)
        return ERROR_INVALID_HANDLE;
    // As with CancelIo on Windows, operations issued by other threads go on.
    const std::thread::id self = std::this_thread::get_id();
    for (std::size_t i = 0; i < pending.size();) {
        if (pending[i]->issuer == self)
            complete(*pending[i], ERROR_OPERATION_ABORTED);
        else
            ++i;
    }
    return ERROR_SUCCESS;
}

DWORD CommPort::clearError(DWORD* errors, COMSTAT* status)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (DWORD error = checkTerminal())
        return error;
    int queuedIn = 0;
    int queuedOut = 0;
    // Asked before the baseline moves, so a failure here leaves the line errors to be reported by
    // the next call.
    if (status && (ioctl(fd, FIONREAD, &queuedIn) < 0 || ioctl(fd, TIOCOUTQ, &queuedOut) < 0))
        return win32ErrorFromErrno(errno);
    DWORD bits = 0;
    ErrorCounts counts;
    if (countsKept && readErrorCounts(counts)) {
        if (counts.bufferOverrun != clearBaseline.bufferOverrun)
            bits |= CE_RXOVER;
        if (counts.overrun != clearBaseline.overrun)
            bits |= CE_OVERRUN;
        if (counts.parity != clearBaseline.parity)
            bits |= CE_RXPARITY;
        if (counts.frame != clearBaseline.frame)
            bits |= CE_FRAME;
        if (counts.brk != clearBaseline.brk)
            bits |= CE_BREAK;
        // Each change is reported once. If the frame count went from 3 to 5, this call gives
        // CE_FRAME and the next one nothing, unless it rises again.
        clearBaseline = counts;
    }
    if (errors)
        *errors = bits;
    if (status) {
        *status = COMSTAT{};
        status->cbInQue = DWORD(queuedIn);
        status->cbOutQue = DWORD(queuedOut);
    }
    return ERROR_SUCCESS;
}

DWORD CommPort::purge(DWORD flags)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (DWORD error = checkTerminal())
        return error;
    // Pending operations are ended before the queues are emptied. The abort flags end operations
    // and the clear flags drop queued bytes; either can be used without the other.
    if (flags & PURGE_TXABORT)
        completeAll(CommOperation::Write, ERROR_OPERATION_ABORTED);
    if (flags & PURGE_RXABORT)
        completeAll(CommOperation::Read, ERROR_OPERATION_ABORTED);
    if ((flags & PURGE_TXCLEAR) && tcflush(fd, TCOFLUSH) < 0)
        return win32ErrorFromErrno(errno);
    if ((flags & PURGE_RXCLEAR) && tcflush(fd, TCIFLUSH) < 0)
        return win32ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD CommPort::setBreak(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (DWORD error = checkTerminal())
        return error;
    // The break condition lasts until a call with false ends it.
    if (ioctl(fd, on ? TIOCSBRK : TIOCCBRK) < 0)
        return win32ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD CommPort::modemStatus(DWORD& status)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (DWORD error = checkTerminal())
        return error;
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) < 0)
        return win32ErrorFromErrno(errno);
    // Written once the lines have been read, so a failure leaves the caller's value alone. CTS and
    // carrier both on give MS_CTS_ON | MS_RLSD_ON.
    status = 0;
    if (lines & TIOCM_CTS)
        status |= MS_CTS_ON;
    if (lines & TIOCM_DSR)
        status |= MS_DSR_ON;
    if (lines & TIOCM_RI)
        status |= MS_RING_ON;
    if (lines & TIOCM_CD)
        status |= MS_RLSD_ON;
    return ERROR_SUCCESS;
}
