// The HUD's images fit its layout: with every text, bar and panel of the
// HUD showing (the longest texts a match gives), the frame is even beneath
// each of them, so that no line, bracket or edge of it crosses one; a full
// bar is full to its ends. Built once per screen size (CMakeLists.txt).
#include "stationfixture.h"

#include <QGraphicsView>
#include <QtTest>

namespace {

// Where a widget draws, in the window: a label's text box, else all of it.
QRect drawnRect(QWidget* widget, QWidget* window)
{
    const QRect rect = geometryIn(widget, window);
    auto* label = qobject_cast<QLabel*>(widget);
    if (!label || label->text().isEmpty())
        return rect;
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect text = label->fontMetrics().boundingRect(label->contentsRect(), flags, label->text());
    return text.translated(rect.topLeft()) & rect;
}

// True when every pixel of the rectangle is within a few steps of the others
// in each channel.
bool isEven(const QImage& image, const QRect& rect, QString* detail)
{
    int low[4] = {255, 255, 255, 255};
    int high[4] = {0, 0, 0, 0};
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int channels[4] = {qAlpha(pixel), qRed(pixel), qGreen(pixel), qBlue(pixel)};
            for (int c = 0; c < 4; ++c) {
                low[c] = qMin(low[c], channels[c]);
                high[c] = qMax(high[c], channels[c]);
            }
        }
    }
    for (int c = 0; c < 4; ++c) {
        if (high[c] - low[c] > 8) {
            *detail = QString("channel %1 from %2 to %3").arg("ARGB"[c]).arg(low[c]).arg(high[c]);
            return false;
        }
    }
    return true;
}

} // namespace

class TestHudFrame : public QObject {
    Q_OBJECT

private slots:
    void init() { clearStationSettings(); }

    void theFrameCrossesNoTextBarOrPanel_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::newRow("red") << "bg_red.png";
        QTest::newRow("blue") << "bg_blue.png";
    }
    void theFrameCrossesNoTextBarOrPanel()
    {
        QFETCH(QString, frame);
        StationFixture f;
        Karvona& w = f.station();
        const auto label = [&w](const char* name) { return w.findChild<QLabel*>(name); };
        Access::backgroundLabel(w)->setPictureStyle("border-image:url(:/Resources/" + frame
                                                    + ");background-color:transparent;");
        // The widest texts of a match: the console's robot names, a gun's
        // hit points, the longest warning, team names at full width.
        const QList<QPair<const char*, QString>> texts{
            {"ownNameLabel", "RED 5"}, {"ownTypeLabel", "Infantry"}, {"hpValueLabel", "1500"},
            {"hpMaxLabel", "/1500"}, {"ownNumberLabel", "5"}, {"clockLabel", "04:59"},
            {"warningLabel", "Warning:Base is under attack, please rescue immediately"},
            {"blueDrawLabel", "B12"}, {"blueNameLabel", "Blue Sharks"}, {"redNameLabel", "Red Falcons"},
            {"redDrawLabel", "A12"}, {"weakpointLabel", "Weakpoint 13 has been damaged!"},
            {"debugLabel", "Controller connected: ttyUSB0"}, {"heatLabel", "Warning:Weapon Overload!!!"}};
        for (const auto& [name, text] : texts)
            label(name)->setText(text);
        Access::hpBar(w)->setRange(0, 1500);
        Access::hpBar(w)->setValue(1500);
        Access::redBaseBar(w)->setValue(2000);
        Access::blueBaseBar(w)->setValue(2000);
        Access::heatBar(w)->show();
        Access::minimapFrame(w)->show();
        for (int slot = 0; slot < TEAMMATE_SLOT_COUNT; ++slot) {
            TeammateSlot& mate = Access::teammate(w, slot);
            mate.nameLabel->setText(QString("RED %1").arg(slot + 1));
            mate.hpBar->setValue(1000);
            mate.row->show();
        }
        w.findChild<QTextEdit*>("messagePanel")->append("Info:Connect to server success!");
        Access::healFloat(w, 1500);   // where a heal's number starts to climb
        // Laid out and polished as the screen shows it.
        QTest::qWait(50);
        const QImage background = label("backgroundLabel")->grab().toImage().convertToFormat(QImage::Format_ARGB32);

        QWidget* minimap = Access::minimapFrame(w);
        const QList<QWidget*> layers{label("backgroundLabel"), Access::overlayLabel(w), Access::attackOverlay(w)};
        const QRect screen = w.rect();
        int checked = 0;
        QStringList crossed;
        for (QWidget* widget : w.findChildren<QWidget*>()) {
            const bool draws = qobject_cast<QLabel*>(widget) || qobject_cast<QProgressBar*>(widget)
                               || qobject_cast<QTextEdit*>(widget) || widget == minimap;
            if (!draws || layers.contains(widget) || !widget->isVisibleTo(&w)
                || (widget != minimap && minimap->isAncestorOf(widget)))
                continue;
            auto* asLabel = qobject_cast<QLabel*>(widget);
            if (asLabel && widget != minimap && asLabel->text().isEmpty() && asLabel->pixmap().isNull())
                continue;
            const QRect rect = drawnRect(widget, &w) & screen;
            QString detail;
            if (!isEven(background, rect, &detail))
                crossed << QString("%1 %2 at %3,%4 %5x%6: %7")
                               .arg(widget->metaObject()->className(), widget->objectName())
                               .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).arg(detail);
            ++checked;
        }
        QVERIFY2(crossed.isEmpty(), qPrintable("\n" + crossed.join('\n')));
        QVERIFY(checked > 25);
    }

    // A full bar shows its chunk from end to end at every scale (the chunk
    // images are drawn at their own size, which is the bar's at 1920x1080).
    void fullBarsAreFullToTheirEnds()
    {
        StationFixture f;
        Karvona& w = f.station();
        QProgressBar* hp = Access::hpBar(w);
        hp->setRange(0, 1000);
        hp->setValue(1000);
        Access::redBaseBar(w)->setValue(2000);
        Access::blueBaseBar(w)->setValue(2000);
        Access::heatBar(w)->setValue(100);
        TeammateSlot& mate = Access::teammate(w, 0);
        mate.hpBar->setValue(1000);
        for (QProgressBar* bar : {hp, Access::redBaseBar(w), Access::blueBaseBar(w), Access::heatBar(w), mate.hpBar}) {
            const QImage drawn = bar->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            const int y = drawn.height() / 2;
            for (const int x : {2, drawn.width() / 2, drawn.width() - 3})
                QVERIFY2(qAlpha(drawn.pixel(x, y)) > 0, qPrintable(QString("%1 empty at x %2 of %3")
                                                                       .arg(bar->objectName()).arg(x).arg(drawn.width())));
        }
    }
};

KARVONA_SCREEN_TEST_MAIN(TestHudFrame)
#include "tst_hudframe.moc"
