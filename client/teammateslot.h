#pragma once

#include <QtGlobal>

class MiniMapItem;
class QLabel;
class QProgressBar;
class QWidget;

constexpr quint8 TEAMMATE_SLOT_FREE = 0xFF;
constexpr int TEAMMATE_SLOT_COUNT = 4;

// One of the four rows of teammates at the left of the HUD, with the
// teammate's minimap marker. A slot is bound to a robot id from its first
// status until it ages out or the connection ends.
struct TeammateSlot {
    quint8 ucRobotId = TEAMMATE_SLOT_FREE;  // robot id 1-10, or free
    quint8 ucAge = 0;                       // watchdog ticks since last filled; wraps
    QWidget* row = nullptr;
    QLabel* icon = nullptr;
    QLabel* nameLabel = nullptr;
    QProgressBar* hpBar = nullptr;
    MiniMapItem* marker = nullptr;
};
