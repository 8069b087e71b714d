#pragma once

// The arena minimap of the console and the simulator: its scene, the ten
// robot markers on it and the look of the view that shows it.

#include "minimapitem.h"

class QGraphicsScene;
class QGraphicsView;
class QObject;

QGraphicsScene* createMinimapScene(QObject* parent);
// The marker of robot index 0-9 (red 1-5, then blue 1-5) with its white glow,
// added to the scene.
MiniMapItem* addRobotMarker(QGraphicsScene* scene, int index, MiniMapItem::Variant variant);
// The arena picture behind the markers, smooth drawing, no scroll bars.
void styleMinimapView(QGraphicsView* view);
