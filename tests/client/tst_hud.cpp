// What the HUD does with the console's messages: hits and heals of the own
// robot, the dead image, the base under attack, weak points, the weapon heat,
// the teammates and the minimap, the hot keys and the log.
#include "injectedinput.h"
#include "stationfixture.h"
#include "testconsole.h"

#include <QDate>
#include <QFile>
#include <QPushButton>
#include <QPaintEvent>
#include <QtTest>

namespace {

// The longest a test waits for something; the QTRY macros go on as soon as it holds.
constexpr int kWaitMs = 5000;

// A complete message with its header, ready for the station's parser, so that no socket is needed
// to deliver it.
QByteArray message(quint8 type, const QByteArray& payload)
{
    return TestStation::message(0, TestConsole::Server, type, payload);
}

// Robot id 3 of the red team, a shooter (1000 hit points) unless told.
ConsoleRobot own(int hp, int hitPosition = 0, quint8 type = 1)
{
    ConsoleRobot robot;
    // Id 3 with type 1 gives 0x31.
    robot.address = quint8(3 << 4 | type);
    robot.hp = hp;
    robot.hitPosition = hitPosition;
    robot.x = 100;
    robot.y = 60;
    return robot;
}

// A robot of free choice, for teammates and others; the hit position stays 0. The id takes the
// upper four bits of the address, so it must stay below 16.
ConsoleRobot robot(int id, int hp, quint8 type = 1, qint32 x = 20, qint32 y = 30)
{
    ConsoleRobot r;
    r.address = quint8(id << 4 | type);
    r.hp = hp;
    r.x = x;
    r.y = y;
    return r;
}

// Hands the status straight to the parser, so the tests can check its effect on the next line
// without waiting.
void report(StationFixture& f, const ConsoleRobot& r)
{
    Access::parse(f.station(), message(TestStation::TypeRobotStatus, TestConsole::robotStatus(r)));
}

void matchStatus(StationFixture& f, quint32 timeLeft)
{
    // Only the time matters here; the other fields keep the defaults of ConsoleMatch.
    ConsoleMatch match;
    match.timeLeft = timeLeft;
    Access::parse(f.station(), message(TestStation::TypeGameStatus, TestConsole::matchStatus(match)));
}

// Reads today's log from beside the test program. The file is opened without text translation, so
// each line keeps its trailing carriage return, which the hit test checks. Empty lines are
// dropped.
QStringList logLines()
{
    QFile log(QCoreApplication::applicationDirPath() + "/Logs/" + QDate::currentDate().toString("yyyy-MM-dd")
              + "_client.log");
    log.open(QIODevice::ReadOnly);
    QStringList lines;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    }
    return lines;
}

// The pixels of an image that are not fully transparent.
QRegion drawnPixels(const QImage& image)
{
    QRegion drawn;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            // Gathers a run of visible pixels into one rectangle a single row high. With columns 4
            // to 6 drawn, the inner loop stops at 7 and the rectangle is 3 wide. The pixel that
            // ended the run is transparent, so the outer loop may step over it.
            const int start = x;
            while (x < argb.width() && qAlpha(argb.pixel(x, y)) > 0)
                ++x;
            if (x > start)
                drawn += QRect(start, y, x - start, 1);
        }
    }
    return drawn;
}

qint64 pixelCount(const QRegion& region)
{
    // The rectangles of a QRegion never overlap, so their areas add up to the pixel count.
    qint64 pixels = 0;
    for (const QRect& rect : region)
        pixels += qint64(rect.width()) * rect.height();
    return pixels;
}

// A repaint that takes in every pixel of what changed and is no larger
// than the box around it.
bool coversOnly(const QRegion& repainted, const QRegion& changed)
{
    // The first half finds changed pixels that were missed; the second compares areas only. When
    // nothing changed, the bounding box is empty and nothing may have been repainted.
    return (changed - repainted).isEmpty() && pixelCount(repainted) <= pixelCount(changed.boundingRect());
}

// The region a widget has repainted, in its window's coordinates (for the
// window's background, which lies beneath everything: all it repaints).
class RepaintWatch : public QObject {
public:
    // The watch sees paint events only from here on. The region grows until a test clears it.
    explicit RepaintWatch(QWidget* widget) : widget(widget) { widget->installEventFilter(this); }
    QRegion region;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A paint event gives its region in the widget's own coordinates, so it is shifted before
        // it joins the rest. The event is passed on afterwards, so the widget still paints.
        if (watched == widget && event->type() == QEvent::Paint)
            region |= static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(widget->window(), QPoint()));
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* widget;
};

