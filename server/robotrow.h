#pragma once

#include <QtGlobal>

#include <cstddef>

class MiniMapItem;
class QLabel;
class QProgressBar;
class QPushButton;
class QTcpSocket;

// One robot's widgets on the console, its operator station's connection and
// its position on the minimap. Row index = robot id - 1.
struct RobotRow
{
    QLabel* nameLabel = nullptr;        // operator logged in on this robot
    QLabel* typeLabel = nullptr;        // robot type its referee module reports
    QLabel* moduleLabel = nullptr;      // referee module id, "--" when silent
    QPushButton* kickOffButton = nullptr;
    QPushButton* shutdownButton = nullptr;
    QProgressBar* hpBar = nullptr;      // hit points as last reported
    QTcpSocket* socket = nullptr;       // the station's connection, null when none
    quint8 online = 0;                  // 1 while a station is logged in
    // Position on the stations' minimap; copied as one block of three
    // little-endian i32 into a robot status record. -1, -1 while hidden.
    qint32 mapX = -1;
    qint32 mapY = -1;
    qint32 mapZ = 0;
    MiniMapItem* marker = nullptr;      // marker on the console's minimap
};

static_assert(offsetof(RobotRow, mapY) == offsetof(RobotRow, mapX) + 4
                  && offsetof(RobotRow, mapZ) == offsetof(RobotRow, mapX) + 8,
              "the map position must be three adjacent i32");
