#pragma once
// Holds a CriticalSection for the lifetime of the object.

#include "criticalsection.h"

class ScopedLock {
public:
    explicit ScopedLock(CriticalSection* section);
    ~ScopedLock();
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection* section;
};
