/*
 * Opens and drives a Win32 serial port, mostly by copying the handle, calling the API and
 * recording the outcome in lErrorCode. Setters of line state read the whole device state, change
 * some fields and write it back, so the other fields survive. Reads and writes meet in transfer;
 * they and the event waits go on to finishPending when the I/O does not complete at once. An event
 * wait leaves its bits in dwEventBits, where takeEvents collects them. Operations reset the
 * recorded code first, so it must be read before the next call.
 */
#include "cserial.h"


#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr DWORD OPEN_EVENT_MASK = EV_RXCHAR | EV_BREAK | EV_ERR;
constexpr auto BREAK_DURATION = std::chrono::milliseconds(100);

} // namespace

CSerial::~CSerial()
{
    // The qualified call is deliberate: the derived part is already destroyed here, so no override
    // can run.
    if (isPortOpen())
        CSerial::closePort();
}

LONG CSerial::record(LONG code)
{
    lErrorCode = code;
    return code;
}

LONG CSerial::openPort(const wchar_t* device, DWORD inQueueSize, DWORD outQueueSize, bool bOverlapped)
{
    lErrorCode = 0;
    if (isPortOpen())
        return record(ERROR_ALREADY_INITIALIZED);
    // Share mode 0 makes the open exclusive: while this handle lives, a second open of the device
    // is denied.
    HANDLE port = CreateFileW(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              bOverlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return record(LONG(GetLastError()));
    if (bOverlapped) {
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!event) {
            // Saved before the clean-up, since CloseHandle may overwrite the thread's last error.
            LONG error = LONG(GetLastError());
            CloseHandle(port);
            return record(error);
        }
        // Stored before hPort, so during opening a call that already sees the port also finds its
        // event and does not take the port for a synchronous one.
        hIoEvent = event;
    }
    hPort = port;
    if (inQueueSize != 0 || outQueueSize != 0) {
        if (!SetupComm(port, inQueueSize, outQueueSize)) {
            LONG error = LONG(GetLastError());
            // closePort zeroes lErrorCode, so the error is recorded after it. The qualified call
            // undoes just this class's part of the opening.
            CSerial::closePort();
            return record(error);
        }
    }
    // The results of these three steps are not examined: the line settings
    // below decide the result, and the port stays open whatever they give.
    setEventMask(OPEN_EVENT_MASK);
    setReadMode(SERIAL_READ_NONBLOCKING);
    COMMCONFIG config{};
    config.dwSize = sizeof config;
    DWORD size = sizeof config;
    // Applied before the line settings, so that 115200 baud, 8 data bits, no parity and one stop
    // bit replace the system defaults, while other defaults such as flow control stay.
    if (GetDefaultCommConfigW(device, &config, &size))
        SetCommConfig(port, &config, size);
    return setLineSettings(115200, 8, NOPARITY, ONESTOPBIT);
}

LONG CSerial::closePort()
{
    lErrorCode = 0;
    // The exchange hands the handle to one caller only; a second close gets null, closes nothing
    // and still returns 0.
    HANDLE port = hPort.exchange(nullptr);
    if (port) {
        if (HANDLE event = hIoEvent.exchange(nullptr))
            CloseHandle(event);
        CloseHandle(port);
    }
    return 0;
}

LONG CSerial::loadState(CommState& state)
{
    HANDLE port = hPort;
    if (!port)
        return ERROR_INVALID_HANDLE;
    return GetCommState(port, &state) ? 0 : LONG(GetLastError());
}

LONG CSerial::storeState(const CommState& state)
{
    HANDLE port = hPort;
    if (!port)
        return ERROR_INVALID_HANDLE;
    return SetCommState(port, &state) ? 0 : LONG(GetLastError());
}

LONG CSerial::setLineSettings(DWORD baudRate, BYTE dataBits, BYTE parity, BYTE stopBits)
{
    lErrorCode = 0;
    CommState state;
    if (LONG error = loadState(state))
        return record(error);
    state.BaudRate = baudRate;
    state.ByteSize = dataBits;
    state.Parity = parity;
    state.StopBits = stopBits;
    // Keeps the parity check flag in step with the parity code: EVENPARITY (2) sets it to 1,
    // NOPARITY (0) clears it.
    state.fParity = parity != NOPARITY;
    return record(storeState(state));
}

