#pragma once
// One serial communications port: open by device path, line settings, flow
// control, read mode, event mask, and reads, writes and event waits with
// overlapped I/O and a bounded wait. Every outcome is a Win32 error code, also
// kept as the code of the last operation.
//
// CSerial has no lock. Calls that use the internal OVERLAPPED (reads, writes
// and event waits without a caller OVERLAPPED) share hIoEvent and must be
// serialised by the owner; a wait on a caller's OVERLAPPED may run beside them.

#include "commstate.h"
#include "wincomm.h"

#include <atomic>

enum SerialFlowControl : int {
    SERIAL_FLOW_NONE = 0,
    SERIAL_FLOW_HARDWARE = 1,
    SERIAL_FLOW_SOFTWARE = 2,
};

enum SerialReadMode : int {
    SERIAL_READ_NONBLOCKING = 0,
    SERIAL_READ_BLOCKING = 1,
};

class CSerial {
public:
    CSerial() = default;
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    virtual ~CSerial();
    virtual LONG openPort(const wchar_t* device, DWORD inQueueSize, DWORD outQueueSize, bool bOverlapped);
    virtual LONG closePort();
    virtual LONG setLineSettings(DWORD baudRate, BYTE dataBits, BYTE parity, BYTE stopBits);
    virtual LONG setEventCharacter(BYTE ch, bool bAddToMask);
    virtual LONG setEventMask(DWORD mask);
    virtual LONG waitForCommEvent(OVERLAPPED* ov, DWORD timeout);
    virtual LONG setFlowControl(SerialFlowControl mode);
    virtual LONG setReadMode(SerialReadMode mode);
    virtual DWORD baudRate();
    virtual int dataBits();
    virtual int parity();
    virtual int stopBits();
    virtual SerialFlowControl flowControl();
    virtual DWORD eventMask();
    virtual BYTE eventCharacter();
    virtual LONG writeText(const char* text, DWORD* written, OVERLAPPED* ov, DWORD timeout);
    virtual LONG writeBytes(const void* data, DWORD length, DWORD* written, OVERLAPPED* ov, DWORD timeout);
    virtual LONG readBytes(void* buffer, DWORD length, DWORD* read, OVERLAPPED* ov, DWORD timeout);

    // 0 the port is free, 1 it does not exist, 2 it is in use, -1 another error.
    static int probePort(const wchar_t* device);
    LONG purgeBuffers();
    LONG sendBreak();
    // The events of the last event wait within the mask; clears them.
    DWORD takeEvents();
    DWORD takeErrors();
    bool isCtsOn();
    bool isDsrOn();
    bool isRingOn();
    bool isRlsdOn();
    // Cancels the calling thread's pending I/O on the port.
    LONG cancelPendingIo();
    bool isPortOpen() const { return hPort != nullptr; }
    LONG lastError() const { return lErrorCode; }

protected:
    // Records `code` as the result of the current operation and returns it.
    LONG record(LONG code);

    // The result code of the last operation; atomic because the event thread
    // and a writer may finish operations at the same time.
    std::atomic<LONG> lErrorCode{0};
    std::atomic<HANDLE> hPort{nullptr};
    DWORD dwEventBits = 0;
    std::atomic<DWORD> dwCommMask{0};
    std::atomic<HANDLE> hIoEvent{nullptr};

private:
    enum class IoKind { Read, Write };
    LONG transfer(IoKind kind, void* buffer, DWORD length, DWORD* count, OVERLAPPED* ov, DWORD timeout);
    LONG finishPending(HANDLE port, OVERLAPPED* used, bool internal, DWORD* count, DWORD timeout);
    LONG loadState(CommState& state);
    template <typename T, typename Read>
    T settingOf(T failure, Read read);
    LONG storeState(const CommState& state);
    bool modemLineOn(DWORD line);
};
