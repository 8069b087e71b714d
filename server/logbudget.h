#pragma once

#include <QtGlobal>

// How many lines one source may put into the log: a burst, then one line per
// refill period. Whatever a source sends, its lines cost the log at most that.
// The lines it refuses are counted for the caller to report.
class LogBudget
{
public:
    LogBudget(int burst, qint64 refillMs) : burst(burst), refillMs(refillMs), tokens(burst) {}

    // True when a line may be logged at nowMs (a monotonic clock); a refused
    // line is counted.
    bool allow(qint64 nowMs);
    // The lines refused since the last call.
    int takeHeldBack();

private:
    int burst;
    qint64 refillMs;
    int tokens;
    qint64 lastRefillMs = -1;
    int heldBack = 0;
};