LONG CSerial::setEventCharacter(BYTE ch, bool bAddToMask)
{
    lErrorCode = 0;
    CommState state;
    if (LONG error = loadState(state))
        return record(error);
    state.EvtChar = char(ch);
    if (bAddToMask) {
        // Widens the mask instead of replacing it: the opening mask 0xC1 becomes 0xC3. If this
        // fails, the new character is not stored in the device.
        if (LONG error = setEventMask(eventMask() | EV_RXFLAG))
            return record(error);
    }
    return record(storeState(state));
}

LONG CSerial::setEventMask(DWORD mask)
{
    lErrorCode = 0;
    HANDLE port = hPort;
    if (!port)
        return record(ERROR_INVALID_HANDLE);
    if (!SetCommMask(port, mask))
        return record(LONG(GetLastError()));
    // Updated only after the driver took the mask, so a failed call leaves the cached value as it
    // was.
    dwCommMask = mask;
    return record(0);
}

LONG CSerial::setFlowControl(SerialFlowControl mode)
{
    lErrorCode = 0;
    CommState state;
    if (LONG error = loadState(state))
        return record(error);
    // Each case sets the same six fields, so switching modes leaves nothing of the previous one
    // behind. An unknown mode returns before anything is stored.
    switch (mode) {
    case SERIAL_FLOW_NONE:
        state.fOutxCtsFlow = 0;
        state.fOutxDsrFlow = 0;
        state.fDtrControl = DTR_CONTROL_DISABLE;
        state.fOutX = 0;
        state.fInX = 0;
        state.fRtsControl = RTS_CONTROL_DISABLE;
        break;
    case SERIAL_FLOW_HARDWARE:
        state.fOutxCtsFlow = 1;
        state.fOutxDsrFlow = 1;
        state.fDtrControl = DTR_CONTROL_HANDSHAKE;
        state.fOutX = 0;
        state.fInX = 0;
        state.fRtsControl = RTS_CONTROL_HANDSHAKE;
        break;
    case SERIAL_FLOW_SOFTWARE:
        state.fOutxCtsFlow = 0;
        state.fOutxDsrFlow = 0;
        state.fDtrControl = DTR_CONTROL_DISABLE;
        state.fOutX = 1;
        state.fInX = 1;
        state.fRtsControl = RTS_CONTROL_DISABLE;
        break;
    default:
        return record(E_INVALIDARG);
    }
    return record(storeState(state));
}

LONG CSerial::setReadMode(SerialReadMode mode)
{
    lErrorCode = 0;
    HANDLE port = hPort;
    if (!port)
        return record(ERROR_INVALID_HANDLE);
    // The current values are fetched first so that the write time-outs, which this method does not
    // change, are written back as they were.
    COMMTIMEOUTS timeouts{};
    if (!GetCommTimeouts(port, &timeouts))
        return record(LONG(GetLastError()));
    switch (mode) {
    case SERIAL_READ_NONBLOCKING:
        timeouts.ReadIntervalTimeout = MAXDWORD; // return at once with what is queued
        break;
    case SERIAL_READ_BLOCKING:
        timeouts.ReadIntervalTimeout = 0; // wait for the full count
        break;
    default:
        return record(E_INVALIDARG);
    }
    // Both totals must be zero in either mode: MAXDWORD returns at once only together with them,
    // and a zero interval waits for the full count only when no total limit applies.
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    if (!SetCommTimeouts(port, &timeouts))
        return record(LONG(GetLastError()));
    return record(0);
}

// Reads one setting out of the port's state; `failure` when the state cannot
// be read, with the error recorded.
template <typename T, typename Read>
T CSerial::settingOf(T failure, Read read)
{
    lErrorCode = 0;
    CommState state;
    if (LONG error = loadState(state)) {
        record(error);
        return failure;
    }
    return read(state);
}

DWORD CSerial::baudRate()
{
    return settingOf(DWORD(-1), [](const CommState& state) { return DWORD(state.BaudRate); });
}

int CSerial::dataBits()
{
    return settingOf(-1, [](const CommState& state) { return int(state.ByteSize); });
}

int CSerial::parity()
{
    // With the check flag off the answer is NOPARITY, whatever code the Parity field still holds.
    return settingOf(-1, [](const CommState& state) { return int(state.fParity ? state.Parity : NOPARITY); });
}

