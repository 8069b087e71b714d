#pragma once

// The numbered circular marker of the minimaps. One class serves the three
// programs that draw a minimap:
//  - Console:   a team marker the referee can drag, kept inside the scene;
//  - Simulator: the console's marker with a tighter bounding rectangle;
//  - Station:   a display-only marker whose first field is a MarkerKind.

#include <QGraphicsItem>
#include <QRectF>

// The scene rectangle of the console's and the simulator's minimap: the
// 800 x 425 arena with room for the markers around it.
constexpr qreal MINIMAP_SCENE_X = -12;
constexpr qreal MINIMAP_SCENE_Y = -12;
constexpr qreal MINIMAP_SCENE_RECT_WIDTH = 820;
constexpr qreal MINIMAP_SCENE_RECT_HEIGHT = 445;

class MiniMapItem : public QGraphicsItem {
public:
    enum Variant { Console, Simulator, Station };

    // Teams of the console and simulator markers.
    enum Team { TEAM_MARKER_RED = 0, TEAM_MARKER_BLUE = 1 };
    // Kinds of the station's markers.
    enum MarkerKind { MARKER_SELF = 0, MARKER_TEAMMATE = 1, MARKER_RED = 2 };

    // team: a Team for the console and simulator variants, a MarkerKind for
    // the station variant.
    MiniMapItem(int team, int number, Variant variant = Console);
    ~MiniMapItem() override;

    int team() const { return teamOrKind; }
    int number() const { return shownNumber; }
    Variant variant() const { return kind; }
    void setNumber(int number);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    bool isDraggable() const { return kind != Station; }
    void paintTeamMarker(QPainter* painter, const QStyleOptionGraphicsItem* option);
    void paintStationMarker(QPainter* painter);

    int teamOrKind;
    int shownNumber;
    Variant kind;
};

