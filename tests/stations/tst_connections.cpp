// The console's side of the station connections over real TCP sockets:
// login and its refusal, the walk of reads that hold several messages or cut
// one, disconnection, and the TCP senders.
#include "consoleaccess.h"
#include "frameformat.h"
#include "modulesimulator.h"
#include "teststation.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using Access = BrakkoServerTestAccess;

namespace {

constexpr int kWaitMs = 5000;
// Lines one connection may log at once.
constexpr int kConnectionLogBurst = 20;

bool logContains(BrakkoServer& console, const QString& line)
{
    return Access::logLines(console).contains(line);
}

} // namespace

class TestConnections : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        console = std::make_unique<BrakkoServer>();
        Access::stopTimers(*console);
    }

    void cleanup()
    {
        stations.clear();
        console.reset();
    }

    void loginBindsTheRobotSlot()
    {
        TestStation& station = connectStation();
        QTRY_VERIFY_WITH_TIMEOUT(logContains(*console, "New client connected,127.0.0.1"), kWaitMs);

        // A 16-byte name fills the field without a terminating zero.
        station.login(2, "ABCDEFGHIJKLMNOP");
        RobotRow* row = Access::row(*console, 2);
        QTRY_COMPARE_WITH_TIMEOUT(row->online, quint8(1), kWaitMs);
        QVERIFY(row->socket);
        QCOMPARE(row->nameLabel->text(), QString("ABCDEFGHIJKLMNOP"));
        QVERIFY(logContains(*console, "Login request,robot:[Red-3].ABCDEFGHIJKLMNOP,version:2.0.0.3"));
        QTest::qWait(50);
        QVERIFY(station.tcpMessages.isEmpty());  // a successful login gets no reply
        QVERIFY(station.isConnected());
    }

    void stationNamesAreShownAsPlainText()
    {
        TestStation& station = connectStation();
        station.login(7, "<b>x</b><img>");
        RobotRow* row = Access::row(*console, 7);
        QTRY_COMPARE_WITH_TIMEOUT(row->online, quint8(1), kWaitMs);
        QCOMPARE(row->nameLabel->textFormat(), Qt::PlainText);
        QCOMPARE(row->nameLabel->text(), QString("<b>x</b><img>"));
        QVERIFY(logContains(*console, "Login request,robot:[Blue-3].<b>x</b><img>,version:2.0.0.3"));
    }

    void secondLoginOnATakenSlotIsRefused()
    {
        TestStation& first = connectStation();
        first.login(4, "first");
        RobotRow* row = Access::row(*console, 4);
        QTRY_COMPARE_WITH_TIMEOUT(row->online, quint8(1), kWaitMs);
        QTcpSocket* owner = row->socket;

        TestStation& second = connectStation();
        second.login(4, "second");
        QTRY_VERIFY_WITH_TIMEOUT(!second.isConnected(), kWaitMs);
        QCOMPARE(second.tcpMessages.size(), 1);
        const StationMessage reply = second.tcpMessages.first();
        QCOMPARE(TestStation::message(reply.receiver, reply.sender, reply.type, reply.payload),
                 QByteArray::fromHex("04ff00040001000000"));

        QTest::qWait(50);
        QVERIFY(first.isConnected());
        QCOMPARE(row->socket, owner);
        QCOMPARE(row->nameLabel->text(), QString("first"));
        QVERIFY(logContains(*console, "Client disconnected,127.0.0.1"));

        // The owner repeating its login, for its robot or another taken one,
        // keeps its connection and its robot.
        TestStation& third = connectStation();
        third.login(2, "third");
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 2)->online, quint8(1), kWaitMs);
        first.login(4, "first again");
        first.login(2, "first again");
        QTest::qWait(200);
        QVERIFY(first.isConnected());
        QVERIFY(first.tcpMessages.isEmpty());
        QCOMPARE(row->socket, owner);
        QCOMPARE(row->nameLabel->text(), QString("first"));
        QCOMPARE(Access::row(*console, 2)->nameLabel->text(), QString("third"));
    }

    void disconnectFreesTheSlotForTheNextLogin()
    {
        TestStation& station = connectStation();
        station.login(6, "seven");
        RobotRow* row = Access::row(*console, 6);
        QTRY_COMPARE_WITH_TIMEOUT(row->online, quint8(1), kWaitMs);
        row->typeLabel->setText("Gun");
        row->hpBar->setValue(300);

        station.disconnectFromConsole();
        QTRY_COMPARE_WITH_TIMEOUT(row->online, quint8(0), kWaitMs);
        QCOMPARE(row->socket, nullptr);
        QCOMPARE(row->nameLabel->text(), QString("--"));
        QCOMPARE(row->typeLabel->text(), QString("--"));
        QCOMPARE(row->moduleLabel->text(), QString("--"));
        QCOMPARE(row->hpBar->value(), 0);
        QVERIFY(logContains(*console, "Client[Blue-2] disconnected,127.0.0.1"));

        TestStation& again = connectStation();
        again.login(6, "seven again");
        QTRY_COMPARE_WITH_TIMEOUT(row->online, quint8(1), kWaitMs);
        QCOMPARE(row->nameLabel->text(), QString("seven again"));
    }

    void disconnectedSocketsAreReleased()
    {
        TestStation& bound = connectStation();
        bound.login(0, "one");
        TestStation& unbound = connectStation();
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 0)->online, quint8(1), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(serverSockets().size(), 2, kWaitMs);

        unbound.disconnectFromConsole();
        QTRY_COMPARE_WITH_TIMEOUT(serverSockets().size(), 1, kWaitMs);
        // A connection that never logged in leaves every slot as it was.
        QCOMPARE(Access::row(*console, 0)->online, quint8(1));
        QCOMPARE(Access::row(*console, 0)->nameLabel->text(), QString("one"));

        bound.disconnectFromConsole();
        QTRY_COMPARE_WITH_TIMEOUT(serverSockets().size(), 0, kWaitMs);
    }

    void consoleGoesDownWithStationsConnected()
    {
        TestStation& station = connectStation();
        station.login(1, "two");
        TestStation& idle = connectStation();
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 1)->online, quint8(1), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(serverSockets().size(), 2, kWaitMs);
        console.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!station.isConnected() && !idle.isConnected(), kWaitMs);
    }

    void oneReadWithSeveralMessagesIsHandledInOrder()
    {
        TestStation& station = connectStation();
        station.sendRaw(TestStation::message(255, 3, TestStation::TypeLogin,
                                             TestStation::loginPayload(3, "four"))
                        + TestStation::message(255, 3, TestStation::TypeText, "hello")
                        + TestStation::message(255, 3, TestStation::TypeText, QByteArray()));
        QTRY_VERIFY_WITH_TIMEOUT(logContains(*console, "Client Message:[Red-4]."), kWaitMs);
        const QStringList lines = Access::logLines(*console);
        const int login = lines.indexOf("Login request,robot:[Red-4].four,version:2.0.0.3");
        const int text = lines.indexOf("Client Message:[Red-4].hello");
        QVERIFY(login >= 0);
        QVERIFY(text > login);
        QVERIFY(lines.indexOf("Client Message:[Red-4].") > text);
    }

    void messageCutByAReadIsCompletedByTheNext()
    {
        TestStation& station = connectStation();
        station.login(1, "two");
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 1)->online, quint8(1), kWaitMs);

        const QByteArray stream = TestStation::message(255, 1, TestStation::TypeText, "first")
                                  + TestStation::message(255, 1, TestStation::TypeText, "second")
                                  + TestStation::message(255, 1, TestStation::TypeText, "third");
        // Cut inside the second header, then inside the third payload.
        for (const QByteArray& piece : {stream.left(13), stream.mid(13, 10), stream.mid(23)}) {
            station.sendRaw(piece);
            QTest::qWait(30);
        }
        QTRY_VERIFY_WITH_TIMEOUT(logContains(*console, "Client Message:[Red-2].third"), kWaitMs);
        const QStringList lines = Access::logLines(*console);
        QCOMPARE(lines.count("Client Message:[Red-2].first"), 1);
        QCOMPARE(lines.count("Client Message:[Red-2].second"), 1);
    }

    void largestMessageArrivesWhole()
    {
        TestStation& station = connectStation();
        station.login(9, "ten");
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 9)->online, quint8(1), kWaitMs);
        const QByteArray text(65535, 'w');
        station.sendRaw(TestStation::message(255, 9, TestStation::TypeText, text)
                        + TestStation::message(255, 9, TestStation::TypeText, "after"));
        QTRY_VERIFY_WITH_TIMEOUT(logContains(*console, "Client Message:[Blue-5].after"), kWaitMs);
        QVERIFY(logContains(*console, "Client Message:[Blue-5]." + QString(text)));
    }

    void badMessagesAreSkipped()
    {
        TestStation& station = connectStation();
        station.login(5, "six");
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 5)->online, quint8(1), kWaitMs);

        TestStation& other = connectStation();
        other.sendRaw(
            // Out of range senders are logged; the messages behind still count.
            TestStation::message(255, 255, TestStation::TypeText, "from 255")
            + TestStation::message(255, 10, TestStation::TypeLogin, TestStation::loginPayload(10, "eleven"))
            // A login one byte short binds nothing.
            + TestStation::message(255, 8, TestStation::TypeLogin, TestStation::loginPayload(8, "nine").left(21))
            // Texts need the connection that holds the slot.
            + TestStation::message(255, 5, TestStation::TypeText, "not the owner")
            // A type the console does not take, then a valid login.
            + TestStation::message(255, 8, TestStation::TypeGameStatus, QByteArray(44, '\0'))
            + TestStation::message(255, 8, TestStation::TypeLogin, TestStation::loginPayload(8, "nine")));
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 8)->online, quint8(1), kWaitMs);
        QCOMPARE(Access::row(*console, 8)->nameLabel->text(), QString("nine"));
        const QStringList lines = Access::logLines(*console);
        QCOMPARE(lines.count("Client Id out of range! "), 2);
        QVERIFY(!lines.join('\n').contains("not the owner"));
        QCOMPARE(lines.filter("Login request").size(), 2);

        // A second login on the same connection for another robot is skipped.
        other.login(7, "eight");
        other.sendText(8, "still nine");
        QTRY_VERIFY_WITH_TIMEOUT(logContains(*console, "Client Message:[Blue-4].still nine"), kWaitMs);
        QCOMPARE(Access::row(*console, 7)->online, quint8(0));
    }

    void suicideRequestNeedsTheSendersOwnAddress()
    {
        ModuleSimulator link;
        QVERIFY(link.isOpen());
        link.addModule(0x11, 0x01020304, 1000);
        Access::connectDevice(*console, link.portInfo());
        QVERIFY(link.waitForAttached(kWaitMs));

        TestStation& station = connectStation();
        station.login(0, "one");
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 0)->online, quint8(1), kWaitMs);
        const auto suicide = [](const QByteArray& payload) {
            return TestStation::message(255, 0, TestStation::TypeSuicide, payload);
        };
        const auto textAfter = [](const QByteArray& marker) {
            return TestStation::message(255, 0, TestStation::TypeText, marker);
        };
        // Before its module has reported, the robot's address is not known.
        station.sendRaw(suicide(QByteArray::fromHex("1102")) + textAfter("unknown"));
        QTRY_VERIFY_WITH_TIMEOUT(logContains(*console, "Client Message:[Red-1].unknown"), kWaitMs);

        QVERIFY(link.sendReport(0x11));
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 0)->hpBar->value(), 1000, kWaitMs);
        station.sendRaw(suicide(QByteArray::fromHex("0002"))     // no own status yet
                        + suicide(QByteArray::fromHex("2102"))   // robot 2's address
                        + suicide(QByteArray::fromHex("1A02"))   // the red base
                        + suicide(QByteArray::fromHex("1002"))   // every module of id 1
                        + suicide(QByteArray::fromHex("1202"))   // not the type the module reports
                        + suicide(QByteArray::fromHex("1103"))   // not the kill code
                        + suicide(QByteArray::fromHex("11"))     // one byte short
                        + suicide(QByteArray::fromHex("1102"))
                        + textAfter("done"));
        QTRY_VERIFY_WITH_TIMEOUT(logContains(*console, "Client Message:[Red-1].done"), kWaitMs);
        QCOMPARE(Access::logLines(*console).count("Client [Red-1] self killed!"), 1);

        // Exactly one serial kill, to the robot's own address.
        QVERIFY(link.waitForCommands(1, kWaitMs));
        QTest::qWait(100);
        const QList<ModuleSimulator::ReceivedCommand> commands = link.receivedCommands();
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.first().address, quint8(0x11));
        QCOMPARE(commands.first().command, quint8(CMD_ROBOT_CONTROL));
        QCOMPARE(commands.first().data, QByteArray::fromHex("02000000"));
    }

    void sendToTeamReachesExactlyItsFiveSlots()
    {
        for (int index = 0; index < 10; ++index)
            connectStation().login(quint8(index), QByteArray::number(index));
        for (int index = 0; index < 10; ++index)
            QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, index)->online, quint8(1), kWaitMs);

        Access::sendToTeam(*console, 2, TestStation::TypeWarning, QByteArray(1, '\1'));
        Access::sendToAllClients(*console, TestStation::TypeText, "to all");
        for (int index = 0; index < 10; ++index) {
            TestStation& station = *stations[size_t(index)];
            const int expected = index >= 5 ? 2 : 1;
            QTRY_COMPARE_WITH_TIMEOUT(station.tcpMessages.size(), expected, kWaitMs);
            if (index >= 5) {
                const StationMessage warning = station.tcpMessages.first();
                QCOMPARE(warning.type, TestStation::TypeWarning);
                QCOMPARE(warning.receiver, quint8(index));
                QCOMPARE(warning.sender, TestStation::ServerId);
                QCOMPARE(warning.payload, QByteArray(1, '\1'));
            }
            QCOMPARE(station.tcpMessages.last().payload, QByteArray("to all"));
            QCOMPARE(station.tcpMessages.last().receiver, quint8(index));
        }
    }

    void sendersAddressOnlyOnlineSlots()
    {
        TestStation& station = connectStation();
        station.login(3, "four");
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 3)->online, quint8(1), kWaitMs);

        Access::sendToClient(*console, 10, TestStation::TypeText, "out of range");
        Access::sendToClient(*console, 2, TestStation::TypeText, "nobody there");
        Access::sendToClient(*console, 3, TestStation::TypeText, "for four");
        QTRY_COMPARE_WITH_TIMEOUT(station.tcpMessages.size(), 1, kWaitMs);
        QCOMPARE(station.tcpMessages.first().payload, QByteArray("for four"));
        QCOMPARE(station.tcpMessages.first().receiver, quint8(3));
    }

    void operatorMessageGoesToEveryStation()
    {
        TestStation& red = connectStation();
        red.login(0, "r");
        TestStation& blue = connectStation();
        blue.login(9, "b");
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 9)->online, quint8(1), kWaitMs);

        QTextEdit* edit = Access::ui(*console).edit_Msg;
        edit->clear();
        Access::sendMessageButton(*console);  // an empty box sends nothing
        edit->setPlainText(QString::fromUtf8("比赛开始"));
        Access::sendMessageButton(*console);
        QTRY_COMPARE_WITH_TIMEOUT(blue.tcpMessages.size(), 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(red.tcpMessages.size(), 1, kWaitMs);
        QCOMPARE(red.tcpMessages.first().payload, QByteArray::fromHex("b1c8c8fcbfaacabc"));  // GBK
        QCOMPARE(edit->toPlainText(), QString::fromUtf8("比赛开始"));
        QVERIFY(logContains(*console, QString::fromUtf8("Send Message[比赛开始] to all client")));
    }

    // What anyone on the match network can send costs the console a bounded
    // log and a bounded number of connections.
    void floodFromOneConnectionLogsABurstOnly()
    {
        TestStation& station = connectStation();
        QByteArray flood;
        for (int i = 0; i < 2000; ++i)
            flood += TestStation::message(255, 200, TestStation::TypeText, QByteArray());
        station.sendRaw(flood);
        QTRY_COMPARE_WITH_TIMEOUT(Access::logLines(*console).count("Client Id out of range! "),
                                  kConnectionLogBurst, kWaitMs);
        QTest::qWait(200);
        QCOMPARE(Access::logLines(*console).count("Client Id out of range! "), kConnectionLogBurst);
        // Every line shown is in the server log as well.
        QCOMPARE(Access::serverLogLines(*console).count("Client Id out of range!"),
                 kConnectionLogBurst);
    }

    void connectionWithoutLoginIsClosedAfterFiveSeconds()
    {
        TestStation& silent = connectStation();
        TestStation& station = connectStation();
        station.login(3, "four");
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 3)->online, quint8(1), kWaitMs);
        QElapsedTimer waited;
        waited.start();
        QTRY_VERIFY_WITH_TIMEOUT(!silent.isConnected(), 15000);
        QVERIFY(waited.elapsed() >= 4000);
        QVERIFY(station.isConnected());
        QVERIFY(logContains(*console, "Client 127.0.0.1 closed: no login within 5 s"));
    }

    // A new connection makes the oldest waiting one go, so that connections
    // held open without a login cannot keep a station out; one that has
    // logged in never goes.
    void atMostSixteenConnectionsWaitForTheirLogin()
    {
        for (int i = 0; i < 16; ++i)
            connectStation();
        QTRY_COMPARE_WITH_TIMEOUT(serverSockets().size(), 16, kWaitMs);
        TestStation& station = connectStation();
        QTRY_VERIFY_WITH_TIMEOUT(!stations.front()->isConnected(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(serverSockets().size(), 16, kWaitMs);
        QVERIFY(logContains(*console,
                            "Client 127.0.0.1 closed: 16 connections are waiting for their login"));
        station.login(1, "two");
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 1)->online, quint8(1), kWaitMs);

        // Fifteen wait now: the second new one makes the oldest of them go.
        connectStation();
        connectStation();
        QTRY_VERIFY_WITH_TIMEOUT(!stations.at(1)->isConnected(), kWaitMs);
        QVERIFY(stations.at(2)->isConnected());
        QVERIFY(station.isConnected());
        QCOMPARE(Access::row(*console, 1)->online, quint8(1));
    }

private:
    TestStation& connectStation()
    {
        stations.push_back(std::make_unique<TestStation>());
        TestStation& station = *stations.back();
        if (!station.connectToConsole())
            qFatal("the console does not accept connections");
        return station;
    }

    QList<QTcpSocket*> serverSockets() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Access::tcpServer(*console)->findChildren<QTcpSocket*>();
    }

    std::unique_ptr<BrakkoServer> console;
    std::vector<std::unique_ptr<TestStation>> stations;
};

QTEST_MAIN(TestConnections)
#include "tst_connections.moc"
