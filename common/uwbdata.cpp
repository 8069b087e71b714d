/*
 * Converts between the packed UWB datagram and its bytes, and scales positions between the three
 * coordinate spaces. Each axis is scaled on its own, and nothing is clamped to the ranges.
 */
#include "uwbdata.h"

#include <cstring>

bool readUwbDatagram(const QByteArray& datagram, UWBData& data)
{
    if (datagram.size() != qsizetype(sizeof(UWBData)))
        return false;
    UWBData record;
    std::memcpy(&record, datagram.constData(), sizeof(UWBData));
    if (record.mark != UWB_MARK)
        return false;
    // Written after both checks, so a rejected datagram leaves the caller's record as it was.
    data = record;
    return true;
}

QByteArray buildUwbDatagram(quint16 tagId, const QPointF& scenePos)
{
    UWBData record;
    record.mark = UWB_MARK;
    record.tagId = tagId;
    // The integer record drops fractions. Scene (400, 212.5) gives x = 400 / 800 * 2800 = 1400 and
    // y = 212.5 / 425 * 1500 = 750.
    const QPoint uwb = sceneToUwb(scenePos);
    record.x = uwb.x();
    record.y = uwb.y();
    record.z = 0;
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof(record));
}

QPoint sceneToUwb(const QPointF& scenePos)
{
    // Division first, then truncation toward zero.
    return QPoint(int(scenePos.x() / MINIMAP_SCENE_WIDTH * UWB_WIDTH),
                  int(scenePos.y() / MINIMAP_SCENE_HEIGHT * UWB_HEIGHT));
}

QPointF uwbToScene(qint32 x, qint32 y)
{
    // Multiplication first, in double precision.
    return QPointF(double(x) * MINIMAP_SCENE_WIDTH / UWB_WIDTH,
                   double(y) * MINIMAP_SCENE_HEIGHT / UWB_HEIGHT);
}

QPoint sceneToStationMap(const QPointF& scenePos)
{
    // Division first, then truncation toward zero.
    return QPoint(int(scenePos.x() / MINIMAP_SCENE_WIDTH * STATION_MAP_WIDTH),
                  int(scenePos.y() / MINIMAP_SCENE_HEIGHT * STATION_MAP_HEIGHT));
}
