#include "controlstatuslock.h"

// Constructed during static initialisation, before main runs.
CriticalSection controlStatusLock;
