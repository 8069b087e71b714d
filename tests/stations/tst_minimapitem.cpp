// The minimap marker in its three variants: dragging kept on the arena, the
// display-only station marker, and the colours it paints.
#include "minimapitem.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

namespace {

// Checks marker items by asking them for geometry and flags, and by painting them into a small
// off-screen image. The painting helper moves the origin to the image's centre, so the item point
// (-10, -2) is read from pixel (10, 18), after the painter has ended. Points must therefore stay
// within -20 to 19 on both axes. Qt Test runs a slot once for each row that its _data partner
// adds. Markers added to a scene belong to it and are deleted with it.
QColor paintedColour(MiniMapItem& item, QStyle::State state, QPoint at)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(20, 20);
    QStyleOptionGraphicsItem option;
    option.state = state;
    item.paint(&painter, &option, nullptr);
    painter.end();
    return image.pixelColor(at + QPoint(20, 20));
}

} // namespace

class TestMiniMapItem : public QObject {
    Q_OBJECT

private slots:
    void consoleMarkerStaysOnTheArena_data()
    {
        QTest::addColumn<QPointF>("target");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("inside") << QPointF(400, 200) << QPointF(400, 200);
        QTest::newRow("beyond right") << QPointF(950, 200) << QPointF(800, 200);
        QTest::newRow("beyond top") << QPointF(300, -40) << QPointF(300, 0);
        // Each axis is limited by itself: x -5 becomes 0 while y 500 becomes 425.
        QTest::newRow("beyond bottom left") << QPointF(-5, 500) << QPointF(0, 425);
        // The limits are valid positions themselves, so nothing is pulled inwards from the edge.
        QTest::newRow("on the corner") << QPointF(800, 425) << QPointF(800, 425);
    }

    void consoleMarkerStaysOnTheArena()
    {
        QFETCH(QPointF, target);
        QFETCH(QPointF, expected);
        QGraphicsScene scene(MINIMAP_SCENE_X, MINIMAP_SCENE_Y, MINIMAP_SCENE_RECT_WIDTH,
                             MINIMAP_SCENE_RECT_HEIGHT);
        for (auto variant : {MiniMapItem::Console, MiniMapItem::Simulator}) {
            auto* marker = new MiniMapItem(0, 3, variant);
            scene.addItem(marker);
            // The move is made from code instead of the mouse; pos() must already be corrected
            // when setPos returns.
            marker->setPos(target);
            QCOMPARE(marker->pos(), expected);
        }
    }

    void variantsDifferOnlyWhereTheyShould()
    {
        MiniMapItem console(1, 2);
        QCOMPARE(console.boundingRect(), QRectF(-15, -15, 25, 25));
        // 0x803 is movable (0x1), selectable (0x2) and sends geometry changes (0x800). Without the
        // last one Qt does not report position changes to itemChange.
        QCOMPARE(console.flags(), QGraphicsItem::GraphicsItemFlags(0x803));
        QVERIFY(console.acceptHoverEvents());
        QCOMPARE(console.acceptedMouseButtons(), Qt::MouseButtons(Qt::LeftButton));
        QCOMPARE(console.cursor().shape(), Qt::OpenHandCursor);

        MiniMapItem simulator(1, 2, MiniMapItem::Simulator);
        QCOMPARE(simulator.boundingRect(), QRectF(-12, -12, 20, 20));
        QCOMPARE(simulator.flags(), console.flags());
        QCOMPARE(simulator.shape(), console.shape());

        MiniMapItem station(MiniMapItem::MARKER_SELF, 4, MiniMapItem::Station);
        QCOMPARE(station.boundingRect(), QRectF(-13, -13, 15, 15));
        // No flags at all: the user can neither drag nor select this variant.
        QCOMPARE(station.flags(), QGraphicsItem::GraphicsItemFlags());
        QVERIFY(!station.acceptHoverEvents());
        QVERIFY(!station.hasCursor());
        // The shape's right edge lies at -10 + 12 = 2, so x = 0 is inside and x = 4 outside.
        QVERIFY(station.shape().contains(QPointF(0, 0)));
        QVERIFY(!station.shape().contains(QPointF(4, 0)));  // rectangle (-10, -10, 12, 12)
        station.setNumber(7);
        QCOMPARE(station.number(), 7);
    }

    void stationMarkerDoesNotMoveWithoutBeingAsked()
    {
        // Display only: positions come from the console and are not clamped.
        QGraphicsScene scene(-25, -10, 358, 176);
        auto* marker = new MiniMapItem(MiniMapItem::MARKER_TEAMMATE, 0, MiniMapItem::Station);
        scene.addItem(marker);
        // The scene spans x -25 to 333 and y -10 to 166, so the target lies within it.
        marker->setPos(318, 160);
        QCOMPARE(marker->pos(), QPointF(318, 160));
    }

    void teamColourIsShadedBySelectionAndHover_data()
    {
        QTest::addColumn<int>("team");
        // The style state travels as an int, which needs no metatype registration, and is turned
        // back before painting.
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("expected");
        const QColor red(255, 0, 0), blue(0, 0, 255);
        QTest::newRow("red") << 0 << int(QStyle::State_None) << red;
        QTest::newRow("blue") << 1 << int(QStyle::State_None) << blue;
        QTest::newRow("selected") << 0 << int(QStyle::State_Selected) << red.darker(200);
        // Pure blue is already at full brightness, so lighter() lowers its saturation instead: the
        // result is a paler blue, about (64, 64, 255).
        QTest::newRow("hovered") << 1 << int(QStyle::State_MouseOver) << blue.lighter(125);
        // The order matters: darkening first gives a red of about 127, then lightening about 159.
        // The other way round, green and blue would no longer be 0.
        QTest::newRow("selected and hovered")
            << 0 << int(QStyle::State_Selected | QStyle::State_MouseOver)
            << red.darker(200).lighter(125);
    }

    void teamColourIsShadedBySelectionAndHover()
    {
        QFETCH(int, team);
        QFETCH(int, state);
        QFETCH(QColor, expected);
        MiniMapItem marker(team, 1);
        // Inside the circle, left of the number.
        QCOMPARE(paintedColour(marker, QStyle::State(state), QPoint(-10, -2)).rgb(),
                 expected.rgb());
    }

    void stationMarkerColourFollowsItsKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("self") << int(MiniMapItem::MARKER_SELF) << QColor(Qt::magenta);
        QTest::newRow("teammate") << int(MiniMapItem::MARKER_TEAMMATE) << QColor(239, 120, 23);
        QTest::newRow("red") << int(MiniMapItem::MARKER_RED) << QColor(Qt::red);
    }

    void stationMarkerColourFollowsItsKind()
    {
        QFETCH(int, kind);
        QFETCH(QColor, expected);
        MiniMapItem marker(kind, 0, MiniMapItem::Station);
        // Selection never shades the station's marker.
        QCOMPARE(paintedColour(marker, QStyle::State_Selected, QPoint(0, -5)).rgb(),
                 expected.rgb());
    }
};

QTEST_MAIN(TestMiniMapItem)
#include "tst_minimapitem.moc"
