#pragma once

#include <QMetaType>
#include <QString>

// One scheduled game as the announcement board shows it.
struct ScheduleEntry {
    int no = 0;        // schedule number, the row's own
    QString redName;
    int redScore = 0;
    int redMarginHp = 0;
    QString blueName;
    int blueScore = 0;
    int blueMarginHp = 0;
    QString round;     // "current/total"
    QString startTime;
    int state = 0;     // ScheduleState
};

Q_DECLARE_METATYPE(ScheduleEntry)
