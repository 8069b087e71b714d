/*
 * Draws a numbered round marker and, unless it is a station's, lets the mouse drag it within the
 * scene. The variant given at construction settles the flags, outline and painting for good. The
 * item's origin is not the middle of the circle: a team marker spans -12 to 8 on both axes, and
 * the drag limits in itemChange rest on these same numbers.
 */
#include "minimapitem.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

MiniMapItem::MiniMapItem(int team, int number, Variant variant)
    : teamOrKind(team), shownNumber(number), kind(variant)
{
    if (!isDraggable())
        return;  // the station's marker only shows a position
    // Without ItemSendsGeometryChanges, itemChange would not be told of new positions and a marker
    // could be dragged off the arena. The hover events below give paint its State_MouseOver.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    setAcceptHoverEvents(true);
    setCursor(Qt::OpenHandCursor);
    setAcceptedMouseButtons(Qt::LeftButton);
}

MiniMapItem::~MiniMapItem() = default;

void MiniMapItem::setNumber(int number)
{
    // The station sets it with every status: repaint only on a change.
    if (number == shownNumber)
        return;
    shownNumber = number;
    update();
}

// Must enclose all that paint draws, or dragging leaves traces. It depends only on kind, which
// never changes, so prepareGeometryChange is not needed; a size that could change would need it.
QRectF MiniMapItem::boundingRect() const
{
    switch (kind) {
    case Console:
        return QRectF(-15, -15, 25, 25);
    case Simulator:
        return QRectF(-12, -12, 20, 20);
    case Station:
        break;
    }
    return QRectF(-13, -13, 15, 15);
}

// Used to find the item under the mouse: the ellipse matches the team marker's circle, so a press
// in a corner of the bounding rectangle does not grab it.
QPainterPath MiniMapItem::shape() const
{
    QPainterPath path;
    if (kind == Station)
        path.addRect(-10, -10, 12, 12);
    else
        path.addEllipse(-12, -12, 20, 20);
    return path;
}

void MiniMapItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
                        QWidget*)
{
    if (kind == Station)
        paintStationMarker(painter);
    else
        paintTeamMarker(painter, option);
}

void MiniMapItem::paintTeamMarker(QPainter* painter, const QStyleOptionGraphicsItem* option)
{
    QColor colour;  // stays invalid for an unknown team
    if (teamOrKind == TEAM_MARKER_RED)
        colour = QColor(255, 0, 0);
    else if (teamOrKind == TEAM_MARKER_BLUE)
        colour = QColor(0, 0, 255);
    // Both states can apply, one after the other: red 255 is halved to about 127 when selected,
    // then raised to about 159 under the mouse.
    if (option->state & QStyle::State_Selected)
        colour = colour.darker(200);
    if (option->state & QStyle::State_MouseOver)
        colour = colour.lighter(125);

    painter->setBrush(QBrush(colour, Qt::SolidPattern));
    painter->drawEllipse(-12, -12, 20, 20);

    QFont font = painter->font();
    font.setBold(true);
    font.setPixelSize(16);
    painter->setFont(font);
    painter->setPen(Qt::white);
    // The point is the left end of the text's baseline, not a corner of its box.
    painter->drawText(QPointF(-7, 3), QString::number(shownNumber));
}

void MiniMapItem::paintStationMarker(QPainter* painter)
{
    switch (teamOrKind) {
    case MARKER_SELF:
        painter->setBrush(QBrush(Qt::magenta, Qt::SolidPattern));
        break;
    case MARKER_TEAMMATE:
        painter->setBrush(QBrush(QColor(239, 120, 23), Qt::SolidPattern));
        break;
    case MARKER_RED:
        painter->setBrush(QBrush(Qt::red, Qt::SolidPattern));
        break;
    default:
        break;  // keeps the painter's brush
    }
    // Fully transparent, so the circle has no outline; the text needs its own pen below.
    painter->setPen(QColor(255, 255, 255, 0));
    painter->drawEllipse(QRect(-10, -10, 11, 11));

    QFont font;
    font.setPixelSize(11);
    painter->setFont(font);
    painter->setPen(teamOrKind == MARKER_SELF ? Qt::white : Qt::black);
    painter->drawText(QPointF(-8, -1), QString::number(shownNumber));
}

void MiniMapItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (isDraggable())
        setCursor(Qt::ClosedHandCursor);
    // The base class does the selecting and dragging; the override only changes the cursor.
    QGraphicsItem::mousePressEvent(event);
}

void MiniMapItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (isDraggable())
        setCursor(Qt::OpenHandCursor);
    QGraphicsItem::mouseReleaseEvent(event);
}

QVariant MiniMapItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Called before the move, with the proposed position; what is returned takes its place. An
    // item not yet in a scene has no bounds to keep to.
    if (change == ItemPositionChange && scene()) {
        // The marker's centre stays on the arena: the scene rectangle less
        // the margin kept for the markers.
        QPointF position = value.toPointF();
        // The circle reaches 12 before the origin and 8 beyond it. The minimap scene of -12 to 808
        // by -12 to 433 leaves 0 to 800 by 0 to 425, so a drag to (810, -5) ends at (800, 0), with
        // the circle touching the scene's edge.
        const QRectF area = scene()->sceneRect().adjusted(12, 12, -8, -8);
        if (!area.contains(position)) {
            position.setX(qBound(area.left(), position.x(), area.right()));
            position.setY(qBound(area.top(), position.y(), area.bottom()));
            return position;
        }
    }
    return QGraphicsItem::itemChange(change, value);
}
