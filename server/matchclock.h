#pragma once

#include <QDateTime>

// The console's source of the current time. The match clock, the result and
// the time display read "now" only here, so that a test can stop time and
// move it on without waiting.
class MatchClock {
public:
    // The local date and time: the system's, or the frozen instant in a test.
    static QDateTime now();

    // Tests: time stands at instant until advanced or released.
    static void freeze(const QDateTime& instant);
    static void advance(qint64 msecs);
    static void release();
};
