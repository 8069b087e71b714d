/*
 * Translates Win32 style communications calls into calls on CommPort objects. CreateFileW opens a
 * port and registers it as a handle; the later calls look the port up by that handle, run one of
 * its methods and turn the resulting error code into a BOOL plus a last error. Port state, waiting
 * and timeouts are left to CommPort, so what remains here is path conversion and some argument
 * checks.
 */
#include "wincomm.h"

#include "commlinesettings.h"
#include "commport.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Turns an error code into the Win32 result. Success leaves the last error as it was, so callers
// should read it only after FALSE. Given a constant error it is also a short way to fail.
BOOL succeed(DWORD error)
{
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

// Encodes one code point as one to four bytes: the lead byte carries the length and the top bits,
// and the following bytes carry six bits each. U+00E9 takes the second branch and gives C3 A9;
// U+20AC takes the third and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// "\\.\" + name is the device /dev/name; other paths stay as they are.
std::string devicePath(const wchar_t* name)
{
    std::wstring wide(name);
    const std::wstring devicePrefix = L"\\\\.\\";
    std::string path;
    // A name shorter than the prefix simply compares unequal, so no length check is needed, even
    // for an empty name.
    if (wide.compare(0, devicePrefix.size(), devicePrefix) == 0) {
        wide.erase(0, devicePrefix.size());
        path = "/dev/";
    }
    // wchar_t is 32 bits wide on Linux, so one element is a whole code point and no surrogate
    // pairs have to be joined.
    for (wchar_t c : wide)
        appendUtf8(path, char32_t(c));
    return path;
}

} // namespace

