/*
 * Builds a minimap in three steps: a scene with fixed bounds, the robot markers in it, and the
 * look of the view that shows it. The bounds matter beyond display, since draggable markers are
 * clamped to them.
 */
#include "minimapscene.h"

#include "matchtypes.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsScene>
#include <QGraphicsView>

QGraphicsScene* createMinimapScene(QObject* parent)
{
    auto* scene = new QGraphicsScene(parent);
    scene->setSceneRect(MINIMAP_SCENE_X, MINIMAP_SCENE_Y, MINIMAP_SCENE_RECT_WIDTH,
                        MINIMAP_SCENE_RECT_HEIGHT);
    // For a few items that move often, a plain search costs less than keeping an index up to date.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    return scene;
}

// Takes the robot index 0 to 9, not the id: index 7 gives blue with number 7 % 5 + 1 = 3. The
// marker starts at (0, 0).
MiniMapItem* addRobotMarker(QGraphicsScene* scene, int index, MiniMapItem::Variant variant)
{
    const int team = index < ROBOTS_PER_TEAM ? MiniMapItem::TEAM_MARKER_RED
                                             : MiniMapItem::TEAM_MARKER_BLUE;
    auto* marker = new MiniMapItem(team, index % ROBOTS_PER_TEAM + 1, variant);
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setOffset(0, 0);
    shadow->setColor(Qt::white);
    shadow->setBlurRadius(12);
    marker->setGraphicsEffect(shadow);
    // The scene now owns the marker, and the marker its shadow; the returned pointer is only for
    // access.
    scene->addItem(marker);
    return marker;
}

void styleMinimapView(QGraphicsView* view)
{
    view->setRenderHint(QPainter::Antialiasing);
    view->setCacheMode(QGraphicsView::CacheBackground);
    // Any change repaints the whole viewport, shadows included.
    view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    view->setDragMode(QGraphicsView::ScrollHandDrag);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scene fills the view exactly; centring it would round it half a
    // pixel off and cut the top row of a marker in the corner.
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view->setStyleSheet("background-color:black;border-image:url(:/Resources/minimap_bg.png);");
}
