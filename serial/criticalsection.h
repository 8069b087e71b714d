#pragma once
// A recursive lock over a Win32 critical section.

#include "wincritsec.h"

class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter();
    void leave();

private:
    CRITICAL_SECTION section;
};