QString overlayPicture(Karvona& w)
{
    // Cuts the picture's name out of the style sheet, from "attack_pos_" up to the extension:
    // ":/Resources/attack_pos_3.png" gives "attack_pos_3".
    const QString sheet = Access::attackOverlay(w)->pictureStyle();
    const int start = sheet.indexOf("attack_pos_");
    return sheet.mid(start, sheet.indexOf(".png") - start);
}

} // namespace

// Drives a station from StationFixture mostly by handing it messages directly and by ending its
// timers through Access::expire(), which the tests read as false when the timer is not running. A
// slot named with _data supplies the rows for the slot of the same name. suicideHotKey() is the
// one test that opens a TestConsole and goes over TCP.
class TestStationHud : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so settings saved by one
    // case do not reach the next.
    void init() { clearStationSettings(); }

    void hitTextAndDirectionImage_data()
    {
        // The position is padded to two places in the text. Positions 14 and 15 keep their own
        // number in the text but share the picture of 13. The 50 is the fall from 1000 to 950.
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("picture");
        QTest::newRow("3") << 3 << "[  3 ]Attacked,blood:50" << "attack_pos_3";
        QTest::newRow("12") << 12 << "[ 12 ]Attacked,blood:50" << "attack_pos_12";
        QTest::newRow("13") << 13 << "[ 13 ]Attacked,blood:50" << "attack_pos_13";
        QTest::newRow("14 shares 13") << 14 << "[ 14 ]Attacked,blood:50" << "attack_pos_13";
        QTest::newRow("15 shares 13") << 15 << "[ 15 ]Attacked,blood:50" << "attack_pos_13";
    }
    void hitTextAndDirectionImage()
    {
        QFETCH(int, position);
        QFETCH(QString, line);
        QFETCH(QString, picture);
        StationFixture f;
        // Sets the hit points the next status is compared with. Without it the 950 would count as
        // a heal from 0 and not as a hit.
        report(f, own(1000));
        report(f, own(950, position));
        QCOMPARE(f.lines().last(), "Info:" + line);
        QCOMPARE(overlayPicture(f.station()), picture);
        QVERIFY(Access::attackOverlay(f.station())->isVisible());
        QCOMPARE(Access::attackAnimation(f.station())->state(), QAbstractAnimation::Running);
        // The log has the same text as the message list, but with the time before it and without
        // the "Info:".
        QVERIFY(logLines().last().endsWith("] " + line + "\r"));
        QVERIFY(QRegularExpression("^\\[\\d\\d:\\d\\d:\\d\\d\\] ").match(logLines().last()).hasMatch());
        QCOMPARE(f.text("hpValueLabel"), QString("950"));
        QCOMPARE(Access::hpBar(f.station())->value(), 950);
    }

    void aSecondHitWithinTheFadeKeepsTheFadeGoing()
    {
        StationFixture f;
        report(f, own(1000));
        report(f, own(900, 2));
        QPropertyAnimation* fade = Access::attackAnimation(f.station());
        QTest::qWait(150);
        // Noted so that a restart can be told from a fade that goes on: a restarted fade would
        // fall back to 0 and fail the comparison after the second hit.
        const int reached = fade->currentTime();
        QVERIFY(reached > 0);
        report(f, own(800, 7));
        QCOMPARE(overlayPicture(f.station()), QString("attack_pos_7"));
        QCOMPARE(fade->state(), QAbstractAnimation::Running);
        QVERIFY(fade->currentTime() >= reached);
        // The fade ends at 0 and the overlay stays shown until the next hit restarts it.
        QTRY_COMPARE_WITH_TIMEOUT(fade->state(), QAbstractAnimation::Stopped, kWaitMs);
        QCOMPARE(Access::attackOverlay(f.station())->property("opacity").toDouble(), 0.0);
        QVERIFY(Access::attackOverlay(f.station())->isVisible());
        // The fade has stopped by now, so this hit has to start it again, unlike the one in
        // mid-fade.
        report(f, own(700, 1));
        QCOMPARE(fade->state(), QAbstractAnimation::Running);
    }

    // What the window draws of a hit picture follows the fade: full at the
    // hit, then in-quad to nothing at 1000 ms (the fade held at set times).
    // Each step repaints the picture, within its box; a new picture
    // mid-fade, the old and the new one.
    void theHitPictureFadesAndRepaintsOnlyItsBox()
    {
        StationFixture f;
        Karvona& w = f.station();
        QLabel* overlay = Access::attackOverlay(w);
        // Installed before the hits. The background is repainted wherever something above it
        // changes, so its paint events show what the window had to redraw.
        RepaintWatch repaints(w.findChild<QWidget*>("backgroundLabel"));
        report(f, own(1000));
        report(f, own(900, 4));
        QTest::qWait(30);   // laid out as shown
        const QRect area = geometryIn(overlay, &w);
        QPropertyAnimation* fade = Access::attackAnimation(w);
        // Stops the clock from moving the fade, so that only setCurrentTime() does.
        fade->pause();
        // What the picture does not leave transparent, in the window.
        const auto picture = [&] {
            const qreal opacity = overlay->property("opacity").toReal();
            // At full opacity for the grab, so that the outline does not depend on how far the
            // fade has come. The old value is put back afterwards, or the fade would look
            // restarted.
            overlay->setProperty("opacity", 1.0);
            const QRegion drawn = drawnPixels(overlay->grab().toImage()).translated(area.topLeft());
            overlay->setProperty("opacity", opacity);
            return drawn;
        };
        const QRegion first = picture();
        // A nearly empty picture would make the region checks below say very little.
        QVERIFY(pixelCount(first) > 1000);
        // The fade held at a time: what the window repaints for it, and
        // then what it draws (a grab paints the whole area).
        QRegion repainted;
        const auto drawnAt = [&](int ms) {
            // Lets repaints that are still due run out before the region is cleared, so that only
            // those caused by the new time are counted.
            QTest::qWait(30);
            repaints.region = QRegion();
            fade->setCurrentTime(ms);
            QTest::qWait(30);
            // Copied before the grab, whose own painting would otherwise be taken for the fade's.
            repainted = repaints.region & area;
            return w.grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        // Time 0 gives the full strength that the later pictures are measured against. Its repaint
        // is not checked.
        const QList<int> times{0, 250, 500, 750, 900};
        QList<QImage> drawn;
        for (int ms : times) {
            drawn << drawnAt(ms);
            if (ms > 0)
                QVERIFY2(coversOnly(repainted, first), qPrintable(QString("at %1 ms").arg(ms)));
        }
        // At its end the fade stops by itself and the opacity is 0, so this image shows only what
        // lies under the picture. strength() subtracts it, so it has to be taken first.
        const QImage beneath = drawnAt(1000);
        QCOMPARE(fade->state(), QAbstractAnimation::Stopped);
        QVERIFY(coversOnly(repainted, first));

        // How much the picture adds to what the window draws beneath it, at
        // the pixel where it adds most.
        const auto strength = [&](const QImage& image) {
            int added = 0;
            // Every second row and column is enough to find the strongest pixel and saves three
            // quarters of the reads.
            for (int y = 0; y < image.height(); y += 2) {
                for (int x = 0; x < image.width(); x += 2)
                    added = qMax(added, qAlpha(image.pixel(x, y)) - qAlpha(beneath.pixel(x, y)));
            }
            return added;
        };
        const int full = strength(drawn.first());
        // Alpha comes in whole steps. With more than 150 of them, one step is less than 0.007 of
        // the full strength, well inside the tolerance of 0.05.
        QVERIFY(full > 150);
        for (int i = 1; i < times.size(); ++i) {
            // In-quad means the loss grows with the square of the time: 0.9375 is left at 250 ms,
            // 0.75 at 500 ms and 0.19 at 900 ms.
            const double expected = 1.0 - (times[i] / 1000.0) * (times[i] / 1000.0);
            const double shown = double(strength(drawn[i])) / full;
            QVERIFY2(qAbs(shown - expected) < 0.05,
                     qPrintable(QString("at %1 ms: drawn %2, fade %3").arg(times[i]).arg(shown).arg(expected)));
        }

        // Two hits within the fade: the second picture replaces the first.
        report(f, own(800, 4));
        // The fade had ended, so the hit started it anew; it is held at 300 ms to have the first
        // picture half-way when the second arrives.
        fade->pause();
        fade->setCurrentTime(300);
        QTest::qWait(30);
        repaints.region = QRegion();
        report(f, own(700, 10));
        // The second hit sets the fade going again, so it is held once more before the picture is
        // measured.
        fade->pause();
        QTest::qWait(30);
        // The old picture has to be wiped and the new one drawn, so both outlines must be covered.
        // The first outline still fits, as this hit came from position 4 too.
        QVERIFY(coversOnly(repaints.region & area, first | picture()));
        QVERIFY(overlay->isVisible());
    }

    // The picture labels draw what their style sheet draws, to the last
    // pixel and at sizes that are not a multiple of their tiles.
    void aPictureLabelDrawsAsItsStyleSheet_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QSize>("size");
        QTest::newRow("frame") << "border-image:url(:/Resources/bg_red.png);background-color:transparent;"
                               << QSize(1366, 768);
        QTest::newRow("hit picture") << "border-image:url(:/Resources/attack_pos_3.png);background-color:transparent;"
                                     << QSize(1221, 837);
    }
    void aPictureLabelDrawsAsItsStyleSheet()
    {
        QFETCH(QString, sheet);
        QFETCH(QSize, size);
        PictureLabel picture;
        picture.setPictureStyle(sheet);
        picture.resize(size);
        QLabel plain;
        plain.setStyleSheet(sheet);
        plain.resize(size);
        // As the translucent window draws them: over nothing.
        const auto drawn = [](QWidget& widget) {
            QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // Rendering without the window background flag leaves untouched pixels transparent, so
            // the comparison takes in the alpha as well as the colours.
            widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        QCOMPARE(drawn(picture), drawn(plain));
    }

    // A heal float's number, drawn once and copied, looks as a label draws it.
    void aHealFloatDrawsItsNumberAsALabelDoes()
    {
        StationFixture f;
        Access::healFloat(f.station(), 835);
        QWidget* container = Access::floats(f.station()).last();
        auto* number = container->findChild<QLabel*>();
        // A child of the same container, so it inherits the same style sheet and font as the
        // number it is compared with.
        QLabel plain(number->text(), container);
        plain.setGeometry(number->geometry());
        // A child added to a parent that is already shown stays hidden until it is shown itself.
        plain.show();
        const auto drawn = [](QWidget& widget) {
            QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        const QImage shown = drawn(*number);
        QCOMPARE(shown, drawn(plain));
        // Two empty images would be equal too. Digits break up into many rectangles, which a blank
        // or a plain box would not.
        QVERIFY(drawnPixels(shown).rectCount() > 10);   // the digits are there
    }

    void hitsAndHealsUnderTheOverlayOnlyMoveTheRememberedHitPoints()
    {
        StationFixture f;
        report(f, own(1000));
        const int lines = int(f.lines().size());
        // The warning brings up the overlay. While it is there, the fall to 600 and the rise to
        // 700 may leave no line, picture or float.
        Access::parse(f.station(), message(TestStation::TypeWarning, QByteArray(1, '\1')));
        report(f, own(600, 4));
        report(f, own(700));
        QCOMPARE(f.lines().size(), lines + 1);  // the warning's line only
        QVERIFY(Access::attackOverlay(f.station())->pictureStyle().isEmpty());   // no hit shown
        QVERIFY(Access::floats(f.station()).size() <= 1);  // the first heal's float
        // The next hit counts from 700.
        QVERIFY(Access::expire(f.station(), Access::overlayTimer));
        QVERIFY(!Access::overlayLabel(f.station())->isVisible());
        // From 700 this is a loss of 50. Had the station still remembered 1000, the line would say
        // 350; had it stopped at 600, this would be a heal.
        report(f, own(650, 1));
        QCOMPARE(f.lines().last(), QString("Info:[  1 ]Attacked,blood:50"));
    }

    void healFloatsClimbAndLeaveOldestFirst()
    {
        StationFixture f;
        Karvona& w = f.station();
        report(f, own(500));                       // a heal from 0 after the connect
        QCOMPARE(f.lines().last(), QString("Info:Supply blood:500 "));
        QList<QWidget*>& floats = Access::floats(w);
        QCOMPARE(floats.size(), 1);
        // A QPointer turns null when its widget is deleted, so the later checks show that the
        // float is gone and not merely hidden.
        QPointer<QWidget> first = floats.first();
        QCOMPARE(first->geometry(), QRect(10, 835, 300, 70));
        QCOMPARE(first->findChild<QLabel*>()->text(), QString("+500"));

        // Each tick lifts a float by 5, so five ticks bring it from 835 to 810. The next float
        // starts at 835 again, 25 below the first.
        for (int tick = 0; tick < 5; ++tick)
            QVERIFY(Access::expire(w, Access::floatTimer));
        QCOMPARE(first->y(), 810);
        report(f, own(600));
        QPointer<QWidget> second = floats.last();
        QCOMPARE(second->y(), 835);

        // The oldest rises to 750 and goes; the others rise with it.
        for (int tick = 0; tick < 12; ++tick)
            QVERIFY(Access::expire(w, Access::floatTimer));
        QCOMPARE(first->y(), 750);
        QCOMPARE(second->y(), 775);
        // With the oldest at 750, a tick only removes it and moves nothing, which is why the
        // second float is still at 775.
        QVERIFY(Access::expire(w, Access::floatTimer));
        QVERIFY(first.isNull());
        QCOMPARE(second->y(), 775);
        for (int tick = 0; tick < 5; ++tick)
            QVERIFY(Access::expire(w, Access::floatTimer));
        QCOMPARE(second->y(), 750);
        QVERIFY(Access::expire(w, Access::floatTimer));
        QVERIFY(second.isNull());
        // The tick that removes the last float leaves the timer running. The next one finds the
        // list empty and stops it, so a further expiry is refused.
        QVERIFY(Access::expire(w, Access::floatTimer));   // empty: the timer stops
        QVERIFY(!Access::expire(w, Access::floatTimer));

        // One float at 751 moves to 746, then goes, then the timer stops.
        report(f, own(700));
        // Steps of 5 from 835 never meet 751, so the float passes 750 without touching it. It has
        // to leave at 746 all the same, so the limit cannot be a test for exactly 750.
        floats.first()->move(10, 751);
        QVERIFY(Access::expire(w, Access::floatTimer));
        QCOMPARE(floats.first()->y(), 746);
        QVERIFY(Access::expire(w, Access::floatTimer));
        QVERIFY(floats.isEmpty());
        QVERIFY(Access::expire(w, Access::floatTimer));
        QVERIFY(!Access::expire(w, Access::floatTimer));
    }

    void atMostSixFloats()
    {
        StationFixture f;
        // Seven heals of 100 each, the first of them from 0. One more than the limit, so the count
        // of floats and the count of lines have to differ.
        for (int hp = 100; hp <= 700; hp += 100)
            report(f, own(hp));
        QCOMPARE(Access::floats(f.station()).size(), 6);
        QCOMPARE(f.lines().size(), 7);   // every heal is still written
    }

    void deadImage_data()
    {
        // One time from each phase. The same death is reported in both, and only in the fight may
        // it bring up the picture.
        QTest::addColumn<quint32>("timeLeft");
        QTest::addColumn<bool>("deadImage");
        QTest::newRow("during the preparation") << 486u << false;
        QTest::newRow("during the fight") << 200u << true;
    }
    void deadImage()
    {
        QFETCH(quint32, timeLeft);
        QFETCH(bool, deadImage);
        StationFixture f;
        QLabel* centre = Access::centerLabel(f.station());
        report(f, own(1000));
        matchStatus(f, timeLeft);
        report(f, own(0, 5));
        // The centre label shows either the picture or text, so in the fight the text must be
        // gone, while in the preparation it has to stay.
        QCOMPARE(!centre->pixmap().isNull(), deadImage);
        QCOMPARE(centre->text().isEmpty(), deadImage);
        // A revival below full keeps it; full hit points remove it.
        report(f, own(400));
        QCOMPARE(!centre->pixmap().isNull(), deadImage);
        report(f, own(1000));
        QVERIFY(centre->pixmap().isNull());
        // Taking the picture away does not bring text back: in the fight row the label stays
        // empty.
        QCOMPARE(centre->text().isEmpty(), deadImage);
    }

    void noDeadImageOverTheCountdownDigit()
    {
        StationFixture f;
        report(f, own(1000));
        // The digit is set by hand, so no real countdown has to be waited for. While it stands
        // there, a death must leave the centre label alone.
        Access::countdownLabel(f.station())->setText("2");
        report(f, own(0));
        QVERIFY(Access::centerLabel(f.station())->pixmap().isNull());
    }

    void ownBaseUnderAttack()
    {
        StationFixture f;   // red
        ConsoleRobot redBase;
        // Id 1 with type 10; the blue base below is id 2 with the same type.
        redBase.address = 0x1A;
        redBase.hp = 2000;
        report(f, redBase);
        QVERIFY(f.text("warningLabel").isEmpty());   // the first status after a connect
        QCOMPARE(Access::redBaseBar(f.station())->value(), 2000);
        // A warning needs a fall from an earlier status, here from 2000 to 1900.
        redBase.hp = 1900;
        report(f, redBase);
        QVERIFY(f.text("warningLabel").contains("Base is under attack, please rescue immediately"));
        // Clears the text first, so that an old warning cannot be mistaken for one raised by the
        // rising hit points.
        QVERIFY(Access::expire(f.station(), Access::warningTimer));
        QVERIFY(f.text("warningLabel").isEmpty());
        redBase.hp = 1950;   // rising: no warning
        report(f, redBase);
        QVERIFY(f.text("warningLabel").isEmpty());
        // The other team's base only moves its bar.
        ConsoleRobot blueBase;
        blueBase.address = 0x2A;
        blueBase.hp = 1500;
        report(f, blueBase);
        // A fall like the one that warned for the red base, so that only the team makes the
        // difference.
        blueBase.hp = 1000;
        report(f, blueBase);
        QCOMPARE(Access::blueBaseBar(f.station())->value(), 1000);
        QVERIFY(f.text("warningLabel").isEmpty());
    }

    void weakPoints_data()
    {
        // Weak point n is bit n + 6 of the flags: 1 << 6 is weak point 0 and 1 << 19 is 13. The
        // 0x3F of the first row fills only the six bits below them. When several are set the
        // lowest is named. The last weak point depends on the type: 13 counts for type 3 but not
        // for type 1, and 14 not even for type 3.
        QTest::addColumn<quint8>("type");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << quint8(1) << 0x3Fu << "";
        QTest::newRow("weak point 0") << quint8(1) << (1u << 6) << "Weakpoint 0 has been damaged!";
        QTest::newRow("the lowest of 4 and 9") << quint8(2) << ((1u << 10) | (1u << 15)) << "Weakpoint 4 has been damaged!";
        QTest::newRow("13 on a shooter") << quint8(1) << (1u << 19) << "";
        QTest::newRow("13 on infantry") << quint8(3) << (1u << 19) << "Weakpoint 13 has been damaged!";
        QTest::newRow("14 on infantry") << quint8(3) << (1u << 20) << "";
    }
    void weakPoints()
    {
        QFETCH(quint8, type);
        QFETCH(quint32, flags);
        QFETCH(QString, text);
        StationFixture f;
        ConsoleRobot r = own(500, 0, type);
        r.weakpoints = flags;
        report(f, r);
        QCOMPARE(f.text("weakpointLabel"), text);
    }

    void weaponHeat()
    {
        StationFixture f;
        Karvona& w = f.station();
        QProgressBar* bar = Access::heatBar(w);
        // The bar shows the heat above 30, so 35 gives 5 and 130 gives 100, its full length. It
        // has to appear with the first value above 30.
        for (int heat = 35; heat <= 130; heat += 5) {
            Access::weaponOverload(w, heat, false);
            QCOMPARE(bar->value(), heat - 30);
            QVERIFY(bar->isVisible());
        }
        QVERIFY(f.text("heatLabel").isEmpty());
        // QProgressBar ignores a value outside its range, so the bar keeps the 100 from the heat
        // of 130. The text follows the last argument, not the bar.
        Access::weaponOverload(w, 180, true);
        QCOMPARE(bar->value(), 100);   // 150 is beyond the bar: it stays
        QCOMPARE(f.text("heatLabel"), QString("Warning:Weapon Overload!!!"));
        Access::weaponOverload(w, 100, true);
        QCOMPARE(bar->value(), 70);
        // Above 30 no hiding may be pending.
        QVERIFY(!Access::expire(w, Access::heatTimer));
        // Back at 30: hidden 100 ms later, text and all.
        Access::weaponOverload(w, 30, true);
        QCOMPARE(bar->value(), 0);
        // The bar is emptied at once, but only the timer hides it.
        QVERIFY(bar->isVisible());
        QVERIFY(Access::expire(w, Access::heatTimer));
        QVERIFY(!bar->isVisible());
        QVERIFY(f.text("heatLabel").isEmpty());
        // The same heat twice changes nothing.
        bar->show();
        Access::weaponOverload(w, 30, false);
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->value(), 0);
    }

    void teammatesTakeSlotsAgeOutAndComeBack()
    {
        StationFixture f;   // red 3
        // Id 3 is left out because it is the station's own. Hit points and position are worked out
        // from the id, so each slot's values tell which robot it holds: id 4 has 400 at (40, 20).
        for (int id : {1, 2, 4, 5})
            report(f, robot(id, 100 * id, 1, 10 * id, 5 * id));
        for (int slot = 0; slot < 4; ++slot) {
            const TeammateSlot& mate = Access::teammate(f.station(), slot);
            // Slots 0 and 1 hold robots 1 and 2; slots 2 and 3 hold 4 and 5, as the own number is
            // skipped.
            const int id = slot < 2 ? slot + 1 : slot + 2;
            QCOMPARE(int(mate.ucRobotId), id);
            QCOMPARE(mate.hpBar->value(), 100 * id);
            QVERIFY(mate.row->isVisibleTo(&f.station()));
            QCOMPARE(mate.marker->number(), id);
            QCOMPARE(mate.marker->pos(), QPointF(10 * id, 5 * id));
            QVERIFY(mate.marker->isVisible());
        }
        // Names follow the names text, field id + 3.
        QStringList names{"", "Lions", "", "Sharks"};
        for (int n = 1; n <= 10; ++n)
            names << QString("robot %1").arg(n);
        Access::parse(f.station(), message(TestStation::TypeNames, TestConsole::names(names)));
        QCOMPARE(Access::teammate(f.station(), 2).nameLabel->text(), QString("robot 4"));

        // The other team, an id without a team and the own robot take no slot.
        report(f, robot(7, 500));
        report(f, robot(11, 500));
        report(f, robot(0, 500));
        for (int slot = 0; slot < 4; ++slot)
            QVERIFY(Access::teammate(f.station(), slot).ucRobotId <= 5);

        // Robots 1 and 2 fall silent: freed on the seventh tick.
        for (int tick = 1; tick <= 7; ++tick) {
            // Robots 4 and 5 report before each tick, which keeps them from ageing along with the
            // silent ones.
            report(f, robot(4, 400));
            report(f, robot(5, 500));
            f.tick();
            // Demands a free slot on the seventh tick exactly: freeing it sooner fails as much as
            // freeing it later.
            QCOMPARE(Access::teammate(f.station(), 0).ucRobotId == TEAMMATE_SLOT_FREE, tick == 7);
        }
        const TeammateSlot& freed = Access::teammate(f.station(), 1);
        QCOMPARE(freed.ucRobotId, TEAMMATE_SLOT_FREE);
        QVERIFY(freed.nameLabel->text().isEmpty());
        QCOMPARE(freed.hpBar->value(), 0);
        QVERIFY(!freed.row->isVisibleTo(&f.station()));
        QVERIFY(!freed.marker->isVisible());
        // Slots do not move up when others are freed; robot 4 stays in slot 2.
        QCOMPARE(int(Access::teammate(f.station(), 2).ucRobotId), 4);

        // Robot 2 comes back into the first free slot; dead, without a position.
        report(f, robot(2, 0, 1, -1, -1));
        // Robot 2 was in slot 1 before. Both slots are free now, so it gets slot 0.
        const TeammateSlot& back = Access::teammate(f.station(), 0);
        QCOMPARE(int(back.ucRobotId), 2);
        QVERIFY(!back.marker->isVisible());
        // Pixmaps loaded from the same file share their data through Qt's pixmap cache, so equal
        // keys mean the same picture.
        QCOMPARE(back.icon->pixmap().cacheKey(), QPixmap(":/Resources/friend_icon_dead.png").cacheKey());
    }

    void ownMarkerAndPosition()
    {
        StationSettings settings;
        settings.id = "3";
        // Blue robots are numbered from 6, so id 3 is robot 8 on the wire, while its marker still
        // shows 3.
        settings.team = 1;   // robot 8
        StationFixture f(settings);
        MiniMapItem* marker = Access::ownMarker(f.station());
        QCOMPARE(marker->number(), 3);
        QVERIFY(!marker->isVisible());
        QCOMPARE(Access::teammate(f.station(), 0).marker->number(), 0);

        ConsoleRobot r = robot(8, 500, 2, 140, 70);
        report(f, r);
        QVERIFY(marker->isVisible());
        QCOMPARE(marker->pos(), QPointF(140, 70));
        // The position also goes into the control record, in 16 bits, where the unknown position
        // -1 becomes 0xFFFF.
        QCOMPARE(Access::controlRecord(f.station()).posX, quint16(140));
        QCOMPARE(Access::controlRecord(f.station()).posY, quint16(70));
        r.x = -1;
        r.y = -1;
        report(f, r);
        QVERIFY(!marker->isVisible());
        QCOMPARE(Access::controlRecord(f.station()).posX, quint16(0xFFFF));
        QCOMPARE(f.text("ownTypeLabel"), QString("Gun"));
        QCOMPARE(f.text("hpMaxLabel"), QString("/1500"));
    }

    void suicideHotKey()
    {
        TestConsole console;
        // Has to listen before the login below, which would otherwise find nobody to connect to.
        QVERIFY(console.listen());
        StationFixture f;
        Karvona& w = f.station();
        w.activateWindow();
        // Qt delivers shortcuts only to an active window, so the key has to wait for the window
        // system.
        QVERIFY(QTest::qWaitForWindowActive(&w));

        // Disconnected: nothing goes out, the line is written all the same.
        QTest::keyClick(&w, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(f.lines().last(), QString("Info:Sending suicide Command..."));

        Access::loginRequest(w, LOGIN_REQ_CONNECT);
        QVERIFY(Access::connected(w));
        // Tells the station its own type before the key is pressed.
        report(f, own(1000));
        QTest::keyClick(&w, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        // Exactly one request, so the key pressed while disconnected was not kept and sent later.
        QTRY_COMPARE_WITH_TIMEOUT(console.receivedOfType(TestStation::TypeSuicide).size(), 1, kWaitMs);
        const StationMessage request = console.receivedOfType(TestStation::TypeSuicide).first();
        QCOMPARE(request.sender, quint8(2));
        // The first byte is the address that own() reports, 0x31.
        QCOMPARE(request.payload, QByteArray::fromHex("3102"));
    }

    void effectsHotKeyChangesNoHitPoints()
    {
        StationFixture f;
        Karvona& w = f.station();
        report(f, own(700));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const int lines = int(f.lines().size());
        QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
        // The key shows a float and a hit picture for display only, so no line may be added.
        QCOMPARE(Access::floats(w).last()->findChild<QLabel*>()->text(), QString("+835"));
        QCOMPARE(overlayPicture(w), QString("attack_pos_0"));
        QCOMPARE(f.lines().size(), lines);
        // A loss of 50 means the station still counts from 700, untouched by the 835 on the float.
        report(f, own(650, 2));
        QCOMPARE(f.lines().last(), QString("Info:[  2 ]Attacked,blood:50"));
    }

    void loginHotKeyReleasesTheMouseWhileTheDialogIsOpen_data()
    {
        QTest::addColumn<int>("howItCloses");
        QTest::newRow("cancel") << 0;
        QTest::newRow("closed by the window system") << 1;
        QTest::newRow("connected") << 2;
    }
    void loginHotKeyReleasesTheMouseWhileTheDialogIsOpen()
    {
        QFETCH(int, howItCloses);
        // Created before the station, so it is there when the mouse is captured, and destroyed
        // after it.
        InjectedInput input;
        StationFixture f;
        Karvona& w = f.station();
        QTRY_VERIFY(input.isConfined());   // captured 50 ms after start
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));

        bool releasedWhileOpen = false;
        // Set up before the key is pressed, because the key click does not return while the dialog
        // is open; the timer fires inside the dialog's event loop. The result is kept in a
        // variable, since a failing QVERIFY in here would only leave the lambda.
        QTimer::singleShot(50, &f.dialog(), [&] {
            releasedWhileOpen = f.dialog().isVisible() && !input.isConfined();
            if (howItCloses == 0)
                f.dialog().findChild<QPushButton*>("BTN_CANCEL")->click();
            else if (howItCloses == 1)
                f.dialog().close();
            else
                f.dialog().setConnectStatus(CONNECT_OK);
        });
        QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);   // returns when the dialog has closed
        QVERIFY(releasedWhileOpen);
        QVERIFY(!f.dialog().isVisible());
        // However the dialog closed, the mouse has to be captured again, after a single release.
        QVERIFY(input.isConfined());
        QCOMPARE(input.releaseCount(), 1);
    }

    void quitHotKeyEndsTheEventLoop()
    {
        StationFixture f;
        Karvona& w = f.station();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The key must be pressed once the loop is running, as a quit before exec() has no effect.
        QTimer::singleShot(0, &w, [&w] { QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier); });
        // If the key does nothing, the loop ends here with 1 and the test fails instead of
        // hanging.
        QTimer::singleShot(kWaitMs, qApp, [] { QCoreApplication::exit(1); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    void onlyTheThreeMessageKindsAreWritten()
    {
        StationFixture f;
        // The numbers 3 and -1 belong to no kind and have to be dropped without a line.
        Access::appendMessage(f.station(), 3, "nothing");
        Access::appendMessage(f.station(), -1, "nothing");
        QVERIFY(f.lines().isEmpty());
        // The ampersand and angle brackets have to come back as typed and not be read as markup.
        Access::appendMessage(f.station(), MESSAGE_CTRL, "a&b <c>");
        QCOMPARE(f.lines(), QStringList{"Ctrl:a&b <c>"});
    }
};

KARVONA_SCREEN_TEST_MAIN(TestStationHud)
#include "tst_hud.moc"
