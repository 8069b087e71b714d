// The login dialog on its own: validation, the requests it emits, the
// connect statuses and the settings it keeps.
#include "logindlg.h"
#include "stationfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

namespace {

// Finds a child widget by object name and type at any depth. The result is null unless both match,
// and callers use it unchecked, so the names given here have to stay in step with the dialog's
// object names.
template <typename Widget>
Widget* part(LoginDlg& dialog, const char* name)
{
    return dialog.findChild<Widget*>(name);
}

QString statusLine(LoginDlg& dialog)
{
    return part<QLabel>(dialog, "label_msg")->text();
}

// Reduces the recorded emissions to their first argument, in order of emission, so that one
// comparison covers both which requests were sent and their sequence.
QList<int> requests(const QSignalSpy& spy)
{
    QList<int> types;
    for (const QList<QVariant>& call : spy)
        types << call.first().toInt();
    return types;
}

// Fills the four input fields without confirming them; a test still has to click BTN_LOGIN. The
// team is the combo box index, 0 for red and 1 for blue.
void type(LoginDlg& dialog, const QString& address, const QString& name, int team, const QString& id)
{
    part<QLineEdit>(dialog, "lineEdit_Addr")->setText(address);
    part<QLineEdit>(dialog, "lineEdit_name")->setText(name);
    part<QComboBox>(dialog, "cb_team")->setCurrentIndex(team);
    part<QLineEdit>(dialog, "lineEdit_Id")->setText(id);
}

} // namespace

