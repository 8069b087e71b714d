/*
 * Hands out delays that double up to the bound: by default 2000, 4000, 8000, then 15000 ms.
 */
#include "retrydelay.h"

#include <algorithm>

RetryDelay::RetryDelay(int firstMs, int boundMs)
    : firstMs(firstMs)
    , boundMs(boundMs)
    , currentMs(firstMs)
{
}

int RetryDelay::next()
{
    const int delay = currentMs;
    currentMs = std::min(boundMs, currentMs * 2);
    return delay;
}

void RetryDelay::reset()
{
    currentMs = firstMs;
}
