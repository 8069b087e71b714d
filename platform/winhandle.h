#pragma once
// Handles: every object behind a HANDLE is a KernelObject kept alive by shared
// ownership, so a handle closed by one thread while another thread still uses
// it never leaves that thread with freed memory; later calls on the closed
// handle fail with ERROR_INVALID_HANDLE. Handle values are never reused.

#include "wintypes.h"

#include <memory>

enum class KernelObjectKind { Event, Thread, CommPort };

class KernelObject {
public:
    explicit KernelObject(KernelObjectKind k) : kind(k) {}
    virtual ~KernelObject() = default;
    const KernelObjectKind kind;
    // Waits until the object is signalled: WAIT_OBJECT_0, WAIT_TIMEOUT or
    // WAIT_FAILED with the last error set.
    virtual DWORD wait(DWORD timeoutMs);
    // Called once when the last handle to the object is closed.
    virtual void onHandleClosed() {}
};

HANDLE registerHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> lookUpHandle(HANDLE handle);

// The object behind the handle when it is of type T (whose objectKind names
// its kind), else null with ERROR_INVALID_HANDLE as the last error.
template <typename T>
std::shared_ptr<T> lookUpHandleAs(HANDLE handle)
{
    std::shared_ptr<KernelObject> object = lookUpHandle(handle);
    if (!object || object->kind != T::objectKind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(object);
}

BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
