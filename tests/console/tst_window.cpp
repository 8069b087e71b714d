// The console window right after construction, the log panel and the form's
// own connections.
#include "brakkoserver.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTranslator>

#include <memory>

// The records and rows are returned by reference, so a test sees the console's current state. Such
// a reference ends with the console, which matters where a test destroys the window itself.
struct BrakkoServerTestAccess
{
    static const std::vector<RobotRow*>& rows(BrakkoServer& w) { return w.robotRows; }
    static const GameStatusRecord& status(BrakkoServer& w) { return w.gameStatusRecord; }
    static const GameResult& result(BrakkoServer& w) { return w.gameResult; }
    static LogsDlg* logsDlg(BrakkoServer& w) { return w.logsDlg; }
    static void showLog(BrakkoServer& w, const QString& text) { w.showLog(text); }
};
using Access = BrakkoServerTestAccess;

class TestConsoleWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after each test function, so each one starts with a
    // newly built console and an empty working directory.
    void init();
    void cleanup();

    void tenRowsBoundToTheirRobotsWidgets();
    void rowsStartFreeAtZeroOnYellow();
    void shutdownButtonsHiddenButWired();
    void widgetsHiddenForGoodAndVisibleControls();
    void baseBarsAndInitialRecords();
    void windowHeightFixedAndLogPanelShown();
    void logPanelToggleSetsWidth();
    void longLineShownWholeOnHoverAndInAWiderWindow();
    void returnInPasswordClicksLogin();
    void returnInPrepareTimeClicksPrepareStart();
    void textsTranslateWithTheBuiltTranslation();

private:
    // Finds a widget of the form by name and class; the right name on another class counts as
    // missing. qFatal ends the whole program, so callers may use the result without a check.
    template <typename T>
    T* child(const QString& name)
    {
        T* widget = window->findChild<T*>(name);
        if (!widget)
            qFatal("no widget %s", qPrintable(name));
        return widget;
    }

    // Members are destroyed in reverse order, so the console, declared last, still goes before its
    // directory if cleanup has not run.
    std::unique_ptr<QTemporaryDir> workDir;
    QString previousDir;
    std::unique_ptr<BrakkoServer> window;
};

void TestConsoleWindow::init()
{
    // The console works relative to its working directory (databases/).
    workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid());
    QVERIFY(QDir(workDir->path()).mkdir("databases"));
    // The old directory is noted before the change, so that cleanup can go back to it.
    previousDir = QDir::currentPath();
    QDir::setCurrent(workDir->path());
    window = std::make_unique<BrakkoServer>();
    // The window has to be shown: isVisible is false for every child of a hidden window, and the
    // tests for visible and hidden widgets would lose their meaning.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestConsoleWindow::cleanup()
{
    // The console goes first, while its working directory still exists. The process then leaves
    // that directory before it is deleted, since some platforms refuse to remove the current one.
    window.reset();
    QDir::setCurrent(previousDir);
    workDir.reset();
}

void TestConsoleWindow::tenRowsBoundToTheirRobotsWidgets()
{
    const auto& rows = Access::rows(*window);
    QCOMPARE(rows.size(), size_t(10));
    for (int index = 0; index < 10; ++index) {
        const QString n = QString::number(index + 1);
        const RobotRow* row = rows[index];
        // These comparisons are of pointers: the row must hold the form's own widget, not one that
        // looks the same. Widget names count from 1, rows from 0.
        QCOMPARE(row->nameLabel, child<QLabel>("label_name_" + n));
        QCOMPARE(row->typeLabel, child<QLabel>("label_power_" + n));
        QCOMPARE(row->moduleLabel, child<QLabel>("label_status_" + n));
        QCOMPARE(row->kickOffButton, child<QPushButton>("BTN_KICK_OFF_" + n));
        QCOMPARE(row->shutdownButton, child<QPushButton>("BTN_SHUTDOWN_" + n));
        QCOMPARE(row->hpBar, child<QProgressBar>("pb_" + n));
        // Robots 1-5 sit in the red team's box, 6-10 in the blue one's.
        const QString team = index < 5 ? "gb_A" : "gb_B";
        QVERIFY(child<QWidget>(team)->isAncestorOf(row->hpBar));
        // Numbering starts again in the blue team: robot 7 has index 6, and 6 % 5 + 1 gives the
        // title 2.
        QCOMPARE(child<QGroupBox>("gb_" + n)->title(), QString::number(index % 5 + 1));
    }
}

void TestConsoleWindow::rowsStartFreeAtZeroOnYellow()
{
    for (const RobotRow* row : Access::rows(*window)) {
        // QCOMPARE wants the same type on both sides, hence the casts of plain numbers here and
        // below.
        QCOMPARE(row->online, quint8(0));
        QVERIFY(row->socket == nullptr);
        QCOMPARE(row->mapX, -1);
        QCOMPARE(row->mapY, -1);
        QCOMPARE(row->mapZ, 0);
        QCOMPARE(row->hpBar->value(), 0);
        QCOMPARE(row->hpBar->maximum(), 1000);
        // A progress bar gives an empty text while its value is below its minimum, as in a newly
        // made bar. The text "0/1000" therefore also shows that the value was set.
        QCOMPARE(row->hpBar->text(), QString("0/1000"));
        QCOMPARE(row->hpBar->styleSheet(), QString("QProgressBar{background-color:yellow;}"));
        QVERIFY(row->kickOffButton->isVisible());
        QVERIFY(!row->kickOffButton->icon().isNull());
    }
}

