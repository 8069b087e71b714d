#include "winhandle.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace {

// Every call through a handle looks it up, on every thread (each serial
// port's event thread among them): lookups share the lock, only opening and
// closing a handle take it alone.
struct HandleTable {
    std::shared_mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    std::uintptr_t nextValue = 4;
    // Advanced, with the lock held, whenever a handle is closed.
    std::atomic<std::uint64_t> generation{0};
};

HandleTable& handleTable()
{
    static HandleTable table;
    return table;
}

// The handles this thread looked up last, found while the table stood at
// `generation`: they hold while it still stands there. An event thread uses
// the same three handles (port, its wait event, the port's I/O event) for
// every event, so its lookups take neither the table's lock, which all the
// threads share, nor its map.
struct LookupCache {
    static constexpr int size = 4;
    std::uint64_t generation = 0;
    std::uintptr_t values[size] = {};
    std::weak_ptr<KernelObject> objects[size];
    int next = 0;
};

thread_local LookupCache lookupCache;

thread_local DWORD lastError = ERROR_SUCCESS;

} // namespace

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD error)
{
    lastError = error;
}

DWORD win32ErrorFromErrno(int error)
{
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOTTY:
        return ERROR_INVALID_FUNCTION;
    default:
        return ERROR_GEN_FAILURE;
    }
}

DWORD KernelObject::wait(DWORD)
{
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

HANDLE registerHandle(std::shared_ptr<KernelObject> object)
{
    HandleTable& table = handleTable();
    std::unique_lock<std::shared_mutex> lock(table.mutex);
    std::uintptr_t value = table.nextValue;
    table.nextValue += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> lookUpHandle(HANDLE handle)
{
    HandleTable& table = handleTable();
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    // Read before the table: a change after this read shows at the next lookup.
    const std::uint64_t generation = table.generation.load(std::memory_order_acquire);
    LookupCache& cache = lookupCache;
    if (cache.generation != generation) {
        cache = LookupCache();
        cache.generation = generation;
    }
    for (int i = 0; i < LookupCache::size; ++i) {
        if (cache.values[i] == value) {
            if (std::shared_ptr<KernelObject> object = cache.objects[i].lock())
                return object;
        }
    }
    std::shared_ptr<KernelObject> object;
    {
        std::shared_lock<std::shared_mutex> lock(table.mutex);
        auto it = table.objects.find(value);
        if (it == table.objects.end())
            return nullptr;
        object = it->second;
    }
    const int slot = cache.next;
    cache.next = (slot + 1) % LookupCache::size;
    cache.values[slot] = value;
    cache.objects[slot] = object;
    return object;
}

BOOL CloseHandle(HANDLE handle)
{
    std::shared_ptr<KernelObject> object;
    {
        HandleTable& table = handleTable();
        std::unique_lock<std::shared_mutex> lock(table.mutex);
        auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == table.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        object = std::move(it->second);
        table.objects.erase(it);
        table.generation.fetch_add(1, std::memory_order_release);
    }
    object->onHandleClosed();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs)
{
    std::shared_ptr<KernelObject> object = lookUpHandle(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->wait(timeoutMs);
}
