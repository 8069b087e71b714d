#pragma once

#include <QtGlobal>

// How many lines one source may put into the log: a burst, then one line per
// refill period. Whatever a source sends, its lines cost the log at most that.
class LogBudget
{
public:
    LogBudget(int burst, qint64 refillMs) : burst(burst), refillMs(refillMs), tokens(burst) {}

    // True when a line may be logged at nowMs (a monotonic clock). Lines
    // refused before it are counted in suppressed, which the caller reports
    // with the next line let through; it is then reset.
    bool allow(qint64 nowMs, int& suppressed);

private:
    int burst;
    qint64 refillMs;
    int tokens;
    qint64 lastRefillMs = -1;
    int refused = 0;
};
