/*
 * Builds the minimap window with one hidden marker per robot and moves the markers as position
 * datagrams arrive. Data runs from processPendingDatagrams through parseUwbDatagram to
 * updateUwbPosition, which places a marker and shows it. The markers are the shared state:
 * updateClientMapPositions reads them back into the rows' map coordinates, which go out with the
 * robot status records. initMiniMap has to run first, because the other methods use the markers
 * and the view it creates.
 */
#include "brakkoserver.h"
#include "matchtypes.h"
#include "minimapscene.h"
#include "uwbdata.h"

#include <QGraphicsView>
#include <QUdpSocket>

// Outside any namespace, as Q_INIT_RESOURCE needs.
static void initMinimapResources()
{
    Q_INIT_RESOURCE(minimap);
}

void BrakkoServer::initMiniMap()
{
    initMinimapResources();

    minimapScene = createMinimapScene(this);
    for (int index = 0; index < ROBOT_COUNT; ++index) {
        MiniMapItem* marker = addRobotMarker(minimapScene, index, MiniMapItem::Console);
        marker->hide();
        robotRows[index]->marker = marker;
    }

    minimapView = new QGraphicsView(minimapScene);
    minimapView->setWindowTitle(tr("MiniMap"));
    styleMinimapView(minimapView);
    minimapView->setFixedSize(int(MINIMAP_SCENE_RECT_WIDTH), int(MINIMAP_SCENE_RECT_HEIGHT));
}

void BrakkoServer::processPendingDatagrams()
{
    while (uwbSocket->hasPendingDatagrams()) {
        QByteArray datagram;
        // The size can be negative on failure, which resize must not get; an empty datagram is
        // still read, so that it leaves the queue.
        datagram.resize(qMax<qint64>(uwbSocket->pendingDatagramSize(), 0));
        const qint64 read = uwbSocket->readDatagram(datagram.data(), datagram.size());
        if (read < 0)
            continue;
        datagram.truncate(read);
        parseUwbDatagram(datagram);
    }
}

void BrakkoServer::parseUwbDatagram(const QByteArray& datagram)
{
    UWBData data;
    // Only the low byte of the tag id counts: 0x0103 is taken as tag 3.
    if (readUwbDatagram(datagram, data))
        updateUwbPosition(quint8(data.tagId & 0xFF), data.x, data.y);
}

void BrakkoServer::updateUwbPosition(quint8 tag, qint32 x, qint32 y)
{
    if (!isRobotId(tag))
        return;
    const int index = robotIndexFromId(tag);
    uwbSilence[index] = 0;
    MiniMapItem* marker = robotRows[index]->marker;
    marker->setPos(uwbToScene(x, y));  // the marker keeps itself on the arena
    marker->show();
}

void BrakkoServer::updateClientMapPositions()
{
    for (RobotRow* row : robotRows) {
        if (row->marker->isVisible()) {
            const QPoint position = sceneToStationMap(row->marker->pos());
            row->mapX = position.x();
            row->mapY = position.y();
        } else {
            // A marker still hidden has had no accepted position, and -1/-1 tells that apart from
            // a real place on the map.
            row->mapX = -1;
            row->mapY = -1;
        }
        row->mapZ = 0;
    }
}

void BrakkoServer::on_BTN_SHOW_MINIMAP_clicked()
{
    minimapView->showNormal();
    minimapView->raise();
    minimapView->activateWindow();
}