void TestConsoleWindow::shutdownButtonsHiddenButWired()
{
    for (const RobotRow* row : Access::rows(*window)) {
        QVERIFY(!row->shutdownButton->isVisible());
        QCOMPARE(row->shutdownButton->toolTip(), QString("Click to shutdown the Car"));
        QVERIFY(!row->shutdownButton->icon().isNull());
    }
}

void TestConsoleWindow::widgetsHiddenForGoodAndVisibleControls()
{
    for (const char* name : {"BTN_PREPARE_START", "lineEdit_prepareTime", "BTN_STOP_ALL",
                             "BTN_RED_PUNISH", "BTN_BLUE_PUNISH", "btn_refresh", "groupBox_anno",
                             "BTN_CLEAR_LOGS"}) {
        // The name is passed as the message, so a failure tells which widget of the loop it was.
        QVERIFY2(!child<QWidget>(name)->isVisible(), name);
    }
    // The button on show for starting the preparation is BTN_3MIN; BTN_PREPARE_START, from the
    // list above, stays hidden. The names are easily confused.
    auto* prepare = child<QPushButton>("BTN_3MIN");
    QVERIFY(prepare->isVisible());
    QCOMPARE(prepare->text(), QString("Prepare Start"));
    auto* autoStart = child<QCheckBox>("cb_autoStart");
    QVERIFY(autoStart->isVisible());
    QVERIFY(autoStart->isChecked());
    QVERIFY(child<QLabel>("label_time_left_2")->text().isEmpty());
    for (const char* name : {"BTN_START", "BTN_RESET", "BTN_PAUSE", "BTN_KILL_ALL", "BTN_SHOW_LOGS",
                             "btn_login", "BTN_SEND_MSG", "BTN_RED_WIN", "BTN_BLUE_WARNING"}) {
        QVERIFY2(child<QWidget>(name)->isVisible(), name);
    }
}

void TestConsoleWindow::baseBarsAndInitialRecords()
{
    for (const char* name : {"pb_base_A", "pb_base_B"}) {
        auto* bar = child<QProgressBar>(name);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 2000);
        // The maximum is written into the format as a plain number, so a new maximum needs a new
        // format too.
        QCOMPARE(bar->format(), QString("%v/2000"));
        QCOMPARE(bar->text(), QString("0/2000"));
    }

    const GameStatusRecord& status = Access::status(*window);
    QCOMPARE(status.timeLeft, 0u);
    QCOMPARE(status.reason, quint8(REASON_NONE));
    QCOMPARE(status.winner, quint8(WINNER_NONE));
    for (int index = 0; index < ROBOT_COUNT; ++index) {
        QCOMPARE(status.robotType[index], quint8(0));
        // The record starts at 0xFFFF although the bars start at 0, so an unreported robot differs
        // from one whose hit points are used up.
        QCOMPARE(status.robotHp[index], quint16(0xFFFF));
    }

    const GameResult& result = Access::result(*window);
    QCOMPARE(result.round, 1);
    QVERIFY(result.redTeam == nullptr && result.blueTeam == nullptr);
}

void TestConsoleWindow::windowHeightFixedAndLogPanelShown()
{
    QCOMPARE(window->objectName(), QString("BrakkoServerClass"));
    // Only the beginning is compared, which leaves the rest of the title free to change.
    QVERIFY(window->windowTitle().startsWith("Karvona Server"));
    QCOMPARE(window->minimumHeight(), 848);
    QCOMPARE(window->maximumHeight(), 848);
    // With minimum and maximum height equal, the 600 asked for is raised to 848 at once.
    window->resize(1750, 600);
    QCOMPARE(window->height(), 848);

    auto* panel = child<QWidget>("widget");
    LogsDlg* logs = Access::logsDlg(*window);
    QCOMPARE(logs->parentWidget(), panel);
    QVERIFY(logs->isVisible());
    QCOMPARE(logs->width(), panel->width());
    QCOMPARE(logs->height(), 848);
}

void TestConsoleWindow::logPanelToggleSetsWidth()
{
    auto* panel = child<QWidget>("widget");
    auto* toggle = child<QPushButton>("BTN_SHOW_LOGS");
    QVERIFY(panel->isVisible());

    toggle->click();
    QVERIFY(!panel->isVisible());
    // Without the panel the width is fixed, as minimum and maximum are equal.
    QCOMPARE(window->minimumWidth(), 1260);
    QCOMPARE(window->maximumWidth(), 1260);
    QCOMPARE(window->height(), 848);

    toggle->click();
    QVERIFY(panel->isVisible());
    QCOMPARE(window->minimumWidth(), 1750);
    // With the panel back only the lower limit remains. The window grows from 1260 to 1750 to meet
    // it and can be drawn wider from there.
    QCOMPARE(window->maximumWidth(), QWIDGETSIZE_MAX);
    QCOMPARE(window->width(), 1750);
}

