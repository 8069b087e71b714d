// The console's windows on a real X server (Xvfb of the test's own), as
// another program or a window manager treats them: ConfirmDlg's window
// destroyed or unmapped from outside comes back until it is answered; a
// close from the window manager asks first while results wait.
#include "consolefixture.h"
#include "questionanswerer.h"
#include "xvfbserver.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

#include <xcb/xcb.h>

namespace {

bool xvfbUp = false;

// A second X client, as xdotool is.
class OtherClient {
public:
    OtherClient() : connection(xcb_connect(nullptr, nullptr)) {}
    ~OtherClient() { xcb_disconnect(connection); }

    void destroy(WId window) { sync(xcb_destroy_window_checked(connection, xcb_window_t(window))); }
    void unmap(WId window) { sync(xcb_unmap_window_checked(connection, xcb_window_t(window))); }
    // What a window manager sends for its close button.
    void askToClose(WId window)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(window);
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        sync(xcb_send_event_checked(connection, false, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT,
                                    reinterpret_cast<const char*>(&message)));
    }
    bool viewable(WId window)
    {
        xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, xcb_window_t(window)), nullptr);
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return shown;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }
    void sync(xcb_void_cookie_t cookie) { std::free(xcb_request_check(connection, cookie)); }

    xcb_connection_t* connection;
};

// Plays the other program while the dialog's modal loop runs: each time the
// dialog shows in a window that X has on the screen, that window is lost
// (destroyed or unmapped); after the last time the dialog is answered. A
// dialog that does not come back within a few seconds is answered all the
// same, so that the test ends and fails instead of waiting for ever.
class WindowLoser {
public:
    WindowLoser(QDialog* dialog, bool destroy, int times) : dialog(dialog), destroy(destroy), timesLeft(times)
    {
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [this] { step(); });
        poll.start();
        sinceLastStep.start();
    }
    // The windows it took away, in order, and whether the dialog was still
    // the application's modal window each time it came back.
    QList<WId> lostWindows;
    bool stayedModal = true;
    bool answered = false;
    bool gaveUp = false;

private:
    void step()
    {
        const WId window = dialog->internalWinId();
        const bool shown = dialog->isVisible() && window != 0 && !lostWindows.contains(window)
            && other.viewable(window);
        if (!shown && !(lostWindows.size() > 0 && sinceLastStep.elapsed() > 8000))
            return;
        sinceLastStep.restart();
        if (!shown) {
            gaveUp = true;
            timesLeft = 0;
        }
        stayedModal = stayedModal && QApplication::activeModalWidget() == dialog;
        if (timesLeft-- > 0) {
            lostWindows << window;
            if (destroy)
                other.destroy(window);
            else
                other.unmap(window);
            return;
        }
        poll.stop();
        answered = true;
        dialog->findChild<QPushButton*>("BTN_CONFIRM")->click();
    }

    QDialog* dialog;
    bool destroy;
    int timesLeft;
    OtherClient other;
    QTimer poll;
    QElapsedTimer sinceLastStep;
};

} // namespace

class TestX11Windows : public QObject {
    Q_OBJECT

private slots:
    void init();
    void confirmDlgWindowLost_shownAgainUntilAnswered_data();
    void confirmDlgWindowLost_shownAgainUntilAnswered();
    void closedByTheWindowManager_asksWhileResultsWait();
};

void TestX11Windows::init()
{
    if (!xvfbUp)
        QSKIP("no X server of the test's own (Xvfb)");
}

void TestX11Windows::confirmDlgWindowLost_shownAgainUntilAnswered_data()
{
    QTest::addColumn<bool>("destroyed");  // else unmapped
    QTest::newRow("destroyed (xdotool windowclose)") << true;
    QTest::newRow("unmapped (xdotool windowunmap)") << false;
}

