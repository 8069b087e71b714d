#include "logbudget.h"

bool LogBudget::allow(qint64 nowMs, int& suppressed)
{
    if (lastRefillMs < 0)
        lastRefillMs = nowMs;
    const qint64 earned = (nowMs - lastRefillMs) / refillMs;
    if (earned > 0) {
        tokens = int(qMin<qint64>(burst, tokens + earned));
        lastRefillMs += earned * refillMs;
    }
    if (tokens == 0) {
        ++refused;
        return false;
    }
    --tokens;
    suppressed = refused;
    refused = 0;
    return true;
}
