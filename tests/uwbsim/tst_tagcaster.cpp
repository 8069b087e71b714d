// Tagcaster's datagrams as a listener on the console's port receives them:
// the start positions, the order of the tags, the tag 6 line, a marker
// dragged beyond the edge, and sending while nobody listens.
#include "minimapitem.h"
#include "simulatormarkers.h"
#include "stdoutcapture.h"
#include "uwblistener.h"
#include "vizi_ruzavovo.h"

#include <QGraphicsView>
#include <QtTest>

#include <memory>

namespace {

// An upper limit, not a fixed delay: qWaitFor returns as soon as its condition holds, so raising
// it slows down failing runs only.
constexpr int kWaitMs = 5000;

int warnings = 0;
QtMessageHandler otherMessages = nullptr;

// Counts whatever is above debug and info, then passes every message on to the handler that was
// installed before, so the test log still shows it.
void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        ++warnings;
    otherMessages(type, context, message);
}

} // namespace

// Each test starts with a freshly bound listener and builds its window afterwards, so the first
// datagrams are not missed. The window sends from its construction on, which is why several tests
// never show it. The tests wait on what the listener has collected, and that wait runs the event
// loop for both sides.
class TestTagcaster : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        listener = std::make_unique<UwbListener>();
        QVERIFY(listener->bind());
    }

    void cleanup()
    {
        // The window goes before the listener, so that sending ends while the port is still bound.
        window.reset();
        listener.reset();
    }

    void startPositions_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QPoint>("uwb");
        QTest::newRow("red 1 at the origin") << 1 << QPoint(0, 0);
        QTest::newRow("red 2 at 30, 20") << 2 << QPoint(105, 70);
        // Along x the factor is 3.5 (150 gives 525). Along y it is slightly larger: 20 gives 70,
        // but 100 gives 352, with the fraction dropped.
        QTest::newRow("blue 1 at 150, 100, truncated") << 6 << QPoint(525, 352);
        QTest::newRow("blue 5 in the far corner") << 10 << QPoint(2800, 1500);
    }

    void startPositions()
    {
        QFETCH(int, tag);
        QFETCH(QPoint, uwb);
        openWindow();
        // (-1, -1) means that the tag has not been heard yet, which keeps it apart from red 1's
        // real position (0, 0).
        QVERIFY(QTest::qWaitFor([&] { return listener->lastPosition(tag) != QPoint(-1, -1); }, kWaitMs));
        QCOMPARE(listener->lastPosition(tag), uwb);
    }

    void everyTickSendsTheTenTagsInOrder()
    {
        openWindow();
        // Thirty are enough for the loop below: up to nine records may precede the first tag 1,
        // which leaves at least 21 for the 20 compared.
        QVERIFY(QTest::qWaitFor([&] { return listener->records.size() >= 30; }, kWaitMs));
        QCOMPARE(listener->malformed, 0);
        // From the first tag 1 on, tags run 1 to 10 and over again.
        QList<UWBData> records = listener->records;
        while (records.first().tagId != 1)
            records.removeFirst();
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(int(records.at(i).tagId), i % 10 + 1);
            QCOMPARE(records.at(i).mark, UWB_MARK);
        }
    }

    void tagSixLineOnEveryTick()
    {
        QByteArray printed;
        {
            // The inner block ends the capture before the checks run, and the window is destroyed
            // before the text is read, so no line is added later.
            StdoutCapture capture;
            openWindow();
            QVERIFY(QTest::qWaitFor([&] { return listener->records.size() >= 30; }, kWaitMs));
            window.reset();
            printed = capture.text();
        }
        const QList<QByteArray> lines = printed.split('\n');
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines.first(), QByteArray("Pos[6] 525 ,352 ---- 150.000,100.000"));
        // The newline after the last line leaves one empty entry at the end of the split, hence
        // the minus one.
        QVERIFY(lines.count(lines.first()) == lines.size() - 1);  // and nothing else
    }

    void markerDraggedBeyondTheEdgeStopsThere_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QPoint>("dragBy");
        QTest::addColumn<QPoint>("uwb");
        QTest::newRow("red 3 beyond the right edge") << 3 << QPoint(2000, 0) << QPoint(2800, 141);
        QTest::newRow("red 4 beyond the top left") << 4 << QPoint(-500, -500) << QPoint(0, 0);
        // Starts at (2800, 1500). Moving 400 to the left takes off 400 * 3.5 = 1400, while y is
        // already at its limit and stays there.
        QTest::newRow("blue 5 beyond the bottom") << 10 << QPoint(-400, 300) << QPoint(1400, 1500);
    }

    void markerDraggedBeyondTheEdgeStopsThere()
    {
        QFETCH(int, tag);
        QFETCH(QPoint, dragBy);
        QFETCH(QPoint, uwb);
        openWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* view = window->findChild<QGraphicsView*>();
        MiniMapItem* marker = simulatorMarkers(*window).at(tag - 1);
        // Numbers restart with the second team: tag 3 has number 3, tag 10 has number 5.
        QCOMPARE(marker->number(), (tag - 1) % 5 + 1);

        // The press lands on the marker's circle, a little off its centre.
        const QPoint from = view->mapFromScene(marker->scenePos() + QPointF(-2, -2));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        // A move reports no changed button, but must carry the left one as held, or
        // QGraphicsItem's own dragging ignores it.
        QMouseEvent move(QEvent::MouseMove, from + dragBy, view->viewport()->mapToGlobal(from + dragBy),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &move);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, from + dragBy);

        // Drops the records from before the drag, so the range check covers what arrives from here
        // on, for all tags.
        listener->clear();
        QVERIFY(QTest::qWaitFor([&] { return listener->lastPosition(tag) == uwb; }, kWaitMs));
        for (const UWBData& record : listener->records) {
            QVERIFY(record.x >= 0 && record.x <= 2800);
            QVERIFY(record.y >= 0 && record.y <= 1500);
        }
    }

    // Nobody on the port: the sends fail quietly and go on.
    void keepsSendingWhileNobodyListens()
    {
        // Frees the port that init() bound, so the window's first sends find no listener.
        listener.reset();
        warnings = 0;
        otherMessages = qInstallMessageHandler(countWarnings);
        openWindow();
        QTest::qWait(300);
        listener = std::make_unique<UwbListener>();
        QVERIFY(listener->bind());
        QVERIFY(QTest::qWaitFor([&] { return listener->records.size() >= 20; }, kWaitMs));
        qInstallMessageHandler(otherMessages);
        QCOMPARE(warnings, 0);
    }

    void windowIsTheMapAndNothingElse()
    {
        openWindow();
        QCOMPARE(window->size(), QSize(820, 445));
        QCOMPARE(window->windowTitle(), QString("VIZIruzavovo"));
        auto* view = window->findChild<QGraphicsView*>();
        window->show();
        QCOMPARE(view->geometry(), window->rect());
        // These two corners fix one scene unit to one pixel, with a margin of 12, so the drag
        // distances above count as scene units too.
        QCOMPARE(view->mapFromScene(QPointF(-12, -12)), QPoint(0, 0));
        QCOMPARE(view->mapFromScene(QPointF(808, 433)), QPoint(820, 445));
        const QList<MiniMapItem*> markers = simulatorMarkers(*window);
        QCOMPARE(markers.size(), 10);
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(markers.at(i)->variant(), MiniMapItem::Simulator);
            QCOMPARE(markers.at(i)->team(), i < 5 ? 0 : 1);
            QVERIFY(markers.at(i)->isVisible());
        }
    }

private:
    void openWindow() { window = std::make_unique<VIZIruzavovo>(); }

    // Declared before the window and therefore destroyed after it, the same order as in cleanup().
    std::unique_ptr<UwbListener> listener;
    std::unique_ptr<VIZIruzavovo> window;
};

QTEST_MAIN(TestTagcaster)
#include "tst_tagcaster.moc"
