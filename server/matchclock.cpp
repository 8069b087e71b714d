/*
 * Answers with the system's time unless a shared frozen instant is set, which then holds until
 * released.
 */
#include "matchclock.h"

#include <optional>

namespace {
// Read and written on the GUI thread only.
std::optional<QDateTime> frozenNow;
}

QDateTime MatchClock::now()
{
    return frozenNow ? *frozenNow : QDateTime::currentDateTime();
}

void MatchClock::freeze(const QDateTime& instant)
{
    frozenNow = instant;
}

void MatchClock::advance(qint64 msecs)
{
    // Advancing time that still runs freezes it first, at the present moment.
    if (!frozenNow)
        frozenNow = QDateTime::currentDateTime();
    *frozenNow = frozenNow->addMSecs(msecs);
}

void MatchClock::release()
{
    frozenNow.reset();
}
