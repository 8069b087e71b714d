/*
 * InitializeCriticalSection allocates the mutex that entering and leaving use unchecked, so it
 * must come first; DeleteCriticalSection frees it and leaves null.
 */
#include "wincritsec.h"

void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    section->lock = new std::recursive_mutex;
}

void DeleteCriticalSection(CRITICAL_SECTION* section)
{
    delete section->lock;
    section->lock = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section)
{
    section->lock->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section)
{
    section->lock->unlock();
}
