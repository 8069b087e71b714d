#include "brakkoserver.h"
#include "matchtypes.h"
#include "minimapitem.h"
#include "uwbdata.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsScene>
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

    minimapScene = new QGraphicsScene(this);
    minimapScene->setSceneRect(MINIMAP_SCENE_X, MINIMAP_SCENE_Y, MINIMAP_SCENE_RECT_WIDTH,
                               MINIMAP_SCENE_RECT_HEIGHT);
    minimapScene->setItemIndexMethod(QGraphicsScene::NoIndex);

    for (int index = 0; index < ROBOT_COUNT; ++index) {
        const int team = index < ROBOTS_PER_TEAM ? MiniMapItem::TEAM_MARKER_RED
                                                 : MiniMapItem::TEAM_MARKER_BLUE;
        auto* marker = new MiniMapItem(team, index % ROBOTS_PER_TEAM + 1);
        auto* shadow = new QGraphicsDropShadowEffect;
        shadow->setOffset(0, 0);
        shadow->setColor(Qt::white);
        shadow->setBlurRadius(12);
        marker->setGraphicsEffect(shadow);
        minimapScene->addItem(marker);
        marker->hide();
        robotRows[index]->marker = marker;
    }

    minimapView = new QGraphicsView(minimapScene);
    minimapView->setWindowTitle(tr("MiniMap"));
    minimapView->setRenderHint(QPainter::Antialiasing);
    minimapView->setCacheMode(QGraphicsView::CacheBackground);
    minimapView->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    minimapView->setDragMode(QGraphicsView::ScrollHandDrag);
    minimapView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    minimapView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    minimapView->setFixedSize(int(MINIMAP_SCENE_RECT_WIDTH), int(MINIMAP_SCENE_RECT_HEIGHT));
    minimapView->setStyleSheet(
        "background-color:black;border-image:url(:/Resources/minimap_bg.png);");
}

void BrakkoServer::processPendingDatagrams()
{
    while (uwbSocket->hasPendingDatagrams()) {
        QByteArray datagram;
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
