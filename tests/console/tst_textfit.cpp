// Every window and dialog of the console, in English and in Chinese, filled
// with the longest texts it shows while a match runs: no visible label,
// button or check box may be smaller than its text needs with the fonts the
// set-up installs.
//
// With KARVONA_WINDOW_SHOTS set to a folder, each window is also saved there
// as a picture (run on the xcb platform under Xvfb to see the real fonts).
#include "announcementdlg.h"
#include "brakkoserver.h"
#include "confirmdlg.h"
#include "datamanager.h"
#include "frameformat.h"
#include "gameresult.h"
#include "modulepayloads.h"
#include "userconfig.h"
#include "weakpointconfig.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTest>
#include <QTranslator>

#include <cstring>
#include <memory>

// Gathers the reach into the console's own members in one place. The pointers are the live ones
// the console holds, not copies, so a test acts on the real windows. row counts from 0 and does
// not check its index, so callers pass 0 to ROBOT_COUNT - 1.
struct BrakkoServerTestAccess {
    static void statusFrame(BrakkoServer& w, const CommonHeader* frame) { w.onRobotCmdReceived(frame); }
    static ConfirmDlg* confirmDlg(BrakkoServer& w) { return w.confirmDlg; }
    static AnnouncementDlg* board(BrakkoServer& w) { return w.announcementDlg; }
    static weakpointconfig* weakpointWindow(BrakkoServer& w) { return w.weakpointWnd; }
    static QGraphicsView* minimap(BrakkoServer& w) { return w.minimapView; }
    static RobotRow* row(BrakkoServer& w, int index) { return w.robotRows[size_t(index)]; }
};
using Access = BrakkoServerTestAccess;

namespace {

// The hexadecimal digit that takes the most room in a font (in DejaVu Sans
// "d" in bold, "0" in regular: "f" is one of the narrowest).
std::uint32_t widestHexDigit(const QFont& font)
{
    const QFontMetrics metrics(font);
    std::uint32_t widest = 0;
    for (std::uint32_t digit = 1; digit < 16; ++digit) {
        const QString text = QString::number(digit, 16);
        // The comparison is strict, so among digits of equal width the lowest one is kept.
        if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(QString::number(widest, 16)))
            widest = digit;
    }
    return widest;
}

// The widest status report a module sends in the module label's font: every
// digit of its id (shown in bold) and of its flags the widest one.
QByteArray statusFrame(std::uint8_t address, std::uint16_t hp, const QFont& labelFont)
{
    // Bold changes the width of each digit, so the widest one is looked up separately for the id
    // and for the flags.
    QFont bold = labelFont;
    bold.setBold(true);
    StatusReport report {};
    report.hpWord = hp;
    // Multiplying by 0x11111111 repeats one hexadecimal digit in all eight places: 0xd gives
    // 0xdddddddd, and even 0xf gives 0xffffffff without overflow.
    report.weakpointFlags = widestHexDigit(labelFont) * 0x11111111u;
    report.moduleId = widestHexDigit(bold) * 0x11111111u;
    std::uint8_t frame[SHORT_FRAME_MAX_LENGTH];
    const std::uint32_t size = buildShortFrame(frame, CMD_STATUS_REPORT, address, 0,
                                               reinterpret_cast<const std::uint8_t*>(&report), sizeof report);
    // The byte array copies the frame, because the local buffer is gone once the function returns.
    return QByteArray(reinterpret_cast<const char*>(frame), int(size));
}

// The reply to "read weak-point parameters" with the largest values.
QByteArray weakpointReply()
{
    WeakpointEntry entries[WEAKPOINT_COUNT];
    for (WeakpointEntry& entry : entries)
        entry = WeakpointEntry {65535, 255, 255};
    std::uint8_t frame[SHORT_FRAME_MAX_LENGTH];
    const std::uint32_t size = buildShortFrame(frame, CMD_READ_WEAKPOINT_PARAMS, 0x11, 0,
                                               reinterpret_cast<const std::uint8_t*>(entries), sizeof entries);
    return QByteArray(reinterpret_cast<const char*>(frame), int(size));
}

