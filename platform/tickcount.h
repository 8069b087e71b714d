#ifndef TICKCOUNT_H
#define TICKCOUNT_H

#include <cstdint>

// Milliseconds since the system started (CLOCK_BOOTTIME, suspend included),
// truncated to 32 bits: wraps after about 49.7 days.
uint32_t GetTickCount();

// The clock behind GetTickCount. Tests install a source of their own to move
// time at will; nullptr restores the system clock.
using TickSource = uint32_t (*)();
void setTickSource(TickSource source);

#endif // TICKCOUNT_H
