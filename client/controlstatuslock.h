#pragma once
// Guards the control record between the GUI thread (mouse movement, the own
// position, capture) and the control thread. Taken before any port lock.

#include "criticalsection.h"

extern CriticalSection controlStatusLock;
