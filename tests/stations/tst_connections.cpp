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
#include <QRegularExpression>
#include <QTextEdit>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

using Access = BrakkoServerTestAccess;

namespace {

constexpr int kWaitMs = 5000;
// Lines one connection may log at once.
constexpr int kConnectionLogBurst = 20;

bool logContains(BrakkoServer& console, const QString& line)
{
    return Access::logLines(console).contains(line);
}

// The lines held back that the count lines of `source` report, in all.
int heldBackLines(const QStringList& lines, const QString& source)
{
    const QRegularExpression count("^\\((\\d+) lines " + QRegularExpression::escape(source) + " were not logged\\)$");
    int held = 0;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = count.match(line);
        if (match.hasMatch())
            held += match.captured(1).toInt();
    }
    return held;
}

// Connections from 127.0.0.2 that never log in: about 400 a second on a
// thread of their own until the flood ends (at most 64 of them kept open),
// and bursts opened at once from the caller's thread.
class ConnectionFlood {
public:
    ConnectionFlood() : thread([this] { run(); }) {}
    ~ConnectionFlood()
    {
        stopping = true;
        thread.join();
        for (const int fd : burstConnections)
            ::close(fd);
    }
    int opened() const { return openedCount; }
    // Connections the console has not accepted yet wait in its listen
    // backlog (50), which bounds a burst.
    void burst(int count)
    {
        for (int i = 0; i < count; ++i) {
            const int fd = connectFromFloodAddress();
            if (fd >= 0)
                burstConnections.push_back(fd);
        }
    }

private:
    static int connectFromFloodAddress()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = inet_addr("127.0.0.2");
        sockaddr_in console{};
        console.sin_family = AF_INET;
        console.sin_port = htons(5555);
        console.sin_addr.s_addr = inet_addr("127.0.0.1");
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0
            && ::connect(fd, reinterpret_cast<sockaddr*>(&console), sizeof console) == 0)
            return fd;
        ::close(fd);
        return -1;
    }

    void run()
    {
        std::deque<int> open;
        while (!stopping) {
            const int fd = connectFromFloodAddress();
            if (fd >= 0) {
                open.push_back(fd);
                ++openedCount;
            }
            while (open.size() > 64) {
                ::close(open.front());
                open.pop_front();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(2500));
        }
        for (const int fd : open)
            ::close(fd);
    }

    std::atomic<bool> stopping{false};
    std::atomic<int> openedCount{0};
    std::vector<int> burstConnections;
    std::thread thread;
};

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

    // A station's name and text with line breaks and a terminal escape stay
    // one line of the server log and of the window: the station cannot write
    // a line that reads as the console's own.
    void stationTextsCannotForgeLogLines()
    {
        TestStation& station = connectStation();
        station.login(0, "a\r\n[20:00:00]x");
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 0)->online, quint8(1), kWaitMs);
        station.sendRaw(TestStation::message(255, 0, TestStation::TypeText,
                                             "hi\r\n[20:00:01]Client [Blue-1] self killed!\x1b[1A"));
        QTRY_VERIFY_WITH_TIMEOUT(!Access::logLines(*console).filter("Client Message").isEmpty(), kWaitMs);

        for (const QStringList& lines : {Access::logLines(*console), Access::serverLogLines(*console)}) {
            QVERIFY(lines.contains("Login request,robot:[Red-1].a  [20:00:00]x,version:2.0.0.3"));
            QVERIFY(lines.contains("Client Message:[Red-1].hi  [20:00:01]Client [Blue-1] self killed! [1A"));
            QVERIFY(!lines.contains("Client [Blue-1] self killed!"));
        }
        QFile file(Access::serverLogPath(*console));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QRegularExpression oneLine("^\\[\\d\\d:\\d\\d:\\d\\d\\][^\\r\\x1b]*\\r$");
        for (const QByteArray& line : file.readAll().split('\n'))
            QVERIFY2(line.isEmpty() || oneLine.match(QString::fromLatin1(line)).hasMatch(), line.constData());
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
        // The log names who asked for the robot, from where.
        const QString refused = "Login refused,robot:[Red-5] already logged in,name:second,address:127.0.0.1";
        QVERIFY(logContains(*console, refused));
        QVERIFY(Access::serverLogLines(*console).contains(refused));
        QVERIFY(logContains(*console, "Client disconnected,127.0.0.1"));
    }

    // The owner repeating its login, for its robot or another taken one,
    // keeps its connection and its robot.
    void repeatedLoginOfAHeldRobotIsSkipped_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("other");
        QTest::newRow("red 1") << 0 << 9;
        QTest::newRow("red 3") << 2 << 4;
        QTest::newRow("red 5") << 4 << 2;
        QTest::newRow("blue 5") << 9 << 0;
    }

    void repeatedLoginOfAHeldRobotIsSkipped()
    {
        QFETCH(int, held);
        QFETCH(int, other);
        TestStation& owner = connectStation();
        owner.login(quint8(held), "owner");
        TestStation& another = connectStation();
        another.login(quint8(other), "another");
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, held)->online, quint8(1), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, other)->online, quint8(1), kWaitMs);
        QTcpSocket* socket = Access::row(*console, held)->socket;

        owner.login(quint8(held), "owner again");
        owner.login(quint8(other), "owner again");
        QTest::qWait(200);
        QVERIFY(owner.isConnected());
        QVERIFY(another.isConnected());
        QVERIFY(owner.tcpMessages.isEmpty());
        QCOMPARE(Access::row(*console, held)->socket, socket);
        QCOMPARE(Access::row(*console, held)->nameLabel->text(), QString("owner"));
        QCOMPARE(Access::row(*console, other)->nameLabel->text(), QString("another"));
        QVERIFY(Access::logLines(*console).filter("Login refused").isEmpty());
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
        link.addModule(0x21, 0x05060708, 1000);
        Access::connectDevice(*console, link.portInfo());
        QVERIFY(link.waitForAttached(kWaitMs));

        TestStation& station = connectStation();
        station.login(0, "one");
        TestStation& neighbour = connectStation();
        neighbour.login(1, "two");
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 0)->online, quint8(1), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 1)->online, quint8(1), kWaitMs);
        const auto suicide = [](const QByteArray& payload, quint8 sender = 0) {
            return TestStation::message(255, sender, TestStation::TypeSuicide, payload);
        };
        const auto textAfter = [](const QByteArray& marker) {
            return TestStation::message(255, 0, TestStation::TypeText, marker);
        };
        // Before its module has reported, the robot is not heard: refused, and said so.
        station.sendRaw(suicide(QByteArray::fromHex("1102")) + textAfter("unknown"));
        QTRY_VERIFY_WITH_TIMEOUT(logContains(*console, "Client Message:[Red-1].unknown"), kWaitMs);
        QVERIFY(logContains(*console,
                            "Client [Red-1] asked to kill its robot, but its module is not heard: no kill sent"));

        QVERIFY(link.sendReport(0x11));
        QVERIFY(link.sendReport(0x21));
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 0)->hpBar->value(), 1000, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 1)->hpBar->value(), 1000, kWaitMs);
        station.sendRaw(suicide(QByteArray::fromHex("0002"))     // no own status yet
                        + suicide(QByteArray::fromHex("2102"))   // robot 2's address
                        + suicide(QByteArray::fromHex("2102"), 1)  // robot 2's sender index and address
                        + suicide(QByteArray::fromHex("1A02"))   // the red base
                        + suicide(QByteArray::fromHex("1002"))   // every module of id 1
                        + suicide(QByteArray::fromHex("1202"))   // not the type the module reports
                        + suicide(QByteArray::fromHex("1103"))   // not the kill code
                        + suicide(QByteArray::fromHex("11"))     // one byte short
                        + suicide(QByteArray::fromHex("1102"))
                        + textAfter("done"));
        QTRY_VERIFY_WITH_TIMEOUT(logContains(*console, "Client Message:[Red-1].done"), kWaitMs);
        QCOMPARE(Access::logLines(*console).count("Client [Red-1] self killed!"), 1);
        QCOMPARE(Access::logLines(*console).filter("[Red-2]").size(), 1);  // its login only

        // Exactly one serial kill, to the robot's own address.
        QVERIFY(link.waitForCommands(1, kWaitMs));
        QTest::qWait(100);
        const QList<ModuleSimulator::ReceivedCommand> commands = link.receivedCommands();
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.first().address, quint8(0x11));
        QCOMPARE(commands.first().command, quint8(CMD_ROBOT_CONTROL));
        QCOMPARE(commands.first().data, QByteArray::fromHex("02000000"));
        QVERIFY(neighbour.isConnected());
    }

    // Once the last link device is unplugged no module is heard: a suicide
    // is refused with its line, not logged as a kill no device could carry.
    void suicideWithoutALinkDeviceIsRefused()
    {
        ModuleSimulator link;
        TestStation* heard = nullptr;
        QVERIFY(logInRedOneHeardThrough(link, &heard));
        TestStation& station = *heard;

        Access::removeDevice(*console, link.portInfo());
        station.sendRaw(TestStation::message(255, 0, TestStation::TypeSuicide, QByteArray::fromHex("1102")));
        const QString refused = "Client [Red-1] asked to kill its robot, but its module is not heard: no kill sent";
        QTRY_VERIFY_WITH_TIMEOUT(logContains(*console, refused), kWaitMs);
        QVERIFY(!logContains(*console, "Client [Red-1] self killed!"));
        QVERIFY(Access::serverLogLines(*console).contains(refused));
    }

    // A station's chatter cannot push out what the console did for it: its
    // kill and its disconnection are logged whole, in the window and the
    // server log, and what its chatter was denied is counted by itself. A
    // flood of suicide requests (a held hot key) sends one kill.
    void consoleEventsOfAStationAreLoggedWholeAfterItsChatter()
    {
        ModuleSimulator link;
        TestStation* heard = nullptr;
        QVERIFY(logInRedOneHeardThrough(link, &heard));
        TestStation& station = *heard;
        QByteArray burst;
        for (int i = 0; i < 25; ++i)
            burst += TestStation::message(255, 0, TestStation::TypeText, "chat " + QByteArray::number(i));
        for (int i = 0; i < 50; ++i)
            burst += TestStation::message(255, 0, TestStation::TypeSuicide, QByteArray::fromHex("1102"));
        station.sendRaw(burst);
        QTRY_VERIFY_WITH_TIMEOUT(logContains(*console, "Client [Red-1] self killed!"), kWaitMs);
        station.disconnectFromConsole();
        QTRY_VERIFY_WITH_TIMEOUT(logContains(*console, "Client[Red-1] disconnected,127.0.0.1"), kWaitMs);

        for (const QStringList& lines : {Access::logLines(*console), Access::serverLogLines(*console)}) {
            QCOMPARE(lines.count("Login request,robot:[Red-1].one,version:2.0.0.3"), 1);
            QCOMPARE(lines.count("Client [Red-1] self killed!"), 1);
            QCOMPARE(lines.count("Client[Red-1] disconnected,127.0.0.1"), 1);
            // 20 at once, and one more for each second the burst took.
            const int chat = lines.filter("Client Message:[Red-1].chat").size();
            QVERIFY2(chat >= kConnectionLogBurst, qPrintable(QString::number(chat)));
            QCOMPARE(chat + heldBackLines(lines, "from client [Red-1]"), 25);
        }
        QTest::qWait(100);
        QCOMPARE(link.receivedCommands().size(), 1);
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
        station.login(0, "one");
        QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, 0)->online, quint8(1), kWaitMs);
        QByteArray flood;
        for (int i = 0; i < 2000; ++i)
            flood += TestStation::message(255, 200, TestStation::TypeText, QByteArray());
        station.sendRaw(flood);
        QTRY_COMPARE_WITH_TIMEOUT(Access::logLines(*console).count("Client Id out of range! ")
                                      + heldBackLines(Access::logLines(*console), "from client [Red-1]"),
                                  2000, kWaitMs);
        // Every line shown is in the server log as well.
        const QStringList lines = Access::logLines(*console);
        const int shown = lines.count("Client Id out of range! ");
        QVERIFY2(shown >= kConnectionLogBurst && shown < 2 * kConnectionLogBurst, qPrintable(QString::number(shown)));
        QCOMPARE(Access::serverLogLines(*console).count("Client Id out of range!"), shown);
    }

    // Connections that never log in share one budget, out-of-range senders
    // included: 50 connections of 30 such messages each cost the log about
    // what one would, and the lines held back are counted.
    void connectionsWithoutLoginShareOneBudget()
    {
        QElapsedTimer elapsed;
        elapsed.start();
        const int linesBefore = Access::logLines(*console).size();
        QByteArray outOfRange;
        for (int i = 0; i < 30; ++i)
            outOfRange += TestStation::message(255, 200, TestStation::TypeText, QByteArray());
        for (int c = 0; c < 50; ++c) {
            TestStation& station = connectStation();
            station.sendRaw(outOfRange);
            station.disconnectFromConsole();
            QTest::qWait(5);
        }
        QTRY_COMPARE_WITH_TIMEOUT(serverSockets().size(), 0, kWaitMs);
        const QString source = "of connections without login";
        QTRY_VERIFY_WITH_TIMEOUT(heldBackLines(Access::logLines(*console), source) > 0, kWaitMs);

        const QStringList lines = Access::logLines(*console).mid(linesBefore);
        const int budget = 30 + int(elapsed.elapsed() / 1000) + 1;
        const int logged = int(lines.size()) - int(lines.filter(source).size());
        QVERIFY2(logged <= budget, qPrintable(QString("%1 lines").arg(logged)));
        QVERIFY(lines.count("Client Id out of range! ") <= budget);
        QCOMPARE(Access::serverLogLines(*console).count("Client Id out of range!"),
                 lines.count("Client Id out of range! "));
    }

    // Closing the console counts what the budgets held back since the last
    // count: the log file ends with the whole account of a flood.
    void closingCountsTheLinesHeldBack()
    {
        Access::heldLogTimer(*console)->stop();
        TestStation& station = connectStation();
        QByteArray flood;
        for (int i = 0; i < 60; ++i)
            flood += TestStation::message(255, 200, TestStation::TypeText, QByteArray());
        station.sendRaw(flood);
        QTRY_COMPARE_WITH_TIMEOUT(serverSockets().size(), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(Access::logLines(*console).count("Client Id out of range! ") > 20, kWaitMs);
        QTest::qWait(200);  // the rest of the flood read
        console->close();

        const QStringList lines = Access::serverLogLines(*console);
        QVERIFY(lines.contains("Main window closed!"));
        const int held = heldBackLines(lines, "of connections without login");
        QCOMPARE(lines.count("Client Id out of range!") + held, 60);
    }

    // A flood of connections from one host closes its own connections first:
    // ten stations behind another address, reconnecting together, all get in
    // and stay, also when more of the flood's connections come in behind
    // theirs before the console has read their logins.
    void floodFromOneAddressKeepsNoOtherStationOut()
    {
        ConnectionFlood flood;
        QTRY_VERIFY_WITH_TIMEOUT(
            logContains(*console, "Client 127.0.0.2 closed: 16 connections are waiting for their login"), 10000);

        // Connected and logged in before the console turns again, the burst behind them.
        for (int index = 0; index < 10; ++index)
            connectStation().login(quint8(index), "station " + QByteArray::number(index));
        flood.burst(30);
        for (int index = 0; index < 10; ++index)
            QTRY_COMPARE_WITH_TIMEOUT(Access::row(*console, index)->online, quint8(1), 10000);
        const int openedBefore = flood.opened();
        QTRY_VERIFY_WITH_TIMEOUT(flood.opened() > openedBefore + 100, 10000);
        for (const auto& station : stations)
            QVERIFY(station->isConnected());
        for (int index = 0; index < 10; ++index)
            QCOMPARE(Access::row(*console, index)->online, quint8(1));
        QVERIFY(Access::logLines(*console).filter("Client 127.0.0.1 closed").isEmpty());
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
    // Red 1's module heard through the link device, and its station logged in.
    bool logInRedOneHeardThrough(ModuleSimulator& link, TestStation** station)
    {
        link.addModule(0x11, 0x01020304, 1000);
        Access::connectDevice(*console, link.portInfo());
        if (!link.waitForAttached(kWaitMs) || !link.sendReport(0x11)
            || !QTest::qWaitFor([&] { return Access::row(*console, 0)->hpBar->value() == 1000; }, kWaitMs))
            return false;
        *station = &connectStation();
        (*station)->login(0, "one");
        return QTest::qWaitFor([&] { return Access::row(*console, 0)->online == 1; }, kWaitMs);
    }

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
