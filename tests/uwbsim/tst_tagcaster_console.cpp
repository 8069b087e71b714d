// The console's minimap fed by Tagcaster, both in this process: the markers
// appear where Tagcaster has them and follow its drags, and the stations'
// coordinates follow the markers.
#include "consoleaccess.h"
#include "minimapitem.h"
#include "simulatormarkers.h"
#include "vizi_ruzavovo.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QtTest>

#include <memory>

using Access = BrakkoServerTestAccess;

namespace {

constexpr int kWaitMs = 5000;

// What one UWB unit is worth on the map, at most, after truncation.
constexpr qreal kUwbStep = 800.0 / 2800.0;

bool near(const QPointF& console, const QPointF& simulator)
{
    return console.x() <= simulator.x() && console.x() > simulator.x() - kUwbStep - 1e-9
        && console.y() <= simulator.y() && console.y() > simulator.y() - kUwbStep - 1e-9;
}

} // namespace

class TestTagcasterConsole : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        console = std::make_unique<BrakkoServer>();
        Access::stopTimers(*console);
        simulator = std::make_unique<VIZIruzavovo>();
    }

    void cleanup()
    {
        simulator.reset();
        console.reset();
    }

    void markersFollowTheSimulator()
    {
        const QList<MiniMapItem*> sent = simulatorMarkers(*simulator);
        QCOMPARE(sent.size(), 10);
        auto followed = [&] {
            for (int i = 0; i < 10; ++i) {
                MiniMapItem* shown = Access::row(*console, i)->marker;
                if (!shown->isVisible() || !near(shown->pos(), sent.at(i)->scenePos()))
                    return false;
            }
            return true;
        };
        QVERIFY(QTest::qWaitFor(followed, kWaitMs));

        // Red 4 to the middle of the arena, blue 2 beyond the right edge.
        sent.at(3)->setPos(400, 212.5);
        sent.at(6)->setPos(950, 60);
        QCOMPARE(sent.at(6)->scenePos(), QPointF(800, 60));
        QVERIFY(QTest::qWaitFor(followed, kWaitMs));
        QCOMPARE(Access::row(*console, 3)->marker->pos(), QPointF(400, 212.5));
        QCOMPARE(Access::row(*console, 6)->marker->pos().x(), 800.0);

        Access::broadcastGameStatus(*console);
        QCOMPARE(QPoint(Access::row(*console, 3)->mapX, Access::row(*console, 3)->mapY), QPoint(159, 80));
        QCOMPARE(Access::row(*console, 9)->mapX, 318);
        QCOMPARE(Access::row(*console, 9)->mapY, 160);
    }

private:
    std::unique_ptr<BrakkoServer> console;
    std::unique_ptr<VIZIruzavovo> simulator;
};

QTEST_MAIN(TestTagcasterConsole)
#include "tst_tagcaster_console.moc"
