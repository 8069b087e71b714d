/*
 * Supplies a millisecond clock through an atomic function pointer, so that the source can be
 * swapped while other threads read it.
 */
#include "tickcount.h"

#include <atomic>
#include <ctime>

namespace {

uint32_t systemTicks()
{
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    // 5 s and 250000000 ns give 5250; 64 bits hold the product before it is cut.
    const uint64_t milliseconds = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return uint32_t(milliseconds);
}

std::atomic<TickSource> tickSource { &systemTicks };

} // namespace

uint32_t GetTickCount()
{
    return tickSource.load()();
}

void setTickSource(TickSource source)
{
    tickSource.store(source ? source : &systemTicks);
}