QString describe(const QWidget* widget, const QString& text)
{
    // Name and text go in with one call, so a place marker inside the name cannot swallow the
    // text. The size is the one the widget has at this moment, in pixels.
    return QString("%1 \"%2\" (%3x%4)")
        .arg(widget->objectName(), text)
        .arg(widget->width())
        .arg(widget->height());
}

// What a label needs: with word wrap, the height for its width; without,
// the width of its text and room for the ink of its line where its
// alignment puts it (a large clock may drop the empty part of its line).
QString labelFault(const QLabel* label)
{
    // An empty result means that the label fits, and a label without text has nothing to measure.
    if (label->text().isEmpty())
        return {};
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        return label->height() < needed ? QString("needs height %1").arg(needed) : QString();
    }
    // Only the width of the hint is compared. Its height is left out on purpose, since a label may
    // be lower than its full line as long as the ink stays inside, which the rest of the function
    // works out.
    const QSize hint = label->sizeHint();
    if (label->width() < hint.width())
        return QString("needs width %1").arg(hint.width());

    // With AutoText the label itself decides whether its text is markup, by the same Qt guess used
    // here. Tags have to be stripped before measuring, or they would count as drawn characters.
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    const QString text = rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
    QFont font = label->font();
    // One bold tag makes the whole text measured in bold, which is the more demanding case for a
    // label that mixes both.
    font.setBold(font.bold() || (rich && label->text().contains("<b>")));
    const QFontMetrics metrics(font);
    const QRect area = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                      -label->margin());
    int lineTop = area.top() + (area.height() - metrics.height()) / 2;
    if (label->alignment() & Qt::AlignTop)
        lineTop = area.top();
    else if (label->alignment() & Qt::AlignBottom)
        lineTop = area.bottom() + 1 - metrics.height();
    // tightBoundingRect counts from the baseline, so ink above it has a negative top. With lineTop
    // -5 and an ascent of 38 the baseline lies at 33, and ink from -30 to -1 lands at 3 to 32,
    // inside an area of 0 to 39.
    const QRect ink = metrics.tightBoundingRect(text).translated(0, lineTop + metrics.ascent());
    if (ink.top() < area.top() || ink.bottom() > area.bottom())
        return QString("needs height %1 for the ink of its text, has %2").arg(ink.height()).arg(area.height());
    return {};
}

// A button's text is drawn in the contents rectangle its style gives it.
QString buttonFault(const QAbstractButton* button)
{
    if (button->text().isEmpty())
        return {};
    QStyleOptionButton option;
    // initFrom fills in only what widgets have in common, such as rectangle, state and font. Text
    // and icon have to be added by hand before the style is asked.
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    // A check box or radio button loses room to its indicator, so the style must be asked for the
    // rectangle of the right kind of button.
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(button))
        contents = QStyle::SE_RadioButtonContents;
    const QRect area = button->style()->subElementRect(contents, &option, button);
    const QFontMetrics metrics = button->fontMetrics();
    QString text = button->text();
    // The ampersand marks the shortcut letter and is not drawn: "&Start" is measured as "Start".
    text.remove(QLatin1Char('&'));
    int width = metrics.horizontalAdvance(text);
    // An icon shares the contents rectangle of a push button with the text: a text of 40 beside an
    // icon of 16 needs 40 + 16 + 4 = 60.
    if (!option.icon.isNull() && contents == QStyle::SE_PushButtonContents)
        width += option.iconSize.width() + 4;
    if (area.width() < width || area.height() < metrics.height())
        return QString("needs %1x%2 for its text, has %3x%4")
            .arg(width)
            .arg(metrics.height())
            .arg(area.width())
            .arg(area.height());
    return {};
}

// Every visible label, button and check box of the window whose text does
// not fit, or that lies partly outside its parent.
QStringList textFaults(QWidget* window)
{
    QStringList faults;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Widgets on a hidden page are not visible either and are passed over, so a window with
        // several pages has to be checked once for each page shown.
        if (!widget->isVisible())
            continue;
        QString fault;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
            fault = labelFault(label);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
            fault = buttonFault(button);
        } else {
            continue;
        }
        // geometry() is in the parent's coordinates, hence the comparison with the parent's
        // rect(). This is looked at only when the text itself fits, so a widget is reported once
        // at most.
        if (fault.isEmpty() && !text.isEmpty() && widget->parentWidget()
            && !widget->parentWidget()->rect().contains(widget->geometry()))
            fault = "lies partly outside its parent";
        if (!fault.isEmpty())
            faults << describe(widget, text) + ": " + fault;
    }
    return faults;
}

