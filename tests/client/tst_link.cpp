// The station's link to a console stand-in: login with the saved settings,
// refusal, the sender-address rule, every console message, the watchdog
// and the reconnection.
#include "stationfixture.h"
#include "testconsole.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextCodec>
#include <QtTest>

namespace {

// Upper bound for each wait on the sockets. The waiting calls return as soon as their condition
// holds, so the full five seconds pass only when a test is about to fail.
constexpr int kWaitMs = 5000;

// Names and texts travel in GBK, where a Chinese character takes two bytes: a name of two such
// characters fills 4 of the 16 bytes that the login has for it.
QByteArray gbk(const QString& text)
{
    return QTextCodec::codecForName("GBK")->fromUnicode(text);
}

// The match's other values keep the defaults of ConsoleMatch. Tests that need a winner or a reason
// fill a ConsoleMatch themselves.
QByteArray statusOf(quint32 timeLeft)
{
    ConsoleMatch match;
    match.timeLeft = timeLeft;
    return TestConsole::matchStatus(match);
}

// A whole message with its header, either handed straight to Access::parse or written raw to the
// socket. Messages can be joined by appending one to another, which is how the tests build reads
// holding several.
QByteArray message(quint8 type, const QByteArray& payload, quint8 sender = TestConsole::Server)
{
    return TestStation::message(0, sender, type, payload);
}

// The order is the protocol: four team fields at 0 to 3, then RED 1 to RED 5 at 4 to 8 and BLUE 1
// to BLUE 5 at 9 to 13. The station finds its own robot by position alone, so red 3 reads field 6.
QStringList namesFields(const QString& redDraw, const QString& red, const QString& blueDraw, const QString& blue)
{
    QStringList fields{redDraw, red, blueDraw, blue};
    for (int n = 1; n <= 5; ++n)
        fields << QString("RED %1").arg(n);
    for (int n = 1; n <= 5; ++n)
        fields << QString("BLUE %1").arg(n);
    return fields;
}

} // namespace

// The tests reach the station by two ways. Those about the link go through real sockets to a
// TestConsole and must let the event loop run before they look at a result; those about one
// message's effect call Access::parse, whose result is there on return. The watchdog is stepped by
// hand with tick(), so its counts are exact; one test alone starts its timer.
class TestStationLink : public QObject {
    Q_OBJECT

    // A datagram from the console reaches the station (its silence count
    // goes back to 0).
    static bool multicastArrives(TestConsole& console, StationFixture& f, quint32 timeLeft = 299)
    {
        // A value no datagram leaves behind, so a 0 read below can only come from the datagram
        // sent here and not from an earlier one.
        Access::multicastSilence(f.station()) = 99;
        console.multicast(TestStation::TypeGameStatus, statusOf(timeLeft));
        // The wait runs the event loop, in which the station reads its socket. True means the
        // datagram was handled and not merely sent, so a tick right after it finds fresh
        // multicast.
        return QTest::qWaitFor([&] { return Access::multicastSilence(f.station()) == 0; }, kWaitMs);
    }

    // Logged in through the dialog's request, as the operator's Login does.
    static bool logIn(TestConsole& console, StationFixture& f)
    {
        // Counted before the request, so that in a test with several logins an earlier one is not
        // taken for this one.
        const int before = int(console.receivedOfType(TestStation::TypeLogin).size());
        Access::loginRequest(f.station(), LOGIN_REQ_CONNECT);
        // The station must be connected by the time the request returns; only the arrival of the
        // login at the console needs the event loop.
        return Access::connected(f.station())
               && QTest::qWaitFor([&] { return console.receivedOfType(TestStation::TypeLogin).size() > before; },
                                  kWaitMs);
    }

private slots:
    // Qt Test calls this before each test function and each of its data rows, so settings saved by
    // one login never reach the next row.
    void init() { clearStationSettings(); }

    void logsInWithSavedSettingsOnTheFirstTickAfterTheFirstDatagram()
    {
        TestConsole console;
        QVERIFY(console.listen());
        StationSettings settings;
        settings.name = QString::fromUtf8("蜂;鸟;");  // ";" never reaches the console
        settings.id = "2";
        settings.team = 1;                           // blue 2 is robot 7
        StationFixture f(settings);

        // Without multicast the watchdog never logs in.
        f.ticks(3);
        // Three ticks without a datagram: neither a connection nor, on the console's side, a byte
        // received.
        QVERIFY(!Access::connected(f.station()));
        QVERIFY(console.received.isEmpty());

        QVERIFY(multicastArrives(console, f));
        // The datagram by itself only ends the silence. Connecting is the work of the next tick.
        QVERIFY(!Access::connected(f.station()));
        f.tick();
        QVERIFY(Access::connected(f.station()));
        QTRY_COMPARE_WITH_TIMEOUT(console.received.size(), 1, kWaitMs);

        const StationMessage login = console.received.first();
        QCOMPARE(login.type, TestStation::TypeLogin);
        QCOMPARE(login.receiver, quint8(255));
        // Robots count from 0 on the wire: blue 2 is 2 + 5 = 7, sent as 6.
        QCOMPARE(login.sender, quint8(6));
        // Four bytes, then 16 for the name, then two for the robot's index: 4 + 16 + 2 = 22,
        // whatever the length of the name.
        QCOMPARE(login.payload.size(), 22);
        QByteArray expected = TestStation::loginPayload(6, gbk(QString::fromUtf8("蜂鸟")));
        QCOMPARE(login.payload, expected);

        // Comparing the whole panel also shows that the ticks before the first datagram wrote
        // nothing to it.
        QCOMPARE(f.lines(), QStringList{"Info:Connect to server success!"});
        QCOMPARE(f.text("ownNameLabel"), QString::fromUtf8("蜂鸟"));
        QCOMPARE(f.text("ownNumberLabel"), QString("2"));
        QVERIFY(Access::backgroundLabel(f.station())->pictureStyle().contains("bg_blue.png"));
        QVERIFY(!f.dialog().isVisible());
    }

