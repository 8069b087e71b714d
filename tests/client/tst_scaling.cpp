// The HUD on a 1366x768 screen: scaled as a whole, nothing off the screen.
#include "hudscale.h"
#include "stationfixture.h"

#include <QGraphicsView>
#include <QtTest>

// The first test checks the scale arithmetic by itself; the second lays out a whole station window
// and compares it with rectangles scaled by that same arithmetic.
class TestHudScaling : public QObject {
    Q_OBJECT

private slots:
    void factorsAndLengths()
    {
        // The smaller ratio wins: 768/1080 is about 0.7111 and 1366/1920 about 0.7115, so the
        // height decides by a hair.
        QVERIFY(qAbs(HudScale::forScreen(QSize(1366, 768)).factor() - 768.0 / 1080) < 1e-9);
        QCOMPARE(HudScale::forScreen(QSize(2560, 1440)).factor(), 2560.0 / 1920);
        QCOMPARE(HudScale::forScreen(QSize(1920, 1080)).factor(), 1.0);
        // A default QSize is invalid, and the scale then falls back to 1.
        QCOMPARE(HudScale::forScreen(QSize()).factor(), 1.0);
        // A wide screen: the height decides.
        QCOMPARE(HudScale::forScreen(QSize(2560, 1080)).factor(), 1.0);

        const HudScale half(0.5);
        // Half of 835 is 417.5, which rounds up.
        QCOMPARE(half.px(835), 418);
        QCOMPARE(half.px(1), 1);        // never thinner than a pixel
        QCOMPARE(half.px(0), 0);
        QCOMPARE(half.sheet("font:bold 16px \"Arial\";padding-right:20px;border:0px;url(a1px.png)"),
                 QString("font:bold 8px \"Arial\";padding-right:10px;border:0px;url(a1px.png)"));
        QCOMPARE(HudScale().sheet("font:bold 16px"), QString("font:bold 16px"));
    }

    void nothingLiesOffTheScreen()
    {
        StationFixture f;
        Karvona& w = f.station();
        QCOMPARE(w.size(), QSize(1366, 768));
        const HudScale scale = HudScale::forScreen(QSize(1366, 768));
        // Expected rectangles are given in 1920x1080 coordinates and scaled like the widgets.
        QCOMPARE(geometryIn(Access::minimapFrame(w), &w), scale.rect(1552, 874, 358, 176));
        QCOMPARE(geometryIn(w.findChild<QWidget*>("messagePanel"), &w), scale.rect(1620, 550, 300, 228));
        QCOMPARE(geometryIn(Access::countdownLabel(w), &w), scale.rect(890, 480, 200, 300));
        QCOMPARE(geometryIn(w.findChild<QWidget*>("leftPanel"), &w).width(), scale.px(350));

        // Shown explicitly, because the loop below skips hidden widgets.
        Access::minimapFrame(w)->show();
        Access::heatBar(w)->show();
        const QRect screen(QPoint(0, 0), w.size());
        for (QWidget* widget : w.findChildren<QWidget*>()) {
            // isVisibleTo holds even if the window itself is not shown. Children that are windows
            // of their own are skipped, since they are not laid out inside this one.
            if (!widget->isVisibleTo(&w) || widget->window() != &w)
                continue;
            QVERIFY2(screen.contains(geometryIn(widget, &w)),
                     qPrintable(widget->objectName() + " " + widget->metaObject()->className()));
        }
        // The minimap's scene fits its frame at the same scale.
        auto* view = w.findChild<QGraphicsView*>("minimap_View");
        // m11 is the horizontal scale of the view's transform.
        QCOMPARE(view->transform().m11(), scale.factor());
    }
};

KARVONA_SCREEN_TEST_MAIN(TestHudScaling)
#include "tst_scaling.moc"