int CSerial::stopBits()
{
    // This is the Win32 code, not a count: one stop bit gives 0, two give 2.
    return settingOf(-1, [](const CommState& state) { return int(state.StopBits); });
}

SerialFlowControl CSerial::flowControl()
{
    return settingOf(SerialFlowControl(-1), [](const CommState& state) {
        // Hardware is tested first, so a state with both handshakes and XON/XOFF reports hardware.
        // Partial settings, such as RTS handshake alone, report none.
        if (state.fDtrControl == DTR_CONTROL_HANDSHAKE && state.fRtsControl == RTS_CONTROL_HANDSHAKE)
            return SERIAL_FLOW_HARDWARE;
        if (state.fOutX && state.fInX)
            return SERIAL_FLOW_SOFTWARE;
        return SERIAL_FLOW_NONE;
    });
}

DWORD CSerial::eventMask()
{
    lErrorCode = 0;
    if (!isPortOpen()) {
        record(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Answers from the cached mask without asking the driver.
    return dwCommMask;
}

BYTE CSerial::eventCharacter()
{
    // A result of 0 can be the character itself or a failure; lastError() tells them apart.
    return settingOf(BYTE(0), [](const CommState& state) { return BYTE(state.EvtChar); });
}

LONG CSerial::writeText(const char* text, DWORD* written, OVERLAPPED* ov, DWORD timeout)
{
    // The terminating zero is not sent, and text must not be null.
    return writeBytes(text, DWORD(std::strlen(text)), written, ov, timeout);
}

LONG CSerial::writeBytes(const void* data, DWORD length, DWORD* written, OVERLAPPED* ov, DWORD timeout)
{
    // The cast only fits the buffer type shared with reads; the write branch passes the data to
    // WriteFile, which does not modify it.
    return transfer(IoKind::Write, const_cast<void*>(data), length, written, ov, timeout);
}

LONG CSerial::readBytes(void* buffer, DWORD length, DWORD* read, OVERLAPPED* ov, DWORD timeout)
{
    return transfer(IoKind::Read, buffer, length, read, ov, timeout);
}

LONG CSerial::transfer(IoKind kind, void* buffer, DWORD length, DWORD* count, OVERLAPPED* ov, DWORD timeout)
{
    lErrorCode = 0;
    DWORD localCount = 0;
    if (!count)
        count = &localCount;
    *count = 0;
    HANDLE port = hPort;
    HANDLE ioEvent = hIoEvent;
    if (!port)
        return record(ERROR_INVALID_HANDLE);
    // No event means the port was opened synchronously, where neither a caller's OVERLAPPED nor a
    // bounded wait can work; only INFINITE without an OVERLAPPED passes.
    if (!ioEvent && (ov || timeout != INFINITE))
        return record(ERROR_INVALID_FUNCTION);
    OVERLAPPED internal{};
    internal.hEvent = ioEvent;
    // The caller's OVERLAPPED comes first, then the internal one on the shared event, and null for
    // a synchronous port.
    OVERLAPPED* used = ov ? ov : (ioEvent ? &internal : nullptr);
    BOOL done = kind == IoKind::Write ? WriteFile(port, buffer, length, count, used)
                                      : ReadFile(port, buffer, length, count, used);
    if (done) {
        // Leaves the event signalled, so a caller that waits on it after an immediate finish does
        // not block.
        if (used)
            SetEvent(used->hEvent);
        return record(0);
    }
    return record(finishPending(port, used, used == &internal, count, timeout));
}

// After an I/O call that did not finish at once: its error, or 0 when it runs
// on the caller's OVERLAPPED, or the result of the bounded wait on the
// internal one (cancelled on time-out).
LONG CSerial::finishPending(HANDLE port, OVERLAPPED* used, bool internal, DWORD* count, DWORD timeout)
{
    // Must come first, before another API call can replace the error of the failed I/O.
    LONG error = LONG(GetLastError());
    // A synchronous port leaves here too, as its calls never report pending, so the null
    // OVERLAPPED is not dereferenced below.
    if (error != ERROR_IO_PENDING)
        return error;
    // Here 0 means started, not finished: the caller must keep the OVERLAPPED and the buffer alive
    // and fetch the byte count itself when the event is signalled.
    if (!internal)
        return 0;
    switch (WaitForSingleObject(used->hEvent, timeout)) {
    case WAIT_OBJECT_0:
        // FALSE suffices because the event has already signalled completion; the call supplies the
        // final count or the I/O's own error.
        return GetOverlappedResult(port, used, count, FALSE) ? 0 : LONG(GetLastError());
    case WAIT_TIMEOUT:
        CancelIo(port);
        *count = 0;
        return ERROR_TIMEOUT;
    default:
        return LONG(GetLastError());
    }
}

LONG CSerial::waitForCommEvent(OVERLAPPED* ov, DWORD timeout)
{
    lErrorCode = 0;
    HANDLE port = hPort;
    HANDLE ioEvent = hIoEvent;
    if (!port)
        return record(ERROR_INVALID_HANDLE);
    if (!ioEvent && (ov || timeout != INFINITE))
        return record(ERROR_INVALID_FUNCTION);
    OVERLAPPED internal{};
    internal.hEvent = ioEvent;
    OVERLAPPED* used = ov ? ov : (ioEvent ? &internal : nullptr);
    // The bits go to a member, not a local, because with a caller's OVERLAPPED the system may
    // write them after this method has returned.
    if (WaitCommEvent(port, &dwEventBits, used)) {
        if (used)
            SetEvent(used->hEvent);
        return record(0);
    }
    DWORD unused = 0;
    return record(finishPending(port, used, used == &internal, &unused, timeout));
}

int CSerial::probePort(const wchar_t* device)
{
    // Really opens the device for a moment, so a port this process holds open also counts as in
    // use. No object is involved, and lErrorCode is untouched.
    HANDLE port = CreateFileW(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
            return 1;
        case ERROR_ACCESS_DENIED:
            return 2;
        default:
            return -1;
        }
    }
    CloseHandle(port);
    return 0;
}

LONG CSerial::purgeBuffers()
{
    lErrorCode = 0;
    HANDLE port = hPort;
    if (!port)
        return record(ERROR_INVALID_HANDLE);
    // Discards queued bytes only; without the abort flags, reads and writes in progress carry on.
    if (!PurgeComm(port, PURGE_TXCLEAR | PURGE_RXCLEAR))
        return record(LONG(GetLastError()));
    return record(0);
}

LONG CSerial::sendBreak()
{
    lErrorCode = 0;
    HANDLE port = hPort;
    if (!port)
        return record(ERROR_INVALID_HANDLE);
    SetCommBreak(port);
    // The line stays in break for 100 ms, and the calling thread is blocked that long.
    std::this_thread::sleep_for(BREAK_DURATION);
    ClearCommBreak(port);
    return record(0);
}

DWORD CSerial::takeEvents()
{
    // The mask filters out events no longer wanted: bits 0x41 under mask 0x01 give 0x01. A wait
    // completed by a mask change yields 0.
    DWORD events = dwEventBits & dwCommMask;
    dwEventBits = 0;
    return events;
}

DWORD CSerial::takeErrors()
{
    lErrorCode = 0;
    HANDLE port = hPort;
    if (!port) {
        record(ERROR_INVALID_HANDLE);
        return 0;
    }
    DWORD errors = 0;
    // Besides reporting the line errors, this call clears them in the driver, so a second call
    // reports only newer ones.
    if (!ClearCommError(port, &errors, nullptr)) {
        record(LONG(GetLastError()));
        return 0;
    }
    return errors;
}

bool CSerial::modemLineOn(DWORD line)
{
    lErrorCode = 0;
    HANDLE port = hPort;
    if (!port) {
        record(ERROR_INVALID_HANDLE);
        return false;
    }
    DWORD status = 0;
    if (!GetCommModemStatus(port, &status)) {
        record(LONG(GetLastError()));
        return false;
    }
    // False means the line is off or the query failed; the recorded code tells which.
    return (status & line) != 0;
}

bool CSerial::isCtsOn()
{
    return modemLineOn(MS_CTS_ON);
}

bool CSerial::isDsrOn()
{
    return modemLineOn(MS_DSR_ON);
}

bool CSerial::isRingOn()
{
    return modemLineOn(MS_RING_ON);
}

bool CSerial::isRlsdOn()
{
    return modemLineOn(MS_RLSD_ON);
}

LONG CSerial::cancelPendingIo()
{
    lErrorCode = 0;
    HANDLE port = hPort;
    if (!port)
        return record(ERROR_INVALID_HANDLE);
    if (!CancelIo(port))
        return record(LONG(GetLastError()));
    return record(0);
}
