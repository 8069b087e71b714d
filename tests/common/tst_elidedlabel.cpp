// The label for texts from outside: whole when it fits, shortened with "…"
// and whole on hover when not, never markup; wrapped, as many lines as fit.
#include "elidedlabel.h"

#include <QHelpEvent>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QtTest>

namespace {

// What the label gives on hover, as plain text; empty when it shows nothing.
QString hoverText(ElidedLabel& label)
{
    const QPoint centre = label.rect().center();
    QHelpEvent hover(QEvent::ToolTip, centre, label.mapToGlobal(centre));
    QCoreApplication::sendEvent(&label, &hover);
    const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return QTextDocumentFragment::fromHtml(tip).toPlainText();
}

} // namespace

class TestElidedLabel : public QObject {
    Q_OBJECT

private slots:
    void shortenedWithTheWholeTextOnHover_data()
    {
        QTest::addColumn<bool>("wrapped");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("elided");
        QTest::addColumn<int>("lines");
        const QString longName = "Northern Lights Robotics Club of the Institute of Technology";
        QTest::newRow("fits") << false << 20 << "Lions" << false << 1;
        QTest::newRow("one line, too long") << false << 20 << longName << true << 1;
        QTest::newRow("markup stays text") << false << 20 << "<b>Red</b> Lions of the North Technical School"
                                           << true << 1;
        QTest::newRow("wrapped, fits") << true << 60 << "Red Lions" << false << 1;
        QTest::newRow("wrapped into the lines there are") << true << 3 * 16 << longName << true << 3;
        QTest::newRow("wrapped Chinese") << true << 2 * 16 << "南方理工大学机器人创新实践基地战队南方理工大学" << true << 2;
    }
    void shortenedWithTheWholeTextOnHover()
    {
        QFETCH(bool, wrapped);
        QFETCH(int, height);
        QFETCH(QString, text);
        QFETCH(bool, elided);
        QFETCH(int, lines);
        QWidget window;
        ElidedLabel label(&window);
        label.setWordWrap(wrapped);
        label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label.setGeometry(0, 0, 120, height);
        label.setText(text);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(label.isElided(), elided);
        const QStringList shown = label.shownText().split('\n');
        QCOMPARE(shown.size(), lines);
        const QFontMetrics metrics(label.font());
        for (const QString& line : shown)
            QVERIFY2(metrics.horizontalAdvance(line) <= label.width(), qPrintable(line));
        QCOMPARE(shown.last().endsWith(QStringLiteral("…")), elided);
        QCOMPARE(hoverText(label), elided ? text : QString());

        // What is drawn is the shown text: the grab holds ink, and nothing of
        // it lies to the right of the longest shown line.
        const QImage picture = label.grab().toImage();
        int rightmostInk = -1;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qGray(picture.pixel(x, y)) < 128)
                    rightmostInk = std::max(rightmostInk, x);
        int widest = 0;
        for (const QString& line : shown)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        QVERIFY(rightmostInk >= 0);
        QVERIFY(rightmostInk <= widest);
    }
};

QTEST_MAIN(TestElidedLabel)
#include "tst_elidedlabel.moc"