void TestX11Windows::confirmDlgWindowLost_shownAgainUntilAnswered()
{
    QFETCH(bool, destroyed);
    ConsoleFixture fixture;
    BrakkoServer& console = fixture.console();
    fixture.click("BTN_START");
    fixture.runFor(20000);
    fixture.widget<QProgressBar>("pb_base_A")->setValue(900);
    fixture.widget<QProgressBar>("pb_base_B")->setValue(0);
    ConfirmDlg* dialog = Access::confirmDlg(console);
    // Twice: a window made again can be lost again.
    WindowLoser loser(dialog, destroyed, 2);
    Access::checkGameOver(console);
    QTRY_VERIFY_WITH_TIMEOUT(loser.answered, 30000);
    QTRY_VERIFY(!dialog->isVisible());
    QVERIFY2(!loser.gaveUp, "the dialog did not come back");
    QCOMPARE(loser.lostWindows.size(), 2);
    // Each new window was the modal one: the console's buttons stayed blocked.
    QVERIFY(loser.stayedModal);
    QCOMPARE(dialog->findChild<QLabel*>("label_result")->text(), QString("Red team win,Base Destoryed"));
    QCOMPARE(fixture.webStatus(), int(GAME_STATUS_READY));
    QCOMPARE(fixture.logLines().filter("Result stored: Red team win,Base Destoryed").size(), 1);
    // Answered, it stays closed.
    QTest::qWait(500);
    QVERIFY(!dialog->isVisible());
}

void TestX11Windows::closedByTheWindowManager_asksWhileResultsWait()
{
    ConsoleFixture fixture;
    BrakkoServer& console = fixture.console();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    OtherClient other;
    QuestionAnswerer answers;

    // Nothing waits: it closes at once.
    other.askToClose(console.winId());
    QTRY_VERIFY(!console.isVisible());
    QVERIFY(answers.questions().isEmpty());
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));

    // A result that waits for the web login to be reported.
    GameResult result;
    result.redTeamId = 11;
    result.blueTeamId = 12;
    result.winnerTeamId = 11;
    result.result = "Red team win,Timeout";
    result.comment = "waits at the close";
    Access::delivery(console)->deliver(result, 41, REASON_TIMEOUT);
    const QString question = "Warning|Confirmed results that still wait to be stored or reported: %1. They are kept "
                             "and sent at the next start. Quit now?";
    answers.enqueue({"No"});
    other.askToClose(console.winId());
    QTRY_COMPARE(answers.questions(), QStringList{question.arg(1)});
    QTest::qWait(300);
    QVERIFY(console.isVisible());

    // The file's place taken by a folder: the question says they would be lost.
    const QString file = Access::delivery(console)->filePath();
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkpath(file));
    result.comment = "not kept yet";
    Access::delivery(console)->deliver(result, 41, REASON_TIMEOUT);
    const QString lost = QString("Warning|Confirmed results that still wait to be stored or reported: 2. They cannot "
                                 "be kept in %1 (")
                             .arg(file);
    answers.enqueue({"No"});
    other.askToClose(console.winId());
    QTRY_COMPARE(answers.questions().size(), 2);
    QVERIFY2(answers.questions().last().startsWith(lost), qPrintable(answers.questions().last()));
    QVERIFY(answers.questions().last().endsWith("): quitting now loses them. Quit now?"));

    // The place free again: the close keeps them.
    QVERIFY(QDir(file).removeRecursively());
    answers.enqueue({"Yes"});
    other.askToClose(console.winId());
    QTRY_VERIFY(!console.isVisible());
    QCOMPARE(answers.questions().last(), question.arg(2));
    QCOMPARE(fixture.logLines().filter(QString("Confirmed results that still wait: 2, kept in %1 for the next "
                                               "start.").arg(file)).size(),
             1);
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QByteArray held = kept.readAll();
    QVERIFY(held.contains("waits at the close"));
    QVERIFY(held.contains("not kept yet"));
}

int main(int argc, char** argv)
{
    XvfbServer server;
    xvfbUp = server.start();
    if (!xvfbUp)
        qWarning("%s", qPrintable(server.why()));
    QApplication app(argc, argv);
    TestX11Windows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11windows.moc"