// Failure is INVALID_HANDLE_VALUE with the last error set, so callers must compare with that
// value. The unnamed parameters have no effect.
HANDLE CreateFileW(const wchar_t* fileName, DWORD desiredAccess, DWORD, SECURITY_ATTRIBUTES*,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE)
{
    // Only existing devices are opened here, and always exclusively.
    if (!fileName || creationDisposition != OPEN_EXISTING
        || !(desiredAccess & (GENERIC_READ | GENERIC_WRITE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<CommPort> port = CommPort::open(
        devicePath(fileName), desiredAccess, (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0, error);
    if (!port) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    return registerHandle(port);
}

BOOL SetupComm(HANDLE file, DWORD, DWORD)
{
    // The terminal's queues have fixed sizes; the sizes are only a wish.
    auto port = lookUpHandleAs<CommPort>(file);
    // The port is still checked, so the call fails on a port that is no longer usable although it
    // changes nothing.
    return port ? succeed(port->checkOpen()) : FALSE;
}

BOOL GetCommState(HANDLE file, DCB* dcb)
{
    auto port = lookUpHandleAs<CommPort>(file);
    if (!port)
        return FALSE;
    // The handle is looked up first, so a bad handle is what gets reported even when the pointer
    // is null too.
    return dcb ? succeed(port->getState(*dcb)) : succeed(ERROR_INVALID_PARAMETER);
}

BOOL SetCommState(HANDLE file, const DCB* dcb)
{
    auto port = lookUpHandleAs<CommPort>(file);
    if (!port)
        return FALSE;
    return dcb ? succeed(port->setState(*dcb)) : succeed(ERROR_INVALID_PARAMETER);
}

BOOL GetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts)
{
    auto port = lookUpHandleAs<CommPort>(file);
    if (!port)
        return FALSE;
    return timeouts ? succeed(port->getTimeouts(*timeouts)) : succeed(ERROR_INVALID_PARAMETER);
}

BOOL SetCommTimeouts(HANDLE file, const COMMTIMEOUTS* timeouts)
{
    auto port = lookUpHandleAs<CommPort>(file);
    if (!port)
        return FALSE;
    return timeouts ? succeed(port->setTimeouts(*timeouts)) : succeed(ERROR_INVALID_PARAMETER);
}

// Works from the name alone and does not open the port, so it also answers for a port that is in
// use. The result holds the defaults, not the port's current settings.
BOOL GetDefaultCommConfigW(const wchar_t* name, COMMCONFIG* config, DWORD* size)
{
    if (!name || !config || !size)
        return succeed(ERROR_INVALID_PARAMETER);
    // The required size is handed back so that the caller can retry with a large enough buffer.
    if (*size < sizeof(COMMCONFIG)) {
        *size = sizeof(COMMCONFIG);
        return succeed(ERROR_INSUFFICIENT_BUFFER);
    }
    struct stat info {};
    if (stat(devicePath(name).c_str(), &info) < 0)
        return succeed(win32ErrorFromErrno(errno));
    // A directory or regular file exists but is no terminal device, so only character devices
    // pass.
    if (!S_ISCHR(info.st_mode))
        return succeed(ERROR_INVALID_PARAMETER);
    std::memset(config, 0, sizeof(COMMCONFIG));
    config->dwSize = sizeof(COMMCONFIG);
    config->wVersion = 1;
    config->dcb = defaultDcb();
    *size = sizeof(COMMCONFIG);
    return TRUE;
}

BOOL SetCommConfig(HANDLE file, const COMMCONFIG* config, DWORD size)
{
    if (!config || size < sizeof(COMMCONFIG))
        return succeed(ERROR_INVALID_PARAMETER);
    // Only the DCB part is applied; SetCommState checks the handle, after the configuration has
    // been checked here.
    return SetCommState(file, &config->dcb);
}

BOOL SetCommMask(HANDLE file, DWORD mask)
{
    auto port = lookUpHandleAs<CommPort>(file);
    return port ? succeed(port->setMask(mask)) : FALSE;
}

BOOL WaitCommEvent(HANDLE file, DWORD* eventMask, OVERLAPPED* overlapped)
{
    auto port = lookUpHandleAs<CommPort>(file);
    // An operation still under way also comes back as FALSE, with ERROR_IO_PENDING as the last
    // error. Callers of this function, ReadFile and WriteFile must test for that before treating
    // FALSE as a failure.
    return port ? succeed(port->waitEvent(eventMask, overlapped)) : FALSE;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD length, DWORD* read, OVERLAPPED* overlapped)
{
    auto port = lookUpHandleAs<CommPort>(file);
    return port ? succeed(port->read(buffer, length, read, overlapped)) : FALSE;
}

BOOL WriteFile(HANDLE file, const void* data, DWORD length, DWORD* written, OVERLAPPED* overlapped)
{
    auto port = lookUpHandleAs<CommPort>(file);
    return port ? succeed(port->write(data, length, written, overlapped)) : FALSE;
}

BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait)
{
    auto port = lookUpHandleAs<CommPort>(file);
    // BOOL is an integer type, so any nonzero value counts as a wish to wait.
    return port ? succeed(port->overlappedResult(overlapped, transferred, wait != FALSE)) : FALSE;
}

BOOL CancelIo(HANDLE file)
{
    auto port = lookUpHandleAs<CommPort>(file);
    return port ? succeed(port->cancelIo()) : FALSE;
}

BOOL ClearCommError(HANDLE file, DWORD* errors, COMSTAT* status)
{
    auto port = lookUpHandleAs<CommPort>(file);
    return port ? succeed(port->clearError(errors, status)) : FALSE;
}

BOOL PurgeComm(HANDLE file, DWORD flags)
{
    auto port = lookUpHandleAs<CommPort>(file);
    return port ? succeed(port->purge(flags)) : FALSE;
}

BOOL SetCommBreak(HANDLE file)
{
    auto port = lookUpHandleAs<CommPort>(file);
    // SetCommBreak and ClearCommBreak share one port method; the flag is the only difference.
    return port ? succeed(port->setBreak(true)) : FALSE;
}

BOOL ClearCommBreak(HANDLE file)
{
    auto port = lookUpHandleAs<CommPort>(file);
    return port ? succeed(port->setBreak(false)) : FALSE;
}

BOOL GetCommModemStatus(HANDLE file, DWORD* modemStatus)
{
    auto port = lookUpHandleAs<CommPort>(file);
    if (!port)
        return FALSE;
    // The status is collected in a local variable, so the caller's value stays untouched when the
    // port reports an error.
    DWORD status = 0;
    if (!modemStatus)
        return succeed(ERROR_INVALID_PARAMETER);
    if (!succeed(port->modemStatus(status)))
        return FALSE;
    *modemStatus = status;
    return TRUE;
}