void saveShot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("KARVONA_WINDOW_SHOTS");
    if (folder.isEmpty())
        return;
    // mkpath creates missing parent folders too and accepts a folder that already exists.
    QDir().mkpath(folder);
    window->grab().save(folder + "/" + name + ".png");
}

} // namespace

// One object serves both languages. language and faults carry the state from the test function to
// check, which names the pictures and collects the misfits.
class TestTextFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyWindowFitsItsTexts_data();
    void everyWindowFitsItsTexts();

private:
    void fillConsole(BrakkoServer& console);
    void check(QWidget* window, const QString& name);

    QTemporaryDir configDir;
    QTemporaryDir workDir;
    QString language;
    QStringList faults;
};

void TestTextFit::initTestCase()
{
    // The settings are redirected before the first console is built. The working directory comes
    // next, because the database is opened relative to it and needs the databases folder in place.
    isolateUserConfig(configDir.path());
    QVERIFY(QDir(workDir.path()).mkdir("databases"));
    QDir::setCurrent(workDir.path());
    (new DataManager)->openDatabase("db");
    // A query without a named connection uses the default one, so the database must be open by
    // now.
    QSqlQuery query;
    QVERIFY(query.exec("insert into UserInfo values (1, 'Northern Lights Robotics', 'North', "
                       "'Institute of Technology North', 'Captain', 'Member One', 'Member Two', "
                       "'Member Three', 'Member Four', 'Member Five', 6, 1350);"));
    QVERIFY(query.exec("insert into UserInfo values (2, '南方机器人战队', '南', '南方理工大学', '队长', "
                       "'队员一', '队员二', '队员三', '队员四', '队员五', 3, 800);"));
    QVERIFY(query.exec("insert into Schedule values (7, 1, 2, '14:30:00', 2, 1, 2, '');"));
}

void TestTextFit::everyWindowFitsItsTexts_data()
{
    QTest::addColumn<QString>("translation");
    // An empty path stands for the texts built into the program, for which no translation is
    // loaded.
    QTest::newRow("English") << QString();
    QTest::newRow("Chinese") << QString("/language/brakkoserver_zh.qm");
}