    // An edit the operator leaves without Login (the dialog's cross, Escape)
    // changes nothing: not the robot of the next automatic login, not the
    // settings it saves, not what the dialog shows, not the next start.
    void aCancelledEditStaysCancelled_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<QString>("number");
        QTest::newRow("cross, number 5") << false << "5";
        QTest::newRow("Escape, number 7") << true << "7";
    }
    void aCancelledEditStaysCancelled()
    {
        QFETCH(bool, byEscape);
        QFETCH(QString, number);
        TestConsole console;
        QVERIFY(console.listen());
        // Red 3 goes out as index 2. This one payload is expected three times: at the first login,
        // after the cancelled edit and after the restart.
        const QByteArray hornet3 = TestStation::loginPayload(2, "Hornet");
        {
            StationFixture f;   // red 3 "Hornet" at 127.0.0.1
            QVERIFY(multicastArrives(console, f));
            f.tick();
            QTRY_COMPARE_WITH_TIMEOUT(console.receivedOfType(TestStation::TypeLogin).size(), 1, kWaitMs);

            LoginDlg& dialog = f.dialog();
            dialog.show();
            dialog.findChild<QLineEdit*>("lineEdit_Id")->setText(number);
            dialog.findChild<QLineEdit*>("lineEdit_name")->setText("Edited");
            dialog.findChild<QLineEdit*>("lineEdit_Addr")->setText("10.9.9.9");
            // Two ways out of the dialog, as the key need not pass through the button's click
            // handler.
            if (byEscape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.findChild<QPushButton*>("BTN_CANCEL")->click();
            QVERIFY(!dialog.isVisible());

            // The console goes; its multicast comes back and the station logs in by itself.
            console.closeStations();
            QTRY_VERIFY_WITH_TIMEOUT(!Access::connected(f.station()), kWaitMs);
            // Automatic login comes after a number of ticks without a link, ten by the watchdog
            // test, so one tick is not enough. The bound of 20 ends the loop if it never comes,
            // and the login count below then fails.
            for (int tick = 0; tick < 20 && !Access::connected(f.station()); ++tick) {
                // Renewed before each tick, since a login needs recent multicast and the ticks
                // themselves add to the silence.
                QVERIFY(multicastArrives(console, f));
                f.tick();
            }
            QTRY_COMPARE_WITH_TIMEOUT(console.receivedOfType(TestStation::TypeLogin).size(), 2, kWaitMs);
            // The last login is the automatic one; the first was sent before the edit and would
            // prove nothing.
            QCOMPARE(console.receivedOfType(TestStation::TypeLogin).last().payload, hornet3);

            // Read while the station still runs and after its second login, the moment at which an
            // edit left in the dialog would have been saved.
            QSettings saved("Karvona", "BrakkoClient");
            QCOMPARE(saved.value("RobotId").toString(), QString("3"));
            QCOMPARE(saved.value("RobotName").toString(), QString("Hornet"));
            QCOMPARE(saved.value("ServerAddress").toString(), QString("127.0.0.1"));

            // Opened again so that the fields are read as the operator would find them, whether
            // they are put back on closing or on opening.
            dialog.show();
            QCOMPARE(dialog.findChild<QLineEdit*>("lineEdit_Id")->text(), QString("3"));
            QCOMPARE(dialog.findChild<QLineEdit*>("lineEdit_name")->text(), QString("Hornet"));
            QCOMPARE(dialog.findChild<QLineEdit*>("lineEdit_Addr")->text(), QString("127.0.0.1"));
            dialog.hide();
        }
        // The next start links as red 3 again.
        StationFixture restarted(std::nullopt);
        QVERIFY(multicastArrives(console, restarted));
        restarted.tick();
        // The console outlives both stations and keeps its list, so the restarted station's login
        // is the third.
        QTRY_COMPARE_WITH_TIMEOUT(console.receivedOfType(TestStation::TypeLogin).size(), 3, kWaitMs);
        QCOMPARE(console.receivedOfType(TestStation::TypeLogin).last().payload, hornet3);
    }

    void longNamesAreCutToTheirFirstSixteenBytes()
    {
        TestConsole console;
        QVERIFY(console.listen());
        StationSettings settings;
        settings.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        settings.id = "4";
        StationFixture f(settings);
        QVERIFY(logIn(console, f));
        const QByteArray payload = console.receivedOfType(TestStation::TypeLogin).first().payload;
        // The name has 26 letters, and the field at offset 4 takes A to P. The cut counts bytes of
        // the encoded name, not characters.
        QCOMPARE(payload.mid(4, 16), QByteArray("ABCDEFGHIJKLMNOP"));
        // Red 4 is index 3, low byte first. Finding it intact at offset 20 shows that the long
        // name did not run over into the bytes behind it.
        QCOMPARE(payload.mid(20), QByteArray::fromHex("0300"));
        QVERIFY(Access::backgroundLabel(f.station())->pictureStyle().contains("bg_red.png"));
    }

    // The second row matters most: the console refuses robot 7, but the operator knows it as BLUE
    // 2, and that is the number the line must give.
    void refusedLoginShowsTheShownNumberThenTheDisconnect_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("team");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("red 3") << "3" << 0 << "Msg:RED 3 already exists!";
        QTest::newRow("blue 2, robot 7") << "2" << 1 << "Msg:BLUE 2 already exists!";
    }
    void refusedLoginShowsTheShownNumberThenTheDisconnect()
    {
        QFETCH(QString, number);
        QFETCH(int, team);
        QFETCH(QString, refusal);
        TestConsole console;
        // Set before the console listens, so that the very first login meets the refusal.
        console.refuseLogins = true;
        QVERIFY(console.listen());
        StationSettings settings;
        settings.id = number;
        settings.team = team;
        StationFixture f(settings);

        Access::loginRequest(f.station(), LOGIN_REQ_CONNECT);
        QTRY_VERIFY_WITH_TIMEOUT(!Access::connected(f.station()), kWaitMs);
        // The success line belongs to the TCP connection, which stands before the console has
        // answered the login. A refused login therefore shows success, refusal and disconnect, in
        // that order.
        QCOMPARE(f.lines(), (QStringList{"Info:Connect to server success!", refusal,
                                         "Info:Disconnected from server!"}));
        QCOMPARE(f.text("ownNameLabel"), QString("--"));
    }

    void refusedConnectionAndInvalidSavedIdReportFailure_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("line");
        QTest::newRow("nobody listens") << false << "3" << "Info:Connect to server failed!";
        // A settings file edited by hand: blue and 9 would be robot 14.
        QTest::newRow("robot id 14") << true << "9" << "Info:Robot ID not valid!";
    }
    // Each row leaves one cause of failure. Without a listener the id is good (blue 3, robot 8),
    // so the connection fails; with a listener the id is not, so the failure comes from the id
    // check.
    void refusedConnectionAndInvalidSavedIdReportFailure()
    {
        QFETCH(bool, listening);
        QFETCH(QString, id);
        QFETCH(QString, line);
        TestConsole console;
        if (listening)
            QVERIFY(console.listen());
        StationSettings settings;
        settings.id = id;
        settings.team = 1;
        StationFixture f(settings);
        Access::loginRequest(f.station(), LOGIN_REQ_CONNECT);
        QVERIFY(!Access::connected(f.station()));
        QCOMPARE(f.lines(), QStringList{line});
        QCOMPARE(f.dialog().findChild<QLabel*>("label_msg")->text(), QString("Connection failed!"));
        // For robot 14 this shows that the id is checked before anything is sent, as the console
        // was there to receive it.
        QVERIFY(console.received.isEmpty());
    }

    void onlyDatagramsFromTheTypedAddressCount()
    {
        TestConsole console;
        TestConsole other("127.0.0.2");
        QVERIFY(console.listen());
        StationFixture f;
        QVERIFY(logIn(console, f));

        Access::multicastSilence(f.station()) = 4;
        // A status of 100 seconds would set the clock to 01:40. Sent ahead of the right console's
        // 299, these show that foreign datagrams do not hold up the ones behind them; as the later
        // status would overwrite theirs, the proof that they are dropped comes in the second part.
        other.multicast(TestStation::TypeGameStatus, statusOf(100));
        other.multicast(TestStation::TypeGameStatus, statusOf(100));
        console.multicast(TestStation::TypeGameStatus, statusOf(299));
        QTRY_COMPARE_WITH_TIMEOUT(Access::multicastSilence(f.station()), 0, kWaitMs);
        QCOMPARE(f.text("clockLabel"), QString("04:59"));

        // The other console alone: read and dropped, no activity.
        Access::multicastSilence(f.station()) = 4;
        other.multicast(TestStation::TypeGameStatus, statusOf(100));
        // A fixed wait, since nothing is meant to change and there is no condition to wait for. It
        // gives the datagram time to be read before the count is seen still at 4.
        QTest::qWait(200);
        QCOMPARE(Access::multicastSilence(f.station()), 4);
        QCOMPARE(f.text("clockLabel"), QString("04:59"));
    }

    void aHostNameConnectsButHearsNoMulticast()
    {
        TestConsole console;
        QVERIFY(console.listen());
        StationSettings settings;
        // A name is enough to open the connection, but the senders of datagrams are compared with
        // what was typed, and a name matches none of them.
        settings.address = "localhost";
        StationFixture f(settings);
        // The operator logs in once the start-up silence has passed.
        f.ticks(2);
        QVERIFY(logIn(console, f));
        // Eight ticks go past the seventh, on which a link that had multicast and lost it is
        // dropped. This link never had any, so it must stay.
        for (int tick = 1; tick <= 8; ++tick) {
            console.multicast(TestStation::TypeGameStatus, statusOf(299));
            // Time for the datagram to be read before the tick; otherwise the test could pass
            // merely because the station had not looked yet.
            QTest::qWait(20);
            f.tick();
        }
        // Connected all along, never hearing a status.
        QVERIFY(Access::connected(f.station()));
        // The text of a HUD that has had no status. One accepted datagram of 299 seconds would
        // have made it 04:59.
        QCOMPARE(f.text("clockLabel"), QString("05:00"));
        QVERIFY(f.text("warningLabel").contains("Data link error!"));
    }

    // One number holds the phase. Above 305 it is preparation, shown in the centre as the value
    // less 306: 493 - 306 = 187 seconds, 03:07. From 305 down to 301 the digit is the value less
    // 300, 300 is the go, and below that the clock shows the value itself. The rows sit on the
    // edges of these ranges.
    void matchStatusByPhase_data()
    {
        QTest::addColumn<quint32>("timeLeft");
        QTest::addColumn<QString>("centre");
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QString>("digit");
        QTest::addColumn<bool>("countdown");
        QTest::addColumn<bool>("goImage");
        QTest::newRow("preparation over") << 306u << "00:00" << "05:00" << "" << false << false;
        QTest::newRow("preparation 3:07") << 493u << "03:07" << "05:00" << "" << false << false;
        // 6306 - 306 = 6000 seconds, which is 100 minutes: the minutes may grow to three digits
        // and are neither cut nor turned into hours.
        QTest::newRow("100 minutes of preparation") << 6306u << "100:00" << "05:00" << "" << false << false;
        // The clock's text tells who wrote it: the countdown writes 5:00 without a leading zero,
        // while 05:00 is the untouched text of a new HUD, which the preparation leaves alone.
        QTest::newRow("countdown 5") << 305u << "" << "5:00" << "5" << true << false;
        QTest::newRow("countdown 1") << 301u << "" << "5:00" << "1" << true << false;
        QTest::newRow("go") << 300u << "" << "5:00" << "" << true << true;
        QTest::newRow("fight") << 299u << "" << "04:59" << "" << false << false;
        QTest::newRow("time up") << 0u << "" << "00:00" << "" << false << false;
    }
    void matchStatusByPhase()
    {
        QFETCH(quint32, timeLeft);
        QFETCH(QString, centre);
        QFETCH(QString, clock);
        QFETCH(QString, digit);
        QFETCH(bool, countdown);
        QFETCH(bool, goImage);
        // A new station for each row, so nothing seen here is left over from another phase.
        // Changes from one phase to the next have their own tests below.
        StationFixture f;
        Access::parse(f.station(), message(TestStation::TypeGameStatus, statusOf(timeLeft)));
        QCOMPARE(Access::centerLabel(f.station())->text(), centre);
        QCOMPARE(f.text("clockLabel"), clock);
        QCOMPARE(Access::countdownLabel(f.station())->text(), digit);
        QCOMPARE(Access::countdown(f.station()), countdown);
        // A QLabel holds either a text or a pixmap, so the go image also means an empty centre
        // text, as that row expects.
        QCOMPARE(!Access::centerLabel(f.station())->pixmap().isNull(), goImage);
        // The overlay covers the digits 5 to 1 only. At the go the countdown flag is still set,
        // but the overlay is already gone.
        QCOMPARE(Access::overlayLabel(f.station())->isVisible(), countdown && !goImage);
        QCOMPARE(Access::gameStatusSilence(f.station()), 0);
    }

    // A start pressed during the preparation stops its clock in the centre:
    // the countdown digit shows alone, not as one number with the clock.
    void theCountdownDigitShowsWithoutThePreparationClock()
    {
        StationFixture f;
        // Written as the offset plus the time to show: 165 seconds are 02:45.
        Access::parse(f.station(), message(TestStation::TypeGameStatus, statusOf(306 + 165)));
        QCOMPARE(Access::centerLabel(f.station())->text(), QString("02:45"));
        Access::parse(f.station(), message(TestStation::TypeGameStatus, statusOf(303)));
        QCOMPARE(Access::countdownLabel(f.station())->text(), QString("3"));
        QVERIFY(Access::centerLabel(f.station())->text().isEmpty());
    }

    // A countdown whose go never comes (a missed status at 300, a new
    // preparation, a match decided in the countdown, whose clock then stays
    // there) leaves neither its blur nor its digit over what follows.
    void aCountdownEndedWithoutItsGoLeavesNothingBehind_data()
    {
        QTest::addColumn<quint32>("timeLeft");
        QTest::addColumn<quint8>("winner");
        QTest::addColumn<QString>("clock");
        // The clock rows follow from the phase: 250 seconds are 04:10, while a new preparation
        // does not touch the clock and leaves the 5:00 that the countdown wrote.
        QTest::newRow("fight") << 250u << quint8(0xFF) << "04:10";
        QTest::newRow("new preparation") << 480u << quint8(0xFF) << "5:00";
        // The time is the same 303 as in the first status, so the winner alone must end the
        // countdown.
        QTest::newRow("decided in the countdown") << 303u << quint8(1) << "5:00";
    }
    void aCountdownEndedWithoutItsGoLeavesNothingBehind()
    {
        QFETCH(quint32, timeLeft);
        QFETCH(quint8, winner);
        QFETCH(QString, clock);
        StationFixture f;
        Access::parse(f.station(), message(TestStation::TypeGameStatus, statusOf(303)));
        // Makes sure the countdown was really up; without it the checks for its absence below
        // could pass on a station that never showed one.
        QVERIFY(Access::overlayLabel(f.station())->isVisible());
        ConsoleMatch match;
        match.timeLeft = timeLeft;
        match.winner = winner;
        // 0xFF stands in both fields while the match is undecided, and a decided one needs a real
        // reason beside its winner.
        match.reason = winner == 0xFF ? 0xFF : 0;
        Access::parse(f.station(), message(TestStation::TypeGameStatus, TestConsole::matchStatus(match)));
        QCOMPARE(f.text("clockLabel"), clock);
        QVERIFY(!Access::overlayLabel(f.station())->isVisible());
        QVERIFY(Access::countdownLabel(f.station())->text().isEmpty());
        QVERIFY(!Access::countdown(f.station()));
        // A result during the countdown opens the score window at once; only the preparation holds
        // it back.
        QCOMPARE(Access::scoreDlg(f.station())->isVisible(), winner != 0xFF);
    }

    void scoreWindowWaitsForTheEndOfThePreparation()
    {
        StationFixture f;
        ScoreDlg* score = Access::scoreDlg(f.station());
        ConsoleMatch match;
        match.winner = 1;
        match.reason = 2;
        // 400 lies above 305, in the preparation. The winner is already known here, so the phase
        // alone keeps the window closed.
        match.timeLeft = 400;
        Access::parse(f.station(), message(TestStation::TypeGameStatus, TestConsole::matchStatus(match)));
        QVERIFY(!score->isVisible());
        match.timeLeft = 0;
        Access::parse(f.station(), message(TestStation::TypeGameStatus, TestConsole::matchStatus(match)));
        QVERIFY(score->isVisible());
        QCOMPARE(score->findChild<QLabel*>("label_result")->text(), QString("Red Team Win! Timeout"));
        // The frame's centre is compared, title bar included, so the window as a whole sits in the
        // middle of the station.
        QCOMPARE(score->frameGeometry().center(), f.station().geometry().center());
        // A new preparation hides it again.
        match.timeLeft = 480;
        // The message still names a winner, so it is again the phase that hides the window and not
        // a cleared result.
        Access::parse(f.station(), message(TestStation::TypeGameStatus, TestConsole::matchStatus(match)));
        QVERIFY(!score->isVisible());
    }

    void gameControlCodes()
    {
        TestConsole console;
        QVERIFY(console.listen());
        StationFixture f;
        QVERIFY(logIn(console, f));
        QLabel* centre = Access::centerLabel(f.station());
        QLabel* overlay = Access::overlayLabel(f.station());
        ScoreDlg* score = Access::scoreDlg(f.station());
        // True when the code changed the message panel.
        const auto control = [&](quint8 code) {
            // Whole lists are compared rather than their sizes, because a start replaces the
            // panel's one line by another and leaves the count at one.
            const QStringList before = f.lines();
            console.send(TestStation::TypeGameControl, QByteArray(1, char(code)));
            return QTest::qWaitFor([&] { return f.lines() != before; }, 1000);
        };

        // Start: the panel begins afresh; the dialog and the score window close.
        f.dialog().show();
        // Both windows are opened first, so that their closing is the work of the start code.
        score->show();
        QVERIFY(control(0));
        QCOMPARE(f.lines(), QStringList{"Info:The competition has already started."});
        QVERIFY(!f.dialog().isVisible());
        QVERIFY(!score->isVisible());

        // Stop and shutdown: overlay and centre go.
        for (quint8 code : {quint8(1), quint8(3)}) {
            // Put back for each code, or the second would be tested on a HUD the first had already
            // cleared.
            overlay->show();
            centre->setText("00:10");
            QVERIFY(control(code));
            QVERIFY(!overlay->isVisible());
            QVERIFY(centre->text().isEmpty());
        }
        QCOMPARE(f.lines().mid(1), (QStringList{"Info:Server stopped,Game over!", "Ctrl:Your robot has been shutdown."}));

        // Reset: the clock, the countdown digit and the score window too, no line.
        Access::countdownLabel(f.station())->setText("3");
        overlay->show();
        score->show();
        // False comes only after the full second has passed without a new line. That second also
        // gives the station time to handle the reset before the labels are read below.
        QVERIFY(!control(2));
        QCOMPARE(f.text("clockLabel"), QString("00:00"));
        QVERIFY(Access::countdownLabel(f.station())->text().isEmpty());
        QVERIFY(!overlay->isVisible());
        QVERIFY(!score->isVisible());

        // Any other code does nothing.
        QVERIFY(!control(4));
        // Start, stop and shutdown wrote one line each; the reset and the unknown code added none.
        QCOMPARE(f.lines().size(), 3);
    }

    void consoleTextsAndChatArePlainText()
    {
        TestConsole console;
        QVERIFY(console.listen());
        StationFixture f;
        QVERIFY(logIn(console, f));

        // Taken as rich text, the tags would disappear from the panel's plain text. Finding them
        // in the line shows that the console's text is not interpreted.
        console.send(TestStation::TypeText, gbk(QString::fromUtf8("<b>红方</b> 警告")));
        // The length is given because the constructor would otherwise stop at the zero byte. All 8
        // bytes are sent, and the station shows the three before the zero.
        console.send(TestStation::TypeText, QByteArray("cut\0here", 8));
        console.send(TestStation::TypeText, QByteArray());
        // A text whose sender is not the server makes no line.
        console.send(TestStation::TypeText, "from a station", 3);
        console.send(TestStation::TypeWarning, QByteArray(1, '\1'));
        // Five lines: the connection, three texts and the warning. As TCP keeps the order and the
        // warning goes last, the text from sender 3 has been passed over by the time the fifth
        // line appears.
        QTRY_COMPARE_WITH_TIMEOUT(f.lines().size(), 5, kWaitMs);
        QCOMPARE(f.lines().mid(1), (QStringList{QString::fromUtf8("Msg:<b>红方</b> 警告"), "Msg:cut", "Msg:",
                                                "Ctrl:Server warning"}));
        QVERIFY(Access::overlayLabel(f.station())->isVisible());
        QVERIFY(Access::overlayLabel(f.station())->styleSheet().contains("warning.png"));

        // The operator's chat goes out in GBK and is shown as typed.
        f.dialog().szMsg = QString::fromUtf8("<i>收到</i>");
        Access::loginRequest(f.station(), LOGIN_REQ_SEND_MSG);
        QTRY_COMPARE_WITH_TIMEOUT(console.receivedOfType(TestStation::TypeText).size(), 1, kWaitMs);
        const StationMessage chat = console.receivedOfType(TestStation::TypeText).first();
        // Red 3 signs its chat with its index, 2, as in the login.
        QCOMPARE(chat.sender, quint8(2));
        QCOMPARE(chat.payload, gbk(QString::fromUtf8("<i>收到</i>")));
        QCOMPARE(f.lines().last(), QString::fromUtf8("Msg:Send Msg[<i>收到</i>] to server"));
    }

    void aMessageCutByTheEndOfAReadIsCompletedByTheNext()
    {
        TestConsole console;
        QVERIFY(console.listen());
        StationFixture f;
        QVERIFY(logIn(console, f));

        const QByteArray first = message(TestStation::TypeText, "first");
        const QByteArray cut = message(TestStation::TypeText, "second, cut in two");
        const QByteArray third = message(TestStation::TypeText, "third");
        // Nine bytes of the second message: its five header bytes and the first four of its text.
        // The length is known, the text is not complete.
        console.sendRaw(first + cut.left(9));
        // Waiting for the kept bytes makes sure the first read is over before the rest is sent.
        // Sent at once, both parts could arrive in one read and nothing would have been cut.
        QTRY_VERIFY_WITH_TIMEOUT(!Access::tcpBacklog(f.station()).isEmpty(), kWaitMs);
        QCOMPARE(f.lines().last(), QString("Msg:first"));
        // The third message follows directly, to show that the walk goes on correctly behind the
        // completed one.
        console.sendRaw(cut.mid(9) + third);
        QTRY_COMPARE_WITH_TIMEOUT(f.lines().size(), 4, kWaitMs);
        QCOMPARE(f.lines().mid(1), (QStringList{"Msg:first", "Msg:second, cut in two", "Msg:third"}));
        QVERIFY(Access::tcpBacklog(f.station()).isEmpty());
    }

    // A cut message is kept for the next read up to a bound that holds what
    // the console sends; a header announcing more is a false length, dropped
    // with its read, and the next read starts clean.
    void aCutMessageIsKeptUpToTheBound_data()
    {
        QTest::addColumn<QByteArray>("cut");
        QTest::addColumn<QByteArray>("rest");
        QTest::addColumn<QStringList>("shown");
        // The header takes five bytes, so this text makes a message of exactly 4096.
        const QByteArray longest(4096 - 5, 'x');
        // Cut at 100 bytes: the header and its length are there, and the station must decide from
        // the length alone whether to keep the part.
        QTest::newRow("4096 bytes, completed") << message(TestStation::TypeText, longest).left(100)
                                               << message(TestStation::TypeText, longest).mid(100)
                                               << QStringList{"Msg:" + QString(longest), "Msg:after"};
        // One byte over the bound. The remaining 3997 bytes are all x, which read as a header
        // announce 0x7878 = 30840 bytes, so this read is dropped by the same rule and only the
        // text after it shows.
        QTest::newRow("4097 bytes, dropped") << message(TestStation::TypeText, longest + "x").left(100)
                                             << message(TestStation::TypeText, longest + "x").mid(100)
                                             << QStringList{"Msg:after"};
        QByteArray falseLength = QByteArray::fromHex("00ff01ffff") + QByteArray(10, 'y');
        QTest::newRow("65535 announced, 10 sent") << falseLength << QByteArray() << QStringList{"Msg:after"};
    }
    void aCutMessageIsKeptUpToTheBound()
    {
        QFETCH(QByteArray, cut);
        QFETCH(QByteArray, rest);
        QFETCH(QStringList, shown);
        TestConsole console;
        QVERIFY(console.listen());
        StationFixture f;
        QVERIFY(logIn(console, f));
        // Created after the login, so the spy counts only reads caused by the parts sent below.
        QSignalSpy reads(Access::tcpSocket(f.station()), &QTcpSocket::readyRead);

        console.sendRaw(cut);
        QTRY_VERIFY_WITH_TIMEOUT(!reads.isEmpty(), kWaitMs);
        if (!rest.isEmpty()) {
            // Each part in a read of its own.
            reads.clear();
            console.sendRaw(rest);
            QTRY_VERIFY_WITH_TIMEOUT(!reads.isEmpty(), kWaitMs);
        }
        // Each row ends with a good message. It shows that the station has not lost its place in
        // the stream and marks the moment when the panel can be compared.
        console.send(TestStation::TypeText, "after");
        QTRY_COMPARE_WITH_TIMEOUT(f.lines().last(), QString("Msg:after"), kWaitMs);
        QCOMPARE(f.lines().mid(1), shown);
    }

    // A flood of console texts: the panel keeps its newest 200 lines, and a
    // long read is walked in slices with the HUD's other events between them.
    void aFloodOfTextsKeepsTheNewestLinesAndLetsOtherEventsIn()
    {
        TestConsole console;
        QVERIFY(console.listen());
        StationFixture f;
        QVERIFY(logIn(console, f));
        constexpr int texts = 20000;
        QByteArray flood;
        // The messages have 11 to 15 bytes each, together 288,890: far more than the station walks
        // in one slice.
        for (int n = 0; n < texts; ++n)
            flood += message(TestStation::TypeText, "text " + QByteArray::number(n));

        // -1 means that no other event has run yet; the timer below replaces it with the bytes
        // still waiting.
        int walkedWhenAnEventRan = -1;
        QTcpSocket* socket = Access::tcpSocket(f.station());
        // Connected after the station's own handler, so it runs behind it on the same signal. It
        // fires for the first read only, while the flood is still being worked through.
        const auto armed = connect(socket, &QTcpSocket::readyRead, this, [&] {
            // Queued behind the slice the station has just walked.
            QTimer::singleShot(0, this, [&] { walkedWhenAnEventRan = int(Access::tcpBacklog(f.station()).size()); });
        }, Qt::SingleShotConnection);
        console.sendRaw(flood);
        // Thirty seconds instead of the usual five, for the 20000 lines to pass through the panel.
        QTRY_COMPARE_WITH_TIMEOUT(f.lines().last(), QString("Msg:text %1").arg(texts - 1), 30000);
        // If the signal never came, the connection would outlast the local variables its lambda
        // refers to.
        disconnect(armed);
        // Above 0, an event ran with bytes still to walk. 0 would mean that the read was finished
        // first, -1 that the event did not run at all.
        QVERIFY2(walkedWhenAnEventRan > 0, "the whole read was walked before any other event");
        QCOMPARE(f.lines().size(), 200);
        // The last 200 of texts 0 to 19999 begin with 19800.
        QCOMPARE(f.lines().first(), QString("Msg:text %1").arg(texts - 200));
    }

    void shortPayloadsAreSkippedAndTheWalkGoesOn()
    {
        StationFixture f;
        const QByteArray shortStatus = message(TestStation::TypeGameStatus, statusOf(100).left(43));
        const QByteArray shortRobot = message(TestStation::TypeRobotStatus, QByteArray(19, '\x30'));
        const QByteArray shortLogin = message(TestStation::TypeLogin, QByteArray(3, '\1'));
        // An empty payload has no code to read. Taken as code 0 it would start the match and write
        // a line.
        const QByteArray emptyControl = message(TestStation::TypeGameControl, QByteArray());
        const QByteArray shortFlag = message(TestStation::TypeMinimapVisible, QByteArray(3, '\1'));
        const QByteArray whole = message(TestStation::TypeGameStatus, statusOf(299));
        const QByteArray buffer = shortStatus + shortRobot + shortLogin + emptyControl + shortFlag + whole;
        // The return value is the number of bytes walked. All of them count here: a payload too
        // short for its type is stepped over by its announced length and does not stop the walk.
        QCOMPARE(Access::parse(f.station(), buffer), int(buffer.size()));
        // 04:59 comes from the last message. The short status would have set 01:40, and a walk
        // that stopped early would have left 05:00.
        QCOMPARE(f.text("clockLabel"), QString("04:59"));
        QVERIFY(f.lines().isEmpty());
        QVERIFY(!Access::minimapFrame(f.station())->isVisible());

        // A length past the end of the datagram stops the walk there.
        const QByteArray truncated = message(TestStation::TypeGameStatus, statusOf(100)).left(30);
        // Only the whole message counts as walked. The return value thus tells the caller where
        // the incomplete one begins.
        QCOMPARE(Access::parse(f.station(), whole + truncated), int(whole.size()));
        QCOMPARE(f.text("clockLabel"), QString("04:59"));
    }

    void namesText()
    {
        StationFixture f;   // red 3
        Access::parse(f.station(),
                      message(TestStation::TypeNames, TestConsole::names(namesFields("D1", "Lions", "D2", "Sharks"))));
        QCOMPARE(f.text("redDrawLabel"), QString("D1"));
        QCOMPARE(f.text("redNameLabel"), QString("Lions"));
        QCOMPARE(f.text("blueDrawLabel"), QString("D2"));
        QCOMPARE(f.text("blueNameLabel"), QString("Sharks"));
        QCOMPARE(f.text("ownNameLabel"), QString("RED 3"));

        // A ";" in a team name shifts every later field by one.
        Access::parse(f.station(),
                      message(TestStation::TypeNames, TestConsole::names(namesFields("D1", "Red;Lions", "D2", "Sharks"))));
        QCOMPARE(f.text("redNameLabel"), QString("Red"));
        QCOMPARE(f.text("blueDrawLabel"), QString("Lions"));
        QCOMPARE(f.text("blueNameLabel"), QString("D2"));
        // The extra field moves RED 2 to position 6, where red 3 looks for its own name.
        QCOMPARE(f.text("ownNameLabel"), QString("RED 2"));

        // Too few fields: nothing; too few for the own robot: its name stays.
        Access::parse(f.station(), message(TestStation::TypeNames, "a;b;c"));
        QCOMPARE(f.text("redDrawLabel"), QString("D1"));
        // Five fields are enough for the four team labels, but position 6 does not exist, so the
        // own name keeps its last text.
        Access::parse(f.station(), message(TestStation::TypeNames, "a;b;c;d;RED 1"));
        QCOMPARE(f.text("redDrawLabel"), QString("a"));
        QCOMPARE(f.text("ownNameLabel"), QString("RED 2"));
    }

    void minimapFlag()
    {
        StationFixture f;
        QLabel* minimap = Access::minimapFrame(f.station());
        Access::parse(f.station(), message(TestStation::TypeMinimapVisible, TestConsole::u32(3)));
        QVERIFY(minimap->isVisible());
        // Bit 0 alone decides: 3 shows the map and 2 hides it, although 2 is not zero either.
        Access::parse(f.station(), message(TestStation::TypeMinimapVisible, TestConsole::u32(2)));
        QVERIFY(!minimap->isVisible());
    }

    void watchdogDropsASilentLinkOnTheSeventhTickAndLogsInOnTheTenthAfter()
    {
        TestConsole console;
        QVERIFY(console.listen());
        StationFixture f;
        QVERIFY(multicastArrives(console, f));
        QVERIFY(logIn(console, f));
        // A match status just before the multicast stops.
        QVERIFY(multicastArrives(console, f));
        // Both silence counts now stand at 0, so the ticks below are counted from a known start.
        QTRY_COMPARE_WITH_TIMEOUT(Access::gameStatusSilence(f.station()), 0, kWaitMs);

        for (int tick = 1; tick <= 6; ++tick) {
            f.tick();
            QVERIFY2(Access::connected(f.station()), qPrintable(QString("tick %1").arg(tick)));
        }
        f.tick();
        QVERIFY(!Access::connected(f.station()));
        QCOMPARE(f.lines().last(), QString("Info:Disconnected from server!"));
        QTRY_COMPARE_WITH_TIMEOUT(console.stationCount(), 0, kWaitMs);

        // Fresh multicast: the tenth tick without a connection logs in again.
        int ticksWithoutLink = 1;
        while (!Access::connected(f.station()) && ticksWithoutLink < 20) {
            // Fresh multicast on each tick, so that the count of ticks is the only thing the login
            // waits for.
            QVERIFY(multicastArrives(console, f));
            f.tick();
            ++ticksWithoutLink;
        }
        QCOMPARE(ticksWithoutLink, 10);
        QTRY_COMPARE_WITH_TIMEOUT(console.receivedOfType(TestStation::TypeLogin).size(), 2, kWaitMs);
        QVERIFY(f.lines().contains("Info:Connect to server success!"));
    }

    void watchdogTimerDropsTheLinkThreeSecondsAfterTheLastDatagram()
    {
        TestConsole console;
        QVERIFY(console.listen());
        StationFixture f;
        QVERIFY(logIn(console, f));
        QVERIFY(multicastArrives(console, f));
        QElapsedTimer sinceLast;
        sinceLast.start();
        // Here the station's own timer makes the ticks, so this test alone measures their real
        // pace.
        Access::startWatchdog(f.station());
        // The wait is longer than the upper limit below, so that a late drop is reported with its
        // time and not just as a wait that ran out.
        QTRY_VERIFY_WITH_TIMEOUT(!Access::connected(f.station()), 8000);
        const qint64 elapsed = sinceLast.elapsed();
        QVERIFY2(elapsed >= 2800 && elapsed < 5500, qPrintable(QString::number(elapsed)));
    }

    void noReconnectWithTheDialogOpenOrAutomaticReconnectionOff_data()
    {
        QTest::addColumn<bool>("dialogOpen");
        QTest::addColumn<bool>("autoReconnect");
        QTest::newRow("dialog open") << true << true;
        QTest::newRow("automatic reconnection off") << false << false;
    }
    void noReconnectWithTheDialogOpenOrAutomaticReconnectionOff()
    {
        QFETCH(bool, dialogOpen);
        QFETCH(bool, autoReconnect);
        TestConsole console;
        QVERIFY(console.listen());
        StationSettings settings;
        settings.autoReconnect = autoReconnect;
        StationFixture f(settings);
        if (dialogOpen)
            f.dialog().show();
        // Well past the tenth tick, on which a login would otherwise have come.
        for (int tick = 0; tick < 25; ++tick) {
            QVERIFY(multicastArrives(console, f));
            f.tick();
        }
        QVERIFY(!Access::connected(f.station()));
        QVERIFY(console.received.isEmpty());
        // The count starts at 10 and each tick adds one. A status arrived before each tick, but
        // without a link it does not put this count back; only the multicast silence returns to 0.
        QCOMPARE(Access::gameStatusSilence(f.station()), 10 + 25);

        // The first tick after the dialog closes (or the switch is on) logs in.
        f.dialog().hide();
        // Both obstacles are removed whichever row runs. One tick is then enough, because the
        // ticks without a link have long passed ten.
        f.dialog().bAutoReconnect = true;
        QVERIFY(multicastArrives(console, f));
        f.tick();
        QVERIFY(Access::connected(f.station()));
    }

    void disconnectionClearsTheHud()
    {
        TestConsole console;
        QVERIFY(console.listen());
        StationFixture f;
        QVERIFY(logIn(console, f));
        ConsoleRobot own;
        own.address = 0x33;
        own.hp = 500;
        own.x = 40;
        own.y = 50;
        ConsoleRobot mate;
        mate.address = 0x11;
        mate.hp = 700;
        mate.x = 10;
        mate.y = 20;
        // One buffer with three messages fills the HUD: the own robot, a teammate and the minimap.
        Access::parse(f.station(), message(TestStation::TypeRobotStatus, TestConsole::robotStatus(own))
                                       + message(TestStation::TypeRobotStatus, TestConsole::robotStatus(mate))
                                       + message(TestStation::TypeMinimapVisible, TestConsole::u32(1)));
        // These checks make sure there is something to clear; the placeholders alone could also be
        // those of a HUD that was never filled.
        QCOMPARE(Access::ownAddress(f.station()), quint8(0x33));
        QVERIFY(Access::teammate(f.station(), 0).row->isVisibleTo(&f.station()));
        // The link drops in the start countdown.
        Access::parse(f.station(), message(TestStation::TypeGameStatus, statusOf(303)));
        QVERIFY(Access::overlayLabel(f.station())->isVisible());

        // The console ends the connection, so the clearing is tested without the watchdog or the
        // operator taking part.
        console.closeStations();
        QTRY_VERIFY_WITH_TIMEOUT(!Access::connected(f.station()), kWaitMs);
        QCOMPARE(f.lines().last(), QString("Info:Disconnected from server!"));
        for (const char* label : {"ownNumberLabel", "ownNameLabel", "ownTypeLabel", "hpValueLabel",
                                  "redNameLabel", "blueNameLabel", "blueDrawLabel", "redDrawLabel"})
            QCOMPARE(f.text(label), QString("--"));
        QCOMPARE(f.text("hpMaxLabel"), QString("/--"));
        QCOMPARE(Access::hpBar(f.station())->value(), 0);
        // 0 means that the own robot is not known, as before the first robot status.
        QCOMPARE(Access::ownAddress(f.station()), quint8(0));
        QVERIFY(!Access::ownMarker(f.station())->isVisible());
        QVERIFY(!Access::minimapFrame(f.station())->isVisible());
        // All slots are looked at, not just the one the teammate took: each must be both free and
        // hidden, so that the next link can assign it anew.
        for (int slot = 0; slot < TEAMMATE_SLOT_COUNT; ++slot) {
            QCOMPARE(Access::teammate(f.station(), slot).ucRobotId, TEAMMATE_SLOT_FREE);
            QVERIFY(!Access::teammate(f.station(), slot).row->isVisibleTo(&f.station()));
        }
        QVERIFY(f.dialog().findChild<QLabel*>("label_msg")->text().isEmpty());
        QVERIFY(!Access::overlayLabel(f.station())->isVisible());
        QVERIFY(Access::countdownLabel(f.station())->text().isEmpty());
        // The flag must go with the overlay and the digit, or the next link would begin as if a
        // countdown were still running.
        QVERIFY(!Access::countdown(f.station()));
    }
};

KARVONA_SCREEN_TEST_MAIN(TestStationLink)
#include "tst_link.moc"
