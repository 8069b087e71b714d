/*
 * Ties a Win32 critical section to the life of an object; each enter needs one leave by the same
 * thread.
 */
#include "criticalsection.h"

CriticalSection::CriticalSection()
{
    InitializeCriticalSection(&section);
}

CriticalSection::~CriticalSection()
{
    DeleteCriticalSection(&section);
}

void CriticalSection::enter()
{
    EnterCriticalSection(&section);
}

void CriticalSection::leave()
{
    LeaveCriticalSection(&section);
}