void TestTextFit::everyWindowFitsItsTexts()
{
    QFETCH(QString, translation);
    QTranslator translator;
    if (!translation.isEmpty()) {
        const QString binDir = qEnvironmentVariable("KARVONA_BIN_DIR");
        // Only the Chinese row needs the folder of the built program; the English one runs without
        // it.
        if (binDir.isEmpty())
            QSKIP("KARVONA_BIN_DIR is not set");
        QVERIFY(translator.load(binDir + translation));
        // The translator goes in before the console is constructed, because the windows look up
        // their texts while they are built.
        QVERIFY(QCoreApplication::installTranslator(&translator));
    }
    language = translation.isEmpty() ? "en" : "zh";
    // The list would otherwise still hold the misfits of the language tested before.
    faults.clear();

    {
        // The inner block destroys the console before the translator is removed, so no open window
        // has to react to the change of language.
        BrakkoServer console;
        console.show();
        QVERIFY(QTest::qWaitForWindowExposed(&console));
        fillConsole(console);
        check(&console, "console");

        ConfirmDlg* dialog = Access::confirmDlg(console);
        GameResult result;
        result.result = tr("Blue team win,") + gameOverReasonText(REASON_BASE_DESTROYED);
        result.no = 12;
        result.startTime = "14:35:05";
        result.timeUsed = 300;
        result.redBaseHp = 1350;
        result.blueBaseHp = 0;
        // Robot 4 (index 3) gets 0xFFFF, the value a fresh status record holds, so the dialog is
        // measured with both kinds of entry.
        for (int index = 0; index < ROBOT_COUNT; ++index)
            result.robotHp[index] = index == 3 ? 0xFFFF : 1350;
        dialog->setTeamNames("Northern Lights Robotics", "南方机器人战队");
        dialog->showResult(result);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        check(dialog, "confirmdlg");
        dialog->hide();

        weakpointconfig* weakpoints = Access::weakpointWindow(console);
        weakpoints->show();
        QVERIFY(QTest::qWaitForWindowExposed(weakpoints));
        const QByteArray reply = weakpointReply();
        // The reply is handed over before the check, so that the fields are measured with the
        // largest values in them.
        weakpoints->handleRobotReply(reinterpret_cast<const unsigned char*>(reply.constData()));
        check(weakpoints, "weakpointconfig");
        weakpoints->findChild<QPushButton*>("btn_wp_threshold_read")->click();
        check(weakpoints, "weakpointconfig-threshold");

        AnnouncementDlg* board = Access::board(console);
        // showNormal also leaves a maximised or full-screen state, so the board is measured at its
        // normal size.
        board->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(board));
        board->setCurrentRound(1);
        board->selectGame(0);
        board->setCountdown("04:59");
        check(board, "announcement-team");
        // The second page is checked only now, since its labels were hidden during the first
        // check.
        board->switchPage();
        check(board, "announcement-schedule");

        QGraphicsView* minimap = Access::minimap(console);
        minimap->show();
        QVERIFY(QTest::qWaitForWindowExposed(minimap));
        check(minimap, "minimap");
    }
    QCoreApplication::removeTranslator(&translator);
    // Each misfit is printed before the single verdict, so one run names them all instead of
    // stopping at the first.
    for (const QString& fault : faults)
        qWarning("%s", qPrintable(fault));
    QVERIFY2(faults.isEmpty(), qPrintable(QString("%1 texts do not fit").arg(faults.size())));
}

// The texts a running match puts into the main window: a module on every
// robot and base, a logged-in station, the web server's game.
void TestTextFit::fillConsole(BrakkoServer& console)
{
    const QFont labelFont = Access::row(console, 0)->moduleLabel->font();
    for (int id = 1; id <= ROBOT_COUNT; ++id) {
        // The address holds the id in its upper four bits and the type in the lower ones: robot 10
        // gives 0xA0 plus the type. Ids count from 1, rows from 0.
        const QByteArray frame = statusFrame(std::uint8_t(id << 4 | ROBOT_TYPE_INFANTRY), 600, labelFont);
        Access::statusFrame(console, reinterpret_cast<const CommonHeader*>(frame.constData()));
        Access::row(console, id - 1)->nameLabel->setText("Infantry-07");
    }
    for (std::uint8_t base : {ADDRESS_RED_BASE, ADDRESS_BLUE_BASE}) {
        const QByteArray frame = statusFrame(base, 2000, labelFont);
        Access::statusFrame(console, reinterpret_cast<const CommonHeader*>(frame.constData()));
    }

    // The name must belong to a label of the form, as the result of findChild is used without a
    // check. These texts are set after the frames, so they are the last ones written before the
    // measurement.
    const auto set = [&console](const char* name, const QString& text) {
        console.findChild<QLabel*>(name)->setText(text);
    };
    set("label_stage", "Final");
    set("label_round", "2");
    set("label_status", "Validating");
    set("label_r_draw", "A12");
    set("label_b_draw", "B07");
    set("label_r_name", "Northern Lights Robotics");
    set("label_b_name", "南方机器人战队");
    set("label_red_wcnt", "2");
    set("label_time_left", "04:59");
    set("label_time_left_2", "02:59");
    set("label_err_msg", console.tr("Error:Robot %1 ID Collision!").arg(10));
}

void TestTextFit::check(QWidget* window, const QString& name)
{
    // Setting a text only posts a request for a new layout. Without handling the pending events
    // the old sizes would be measured and pictured.
    QCoreApplication::processEvents();
    saveShot(window, language + "-" + name);
    for (const QString& fault : textFaults(window))
        faults << name + ": " + fault;
}

QTEST_MAIN(TestTextFit)
#include "tst_textfit.moc"
