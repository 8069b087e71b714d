#pragma once

// The ten markers of a Tagcaster window, in tag order.

#include "minimapitem.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QList>
#include <QWidget>

inline QList<MiniMapItem*> simulatorMarkers(QWidget& window)
{
    QList<MiniMapItem*> markers;
    for (QGraphicsItem* item : window.findChild<QGraphicsView*>()->scene()->items(Qt::AscendingOrder))
        markers << static_cast<MiniMapItem*>(item);
    return markers;
}
