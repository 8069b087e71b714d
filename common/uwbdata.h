#pragma once

// The UWB position datagram and the conversions between the three coordinate
// spaces: UWB (0-2800 x 0-1500), the console's and the simulator's minimap
// scene (0-800 x 0-425) and the stations' minimap (0-318 x 0-160).

#include <QByteArray>
#include <QPoint>
#include <QPointF>
#include <QtGlobal>

constexpr quint16 UWB_MARK = 0xFFFF;
constexpr int UWB_TAG_COUNT = 10;            // tag n belongs to robot id n

constexpr double UWB_WIDTH = 2800.0;
constexpr double UWB_HEIGHT = 1500.0;
constexpr double MINIMAP_SCENE_WIDTH = 800.0;
constexpr double MINIMAP_SCENE_HEIGHT = 425.0;
constexpr double STATION_MAP_WIDTH = 318.0;
constexpr double STATION_MAP_HEIGHT = 160.0;

#pragma pack(push, 1)
struct UWBData {
    quint16 mark;      // UWB_MARK
    quint16 tagId;     // 1-10; only the low byte counts
    qint32 x;
    qint32 y;
    qint32 z;          // always 0
};
#pragma pack(pop)

static_assert(sizeof(UWBData) == 16, "UWBData is 16 bytes");

// True, with the record filled, only for a datagram of exactly 16 bytes that
// starts with UWB_MARK.
bool readUwbDatagram(const QByteArray& datagram, UWBData& data);

// The datagram of one tag at a scene position (what the simulator sends).
QByteArray buildUwbDatagram(quint16 tagId, const QPointF& scenePos);

// UWB coordinates of a scene position (what the simulator sends).
QPoint sceneToUwb(const QPointF& scenePos);
QPointF uwbToScene(qint32 x, qint32 y);
QPoint sceneToStationMap(const QPointF& scenePos);