// Each test builds its own dialog and works it through its child widgets, as an operator would. A
// spy on loginRequest records what the dialog asks for, and setConnectStatus plays the answer of
// the connection. Settings are what outlives a dialog, so the tests of saving destroy one dialog
// and read the values back through another.
class TestLoginDlg : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and before each data row. Without it, an address
    // saved by one test would fill the fields of the next dialog.
    void init() { clearStationSettings(); }

    void aFreshInstallationShowsEmptyFieldsRedAndTheSwitchOn()
    {
        LoginDlg dialog;
        QVERIFY(part<QLineEdit>(dialog, "lineEdit_Addr")->text().isEmpty());
        QVERIFY(part<QLineEdit>(dialog, "lineEdit_name")->text().isEmpty());
        QVERIFY(part<QLineEdit>(dialog, "lineEdit_Id")->text().isEmpty());
        QCOMPARE(part<QComboBox>(dialog, "cb_team")->currentIndex(), 0);
        QVERIFY(part<QCheckBox>(dialog, "cb_auto_reconnect")->isChecked());
        // The public member is checked beside the check box because the two could start out of
        // step.
        QVERIFY(dialog.bAutoReconnect);
        QCOMPARE(dialog.nRobotId, 0);
        QCOMPARE(part<QPushButton>(dialog, "BTN_LOGIN")->text(), QString("Login"));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dialog.size(), QSize(515, 385));
    }

    void loginChecksTheAddressAndTheNumber_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("team");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QList<int>>("emitted");
        QTest::addColumn<int>("robotId");
        QTest::addColumn<QString>("status");
        // The order is part of the expectation: the robot's details go out before the request to
        // connect.
        const QList<int> connect{LOGIN_REQ_SET_INFO, LOGIN_REQ_CONNECT};
        // Seven characters is the shortest address accepted here; the six of "1.2.34" below are
        // refused. A red number is the robot id as it stands, so red 2 gives 2.
        QTest::newRow("seven characters pass") << "1.2.3.4" << 0 << "2" << connect << 2 << "Sending request...";
        // Blue robots follow the five red ones: 3 + 5 = 8.
        QTest::newRow("blue 3 is robot 8") << "10.0.0.1" << 1 << "3" << connect << 8 << "Sending request...";
        QTest::newRow("six characters") << "1.2.34" << 0 << "2" << QList<int>() << 0 << "Server address not valid!";
        // Numbers 0 and 6 lie just outside the range 1 to 5. The expected id is 0 because no
        // earlier robot was saved, so a rejection has nothing to keep.
        QTest::newRow("red 0") << "10.0.0.1" << 0 << "0" << QList<int>() << 0 << "Robot ID not valid!";
        QTest::newRow("blue 6") << "10.0.0.1" << 1 << "6" << QList<int>() << 0 << "Robot ID not valid!";
        QTest::newRow("not a number") << "10.0.0.1" << 1 << "x2" << QList<int>() << 0 << "Robot ID not valid!";
    }
    void loginChecksTheAddressAndTheNumber()
    {
        QFETCH(QString, address);
        QFETCH(int, team);
        QFETCH(QString, number);
        QFETCH(QList<int>, emitted);
        QFETCH(int, robotId);
        QFETCH(QString, status);
        LoginDlg dialog;
        QSignalSpy spy(&dialog, &LoginDlg::loginRequest);
        // The semicolons are there to be stripped: an accepted login has to leave "ab" as the
        // robot name.
        type(dialog, address, "a;b;", team, number);
        part<QPushButton>(dialog, "BTN_LOGIN")->click();
        QCOMPARE(requests(spy), emitted);
        QCOMPARE(dialog.nRobotId, robotId);
        QCOMPARE(statusLine(dialog), status);
        // An accepted login disables the button while the answer is awaited; a rejected one leaves
        // it enabled so the input can be corrected.
        QCOMPARE(part<QPushButton>(dialog, "BTN_LOGIN")->isEnabled(), emitted.isEmpty());
        if (!emitted.isEmpty())
            QCOMPARE(dialog.szRobotName, QString("ab"));
    }

    // A number outside 1-5 would name a robot of the other team (red 7 is
    // blue 2): rejected as typed, it leaves the robot the station had; read
    // from hand-edited settings, it gives none.
    void aRejectedNumberNamesNoOtherRobot()
    {
        StationSettings saved;
        writeStationSettings(saved);
        LoginDlg dialog;
        QCOMPARE(dialog.nRobotId, 3);
        // Address and name repeat the saved ones, so the number alone can cause the rejection.
        type(dialog, saved.address, saved.name, 0, "7");
        part<QPushButton>(dialog, "BTN_LOGIN")->click();
        QCOMPARE(statusLine(dialog), QString("Robot ID not valid!"));
        QCOMPARE(dialog.nRobotId, 3);

        saved.id = "7";
        writeStationSettings(saved);
        // A new dialog is needed because the settings are read on construction. With no earlier
        // robot to fall back on, the id is 0 here, not 3.
        QCOMPARE(LoginDlg().nRobotId, 0);
    }

    // The station connects to and hears the multicast from the saved address
    // until Login confirms another: an edit cancelled changes nothing.
    void onlyLoginConfirmsATypedAddress()
    {
        writeStationSettings(StationSettings());
        LoginDlg dialog;
        part<QLineEdit>(dialog, "lineEdit_Addr")->setText("10.9.8.7");
        // serverAddress() gives the confirmed address, not the text in the field, so the two
        // differ until the click below.
        QCOMPARE(dialog.serverAddress(), QString("127.0.0.1"));
        part<QPushButton>(dialog, "BTN_LOGIN")->click();
        QCOMPARE(dialog.serverAddress(), QString("10.9.8.7"));
    }

    // A dialog left after a rejected edit opens again with the confirmed
    // fields and what the status line said of the link, not the rejection.
    void aRejectedEditLeftByItsCrossLeavesNoRejectionBehind_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("rejection");
        QTest::newRow("number 7") << "127.0.0.1" << "7" << "Robot ID not valid!";
        QTest::newRow("address 1.2.3") << "1.2.3" << "3" << "Server address not valid!";
    }
    void aRejectedEditLeftByItsCrossLeavesNoRejectionBehind()
    {
        QFETCH(QString, address);
        QFETCH(QString, number);
        QFETCH(QString, rejection);
        writeStationSettings(StationSettings());
        LoginDlg dialog;
        // This puts "Connect success!" on the status line, the text that has to come back at the
        // end. It precedes show() because a successful connect hides the dialog.
        dialog.setConnectStatus(CONNECT_OK);
        dialog.show();
        part<QLineEdit>(dialog, "lineEdit_Addr")->setText(address);
        part<QLineEdit>(dialog, "lineEdit_Id")->setText(number);
        part<QPushButton>(dialog, "BTN_LOGIN")->click();
        QCOMPARE(statusLine(dialog), rejection);
        part<QPushButton>(dialog, "BTN_CANCEL")->click();
        QVERIFY(!dialog.isVisible());

        // Showing the same dialog again is what puts the confirmed values back; no new dialog
        // reads the settings here.
        dialog.show();
        QCOMPARE(part<QLineEdit>(dialog, "lineEdit_Addr")->text(), QString("127.0.0.1"));
        QCOMPARE(part<QLineEdit>(dialog, "lineEdit_Id")->text(), QString("3"));
        QCOMPARE(statusLine(dialog), QString("Connect success!"));
    }

    void connectStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("button");
        QTest::newRow("ok") << int(CONNECT_OK) << "Connect success!" << "Disconnect";
        QTest::newRow("failed") << int(CONNECT_FAILED) << "Connection failed!" << "Connect";
        QTest::newRow("closed") << int(CONNECT_CLOSED) << "" << "Connect";
        QTest::newRow("id in use") << int(CONNECT_ID_IN_USE) << "ID already connnected!" << "Connect";
        // The value 9 matches none of the statuses above. The line keeps the text set by the
        // click, yet the button is enabled again and reads "Login".
        QTest::newRow("unknown") << 9 << "Sending request..." << "Login";
    }
    void connectStatuses()
    {
        QFETCH(int, status);
        QFETCH(QString, line);
        QFETCH(QString, button);
        LoginDlg dialog;
        dialog.show();
        type(dialog, "127.0.0.1", "n", 0, "1");
        // The click comes first so that the button is disabled and the line reads "Sending
        // request..."; the status then has something to undo.
        part<QPushButton>(dialog, "BTN_LOGIN")->click();
        dialog.setConnectStatus(status);
        QVERIFY(part<QPushButton>(dialog, "BTN_LOGIN")->isEnabled());
        QCOMPARE(statusLine(dialog), line);
        QCOMPARE(part<QPushButton>(dialog, "BTN_LOGIN")->text(), button);
        // Success closes the dialog; the other statuses leave it open for another try.
        QCOMPARE(dialog.isVisible(), status != CONNECT_OK);
    }

    void loginWhileConnectedAsksForADisconnect()
    {
        LoginDlg dialog;
        type(dialog, "127.0.0.1", "n", 0, "1");
        dialog.setConnectStatus(CONNECT_OK);
        // The spy is attached after the status is set, so it records just what the click emits.
        QSignalSpy spy(&dialog, &LoginDlg::loginRequest);
        part<QPushButton>(dialog, "BTN_LOGIN")->click();
        // While connected, the same button asks to disconnect, and the robot's details still go
        // out first.
        QCOMPARE(requests(spy), (QList<int>{LOGIN_REQ_SET_INFO, LOGIN_REQ_DISCONNECT}));
    }

    void onlyASuccessfulConnectSavesTheFieldsAsTyped()
    {
        {
            LoginDlg dialog;
            type(dialog, "192.168.1.20", "a;b;", 1, "3");
            part<QPushButton>(dialog, "BTN_LOGIN")->click();
            // The fields were valid and the request went out, so the failed connection is the sole
            // reason that nothing is saved.
            dialog.setConnectStatus(CONNECT_FAILED);
        }
        QVERIFY(!QSettings("Karvona", "BrakkoClient").contains("ServerAddress"));
        {
            LoginDlg dialog;
            type(dialog, "192.168.1.20", "a;b;", 1, "3");
            part<QPushButton>(dialog, "BTN_LOGIN")->click();
            dialog.setConnectStatus(CONNECT_OK);
        }
        LoginDlg reopened;
        QCOMPARE(part<QLineEdit>(reopened, "lineEdit_Addr")->text(), QString("192.168.1.20"));
        // The name is saved with its semicolons and stripped again on loading: the field shows
        // "a;b;" while szRobotName is "ab".
        QCOMPARE(part<QLineEdit>(reopened, "lineEdit_name")->text(), QString("a;b;"));
        QCOMPARE(part<QComboBox>(reopened, "cb_team")->currentIndex(), 1);
        QCOMPARE(reopened.serverAddress(), QString("192.168.1.20"));
        QCOMPARE(reopened.szRobotName, QString("ab"));
        // The id is worked out again from the saved team and number: blue 3 gives 3 + 5 = 8.
        QCOMPARE(reopened.nRobotId, 8);
    }

    void theSwitchIsSavedAtOnce()
    {
        {
            LoginDlg dialog;
            // A click toggles the box, which starts switched on in cleared settings, so this turns
            // it off.
            part<QCheckBox>(dialog, "cb_auto_reconnect")->click();
            QVERIFY(!dialog.bAutoReconnect);
        }
        LoginDlg reopened;
        QVERIFY(!reopened.bAutoReconnect);
        QVERIFY(!part<QCheckBox>(reopened, "cb_auto_reconnect")->isChecked());
        // Saving the switch must not save the connection fields with it; those wait for a
        // successful connect.
        QVERIFY(!QSettings("Karvona", "BrakkoClient").contains("ServerAddress"));
    }

    void chat()
    {
        LoginDlg dialog;
        QSignalSpy spy(&dialog, &LoginDlg::loginRequest);
        auto* box = part<QTextEdit>(dialog, "textEdit_MSG");
        box->setPlainText("ready");
        part<QPushButton>(dialog, "BTN_SEND_MSG")->click();
        QCOMPARE(statusLine(dialog), QString("Please connect to server first!"));
        QVERIFY(spy.isEmpty());

        dialog.setConnectStatus(CONNECT_OK);
        // The text is not typed again: a refused message has to stay in the box, and the one sent
        // now is still "ready".
        part<QPushButton>(dialog, "BTN_SEND_MSG")->click();
        QCOMPARE(requests(spy), QList<int>{LOGIN_REQ_SEND_MSG});
        QCOMPARE(dialog.szMsg, QString("ready"));
        QVERIFY(box->toPlainText().isEmpty());
        part<QPushButton>(dialog, "BTN_SEND_MSG")->click();  // an empty box sends nothing
        // The count is still the one from the message sent above.
        QCOMPARE(spy.size(), 1);
    }
};

KARVONA_SCREEN_TEST_MAIN(TestLoginDlg)
#include "tst_logindlg.moc"
