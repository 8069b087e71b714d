/*
 * Grants lines from a token count that elapsed time refills up to the burst, and tallies refusals
 * until they are collected.
 */
#include "logbudget.h"

bool LogBudget::allow(qint64 nowMs)
{
    if (lastRefillMs < 0)
        lastRefillMs = nowMs;
    const qint64 earned = (nowMs - lastRefillMs) / refillMs;
    if (earned > 0) {
        tokens = int(qMin<qint64>(burst, tokens + earned));
        // Moves on by whole periods only, so a started period still counts.
        lastRefillMs += earned * refillMs;
    }
    if (tokens == 0) {
        ++heldBack;
        return false;
    }
    --tokens;
    return true;
}

int LogBudget::takeHeldBack()
{
    const int count = heldBack;
    heldBack = 0;
    return count;
}
