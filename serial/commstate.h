#pragma once
// A DCB with its length field preset, as every line-settings call wants it.

#include "wincomm.h"

struct CommState : DCB {
    CommState() : DCB{} { DCBlength = sizeof(DCB); }
};
