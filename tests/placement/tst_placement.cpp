// The console's windows on a 1920x1080 screen under a real window manager
// (openbox on Xvfb) that places every new window at (1500, 900), partly
// below and right of the screen's edge: each must end up wholly on the
// screen, its frame included, at the size the form gives it.
#include "announcementdlg.h"
#include "brakkoserver.h"
#include "confirmdlg.h"
#include "datamanager.h"
#include "weakpointconfig.h"
#include "windowplacement.h"
#include "xvfbserver.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <memory>

struct BrakkoServerTestAccess {
    static ConfirmDlg* confirmDlg(BrakkoServer& w) { return w.confirmDlg; }
    static QWidget* weakpointWindow(BrakkoServer& w) { return w.weakpointWnd; }
    static QWidget* board(BrakkoServer& w) { return w.announcementDlg; }
    static QGraphicsView* minimap(BrakkoServer& w) { return w.minimapView; }
};
using Access = BrakkoServerTestAccess;

namespace {

QString setUpFailure;

// Every window, whatever its kind, goes to (1500, 900) first.
const char* const kOpenboxConfig =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
    "  <applications>\n"
    "    <application class=\"*\">\n"
    "      <position force=\"yes\"><x>1500</x><y>900</y></position>\n"
    "    </application>\n"
    "  </applications>\n"
    "</openbox_config>\n";

// The window manager's own window on the screen, with what it has framed.
class WindowManager {
public:
    ~WindowManager()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000))
                process.kill();
            process.waitForFinished(1000);
        }
    }

    bool start()
    {
        const QString program = QStandardPaths::findExecutable("openbox");
        if (program.isEmpty()) {
            setUpFailure = "openbox is not installed (tools/setup-debian installs it)";
            return false;
        }
        QFile config(folder.filePath("rc.xml"));
        if (!config.open(QIODevice::WriteOnly) || config.write(kOpenboxConfig) < 0)
            return false;
        config.close();
        process.start(program, {"--config-file", config.fileName()});
        if (!process.waitForStarted()) {
            setUpFailure = "openbox did not start";
            return false;
        }
        return waitUntilManaging();
    }

private:
    // The window manager announces itself on the root window.
    bool waitUntilManaging()
    {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        bool managing = false;
        QDeadlineTimer deadline(20000);
        while (atom && !managing && !deadline.hasExpired()) {
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            managing = property && xcb_get_property_value_length(property) > 0;
            free(property);
            if (!managing)
                QThread::msleep(50);
        }
        free(atom);
        xcb_disconnect(connection);
        if (!managing)
            setUpFailure = "openbox did not take over the screen";
        return managing;
    }

    QTemporaryDir folder;
    QProcess process;
};

// Where the window manager's frame of a window lies on the screen, as X has
// it: the ancestor of the window just below the root.
QRect frameOnScreen(QWidget* window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_window_t frame = xcb_window_t(window->winId());
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, frame), nullptr);
        if (!tree)
            break;
        const bool top = tree->parent == tree->root;
        if (!top)
            frame = tree->parent;
        free(tree);
        if (top)
            break;
    }
    QRect rect;
    if (xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frame), nullptr)) {
        rect = QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                     geometry->height + 2 * geometry->border_width);
        free(geometry);
    }
    xcb_disconnect(connection);
    return rect;
}

// The window is framed (its frame is larger than the window) and wholly on
// the screen.
bool framedOnScreen(QWidget* window)
{
    const QRect frame = frameOnScreen(window);
    return frame.height() > window->height() && QRect(0, 0, 1920, 1080).contains(frame);
}

QString where(QWidget* window)
{
    const QRect frame = frameOnScreen(window);
    const QRect known = window->frameGeometry();
    return QString("%1 at %2,%3 %4x%5 with its frame (Qt: %6,%7 %8x%9)")
        .arg(window->windowTitle()).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
        .arg(known.x()).arg(known.y()).arg(known.width()).arg(known.height());
}

} // namespace

class TestPlacement : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(setUpFailure.isEmpty(), qPrintable(setUpFailure));
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1920, 1080));
        QVERIFY(workDir.isValid());
        QDir::setCurrent(workDir.path());
        QVERIFY(QDir().mkpath("databases"));
        (new DataManager)->openDatabase("db");
        WindowPlacement::install();
        console = std::make_unique<BrakkoServer>();
        console->show();
        QVERIFY(QTest::qWaitForWindowExposed(console.get()));
    }

    void cleanupTestCase() { console.reset(); }

    // Shown by the console's buttons: kept at their sizes, moved in.
    void windowsMoveOntoTheScreen_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("console") << "console";
        QTest::newRow("weak-point window") << "weakpoints";
        QTest::newRow("minimap") << "minimap";
        QTest::newRow("confirmation") << "confirmation";
    }
    void windowsMoveOntoTheScreen()
    {
        QFETCH(QString, window);
        QWidget* shown = console.get();
        if (window == "weakpoints") {
            console->findChild<QPushButton*>("btn_wp_config")->click();
            shown = Access::weakpointWindow(*console);
        } else if (window == "minimap") {
            console->findChild<QPushButton*>("BTN_SHOW_MINIMAP")->click();
            shown = Access::minimap(*console);
        } else if (window == "confirmation") {
            shown = Access::confirmDlg(*console);
            shown->show();
        }
        const QSize size = shown->size();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QTRY_VERIFY2_WITH_TIMEOUT(framedOnScreen(shown), qPrintable(where(shown)), 10000);
        QCOMPARE(shown->size(), size);
        if (window == "confirmation")
            shown->hide();
    }

    // The board is 1920x1080 and shown at (50, 50): with its frame it cannot
    // fit, so it goes to the top left corner, as small as its frame needs.
    void boardLargerThanTheScreenShrinksToFit()
    {
        QVERIFY(QMetaObject::invokeMethod(console.get(), "on_BTN_SHOW_ANNOUNCEMENT_clicked"));
        QWidget* board = Access::board(*console);
        QVERIFY(QTest::qWaitForWindowExposed(board));
        QTRY_VERIFY2_WITH_TIMEOUT(framedOnScreen(board), qPrintable(where(board)), 10000);
        QVERIFY(board->width() >= 1900 && board->height() >= 1000);
        board->hide();
    }

    // A message box over the console, as the referee's questions come.
    void messageBoxOnTheScreen()
    {
        QMessageBox box(QMessageBox::Warning, "Warning", "The score will not be stored ,continue ?",
                        QMessageBox::Ok, console.get());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTRY_VERIFY2_WITH_TIMEOUT(framedOnScreen(&box), qPrintable(where(&box)), 10000);
    }

private:
    QTemporaryDir workDir;
    std::unique_ptr<BrakkoServer> console;
};

int main(int argc, char** argv)
{
    XvfbServer server;
    WindowManager manager;
    if (!server.start("1920x1080x24"))
        setUpFailure = server.why();
    else
        manager.start();
    QApplication app(argc, argv);
    TestPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_placement.moc"