// Every line is as wide as the first (uniform sizes): a long one is cut short
// in the list, shown whole on hover, and more of it in a wider window.
void TestConsoleWindow::longLineShownWholeOnHoverAndInAWiderWindow()
{
    const QString text = "The web server is not set: write WebServerHost=<its address> under [General] in "
                         "/home/referee/.config/Karvona/BrakkoServer.conf and start the console again";
    Access::showLog(*window, text);
    auto* list = Access::logsDlg(*window)->findChild<QListWidget*>();
    QListWidgetItem* item = list->item(list->count() - 1);
    // Compared by its end, so the log may put something in front of the text.
    QVERIFY(item->text().endsWith(text));
    // The item must lie in the visible part of the list, or its rectangle would not meet the
    // viewport and the width shown would be 0.
    list->scrollToItem(item);
    const auto shownWidth = [&] {
        QCoreApplication::processEvents();
        // An item can be wider than the list, so its rectangle is cut to the viewport, leaving
        // what can be seen.
        return list->visualItemRect(item).intersected(list->viewport()->rect()).width();
    };
    const int narrow = shownWidth();
    QVERIFY(narrow > 0);
    // Makes sure that the line really is cut short at this width; otherwise the hover and the
    // wider window would prove nothing.
    QVERIFY(list->fontMetrics().horizontalAdvance(item->text()) > list->viewport()->width());

    const QPoint onItem = list->visualItemRect(item).center();
    QHelpEvent hover(QEvent::ToolTip, onItem, list->viewport()->mapToGlobal(onItem));
    // The tool tip event is sent straight to the viewport, so the test depends neither on the
    // mouse pointer nor on the hover delay.
    QCoreApplication::sendEvent(list->viewport(), &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), item->text());
    QToolTip::hideText();

    // Widened, the window gives the log panel the extra width.
    auto* panel = child<QWidget>("widget");
    window->resize(2200, window->height());
    QTRY_COMPARE(window->width(), 2200);
    // right() is the last pixel inside, one less than left plus width: with a margin of 10 it is
    // 2189.
    QCOMPARE(panel->geometry().right(), 2200 - 10 - 1);
    QCOMPARE(Access::logsDlg(*window)->width(), panel->width());
    // From a width of 1750 the window gains 450, so asking for more than 400 leaves some play for
    // margins.
    QVERIFY(shownWidth() > narrow + 400);
}

void TestConsoleWindow::returnInPasswordClicksLogin()
{
    QSignalSpy clicks(child<QPushButton>("btn_login"), &QPushButton::clicked);
    QTest::keyClick(child<QLineEdit>("lineEdit_pwd"), Qt::Key_Return);
    // wait counts only signals that arrive after it has begun. The click must therefore come later
    // through the event loop, not inside keyClick.
    QVERIFY(clicks.wait(2000));
    QCOMPARE(clicks.count(), 1);
}

void TestConsoleWindow::returnInPrepareTimeClicksPrepareStart()
{
    QSignalSpy clicks(child<QPushButton>("BTN_PREPARE_START"), &QPushButton::clicked);
    // The field is hidden, so its signal is emitted directly instead of typing into it.
    emit child<QLineEdit>("lineEdit_prepareTime")->returnPressed();
    QVERIFY(clicks.wait(2000));
    QCOMPARE(clicks.count(), 1);
}

void TestConsoleWindow::textsTranslateWithTheBuiltTranslation()
{
    const QString binDir = qEnvironmentVariable("KARVONA_BIN_DIR");
    if (binDir.isEmpty())
        QSKIP("KARVONA_BIN_DIR is not set");
    // The console made by init has its texts already, so it is replaced by one built with the
    // translator installed.
    window.reset();

    QTranslator translator;
    QVERIFY(translator.load(binDir + "/language/brakkoserver_zh.qm"));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    window = std::make_unique<BrakkoServer>();
    // The texts are copied out first. A failing QCOMPARE leaves the function, and by then the
    // window and the translator are already gone.
    const QString prepare = child<QPushButton>("BTN_3MIN")->text();
    const QString start = child<QPushButton>("BTN_START")->text();
    const QString tip = Access::rows(*window)[0]->shutdownButton->toolTip();
    const QString banner = child<QLabel>("label")->text();
    window.reset();
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(prepare, QString("准备开始"));
    QCOMPARE(start, QString("开始"));
    QCOMPARE(tip, QString("点击关闭战车"));
    // Captions written in Chinese stay as they are.
    QCOMPARE(banner, QString("Karvona Server控制端"));
}

QTEST_MAIN(TestConsoleWindow)
#include "tst_window.moc"
