/*
 * Enters the section on construction and leaves it on destruction, so early returns and exceptions
 * release it too.
 */
#include "scopedlock.h"

ScopedLock::ScopedLock(CriticalSection* s) : section(s)
{
    section->enter();
}

ScopedLock::~ScopedLock()
{
    section->leave();
}
