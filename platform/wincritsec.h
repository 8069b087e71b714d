#pragma once
// Critical sections: recursive locks, as the Win32 object is.

#include <mutex>

struct CRITICAL_SECTION {
    std::recursive_mutex* lock = nullptr;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
