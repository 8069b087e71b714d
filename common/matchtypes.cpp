/*
 * Turns the type and reason codes of the match status into translated texts and hit-point limits.
 * The parameters are plain ints, so a raw byte outside the enums is accepted and falls to the
 * default.
 */
#include "matchtypes.h"

#include <QObject>

QString robotTypeText(int type)
{
    switch (type) {
    case ROBOT_TYPE_SHOOTER:
        return QObject::tr("Shooter");
    case ROBOT_TYPE_GUN:
        return QObject::tr("Gun");
    case ROBOT_TYPE_INFANTRY:
        return QObject::tr("Infantry");
    default:
        return QObject::tr("Unknown");
    }
}

QString gameOverReasonText(int reason)
{
    switch (reason) {
    case REASON_BASE_DESTROYED:
        return QObject::tr("Base Destoryed");
    case REASON_TIMEOUT:
        return QObject::tr("Timeout");
    case REASON_JUDGED:
        return QObject::tr("Artificial judgment");
    case REASON_ALL_ROBOTS_DEAD:
        return QObject::tr("All Robot Dead");
    // REASON_NONE also ends here.
    default:
        return QObject::tr("Unknown");
    }
}

int maxHpForType(int type)
{
    switch (type) {
    case ROBOT_TYPE_BASE:
        return 2000;
    case ROBOT_TYPE_GUN:
        return 1500;
    case ROBOT_TYPE_INFANTRY:
        return 600;
    // Shooters, and type 0 of a silent robot, get 1000, so a bar's range is never empty.
    default:
        return 1000;
    }
}
