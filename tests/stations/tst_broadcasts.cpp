// What the console multicasts and what it reads from UWB: the match status,
// robot status records from status frames, the heartbeat's minimap flag and
// names text, its offline transition and base alerts, and the markers moved
// by UWB datagrams.
#include "consoleaccess.h"
#include "frameformat.h"
#include "minimapitem.h"
#include "teststation.h"

#include <QCheckBox>
#include <QGraphicsView>
#include <QHostAddress>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

#include <memory>

using Access = BrakkoServerTestAccess;

namespace {

// Upper limit for the waits, not a fixed delay: the QTRY macros return as soon as their condition
// holds.
constexpr int kWaitMs = 5000;

// Owns the bytes of one serial frame. header() points into them, so the StatusFrame must outlive
// every use of that pointer.
struct StatusFrame {
    std::uint8_t bytes[SHORT_FRAME_MAX_LENGTH] = {};
    const CommonHeader* header() const { return reinterpret_cast<const CommonHeader*>(bytes); }
};

// A status report: hpWord, spare, weak-point flags, module id.
StatusFrame statusFrame(std::uint8_t address, quint16 hpWord, quint8 spare, quint32 flags,
                        std::uint32_t dataLength = 11)
{
    // The data is 2 + 1 + 4 + 4 = 11 bytes, the default dataLength, with the hp word and flags low
    // byte first. A smaller dataLength cuts the report short from the end; a larger one would read
    // past data.
    QByteArray data;
    data.append(char(hpWord & 0xFF)).append(char(hpWord >> 8)).append(char(spare));
    for (int shift = 0; shift < 32; shift += 8)
        data.append(char((flags >> shift) & 0xFF));
    data.append(QByteArray::fromHex("04030201"));
    StatusFrame frame;
    buildShortFrame(frame.bytes, CMD_STATUS_REPORT, address, 9,
                    reinterpret_cast<const std::uint8_t*>(data.constData()), dataLength);
    return frame;
}

QByteArray uwbDatagram(quint16 mark, quint16 tag, qint32 x, qint32 y)
{
    // Makes 16 bytes: two 16-bit fields and three 32-bit ones, the last fixed at zero. The
    // malformed cases below are built by changing this length or these fields.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream << mark << tag << x << y << qint32(0);
    return bytes;
}

} // namespace

// Each test function, and each data row of one, gets its own console and listener through init and
// cleanup. With the console's timers stopped, a test calls the heartbeat and the match status
// broadcast itself, so it can count beats exactly without waiting for real seconds.
class TestBroadcasts : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        console = std::make_unique<BrakkoServer>();
        Access::stopTimers(*console);
        // The listener never connects over TCP, so its console address stays empty and it takes
        // datagrams from any sender. It has to join before the test triggers a broadcast, as
        // multicast is not repeated for late joiners.
        listener = std::make_unique<TestStation>();
        QVERIFY(listener->joinStatusGroup());
    }

    void cleanup()
    {
        listener.reset();
        console.reset();
    }

    // The link supervision runs once a second: its minimap flag datagrams
    // come no faster than that (a loaded machine may only make them later).
    void heartbeatRunsOnceASecond()
    {
        QElapsedTimer clock;
        QList<qint64> arrivals;
        connect(listener.get(), &TestStation::datagramReceived, this, [&](const StationMessage& message) {
            if (message.type == TestStation::TypeMinimapVisible)
                arrivals << clock.elapsed();
        });
        QTimer* heartbeat = Access::heartbeatTimer(*console);
        // init stopped this timer but left its interval in place, so the start() without an
        // argument below runs it at the console's own setting.
        QCOMPARE(heartbeat->interval(), 1000);
        clock.start();
        heartbeat->start();  // the interval the console gave it
        QTRY_VERIFY_WITH_TIMEOUT(arrivals.size() >= 3, 15000);
        // The clock starts just before the timer, so the first arrival also measures a full
        // interval. 900 ms instead of 1000 allows for a timer that fires a little early and for
        // uneven delivery.
        QVERIFY2(arrivals[0] >= 900, qPrintable(QString::number(arrivals[0])));
        for (int i = 1; i < 3; ++i)
            QVERIFY2(arrivals[i] - arrivals[i - 1] >= 900, qPrintable(QString::number(arrivals[i] - arrivals[i - 1])));
        QVERIFY(arrivals[2] < 10000);
    }

    void matchStatusIsOneDatagramOfTheRecord()
    {
        GameStatusRecord& record = Access::status(*console);
        record.timeLeft = 299;
        record.robotHp[6] = 600;
        record.robotType[6] = 2;
        record.blueBaseHp = 1999;
        Access::broadcastGameStatus(*console);

        // Datagrams reach the listener through the event loop, so the count has to be waited for
        // and not read right after the broadcast.
        QTRY_COMPARE_WITH_TIMEOUT(listener->datagramsOfType(TestStation::TypeGameStatus).size(), 1, kWaitMs);
        const StationMessage m = listener->datagramsOfType(TestStation::TypeGameStatus).first();
        QCOMPARE(m.receiver, quint8(0));
        QCOMPARE(m.sender, TestStation::ServerId);
        // First the payload is compared byte for byte with the console's record in memory, then
        // decoded by the station's own reader. The second step catches a record whose layout has
        // drifted from the wire format, which the first would let through.
        QCOMPARE(m.payload, QByteArray(reinterpret_cast<const char*>(&record), 44));
        StationMatchStatus status;
        QVERIFY(TestStation::decodeMatchStatus(m.payload, status));
        QCOMPARE(status.timeLeft, quint32(299));
        QCOMPARE(status.robotHp[6], quint16(600));
        // Robot 1 was not touched above, so this and the winner check show the values a fresh
        // record starts with: 0xFFFF for the hp and 0xFF for the winner.
        QCOMPARE(status.robotHp[0], quint16(0xFFFF));
        QCOMPARE(status.winner, quint8(0xFF));
        QCOMPARE(status.blueBaseHp, quint16(1999));
        QCOMPARE(Access::multicastSocket(*console)->socketOption(QAbstractSocket::MulticastTtlOption).toInt(), 6);
    }

    void statusFramesAreForwardedAsRobotStatus_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<bool>("forwarded");
        QTest::addColumn<int>("map");  // expected mapX and mapY (both equal here)
        // The high nibble of the address is the id: 0x72 is robot 7, 0xB1 is 11 and out of range.
        // A robot that has not been located reports -1 for its map position, while the bases
        // report 0. The rows that are not forwarded leave the map value unused.
        QTest::newRow("robot 7 without position") << 0x72 << true << -1;
        QTest::newRow("red base") << 0x1A << true << 0;
        QTest::newRow("blue base") << 0x2A << true << 0;
        QTest::newRow("id 0") << 0x0A << false << 0;
        QTest::newRow("id 11") << 0xB1 << false << 0;
    }

    void statusFramesAreForwardedAsRobotStatus()
    {
        QFETCH(int, address);
        QFETCH(bool, forwarded);
        QFETCH(int, map);
        const StatusFrame frame = statusFrame(std::uint8_t(address), 0x3258, 0x11, 0xdeadbeef);
        Access::statusFrame(*console, frame.header());
        // A marker datagram afterwards tells that nothing else was sent.
        Access::broadcastGameStatus(*console);
        // The match status was sent after the frame was handled, so once it has arrived a robot
        // status record would be in the list too. This makes the count of 0 below meaningful
        // without a fixed delay.
        QTRY_VERIFY_WITH_TIMEOUT(!listener->datagramsOfType(TestStation::TypeGameStatus).isEmpty(), kWaitMs);

        const QList<StationMessage> records = listener->datagramsOfType(TestStation::TypeRobotStatus);
        QCOMPARE(records.size(), forwarded ? 1 : 0);
        if (!forwarded)
            return;
        // The record is 20 bytes: the address, then hp word 0x3258 as 58 32, the spare byte 11 and
        // the flags 0xdeadbeef as ef be ad de, then three 32-bit coordinates. The module id from
        // the frame is not part of it.
        QByteArray expected = QByteArray(1, char(address)) + QByteArray::fromHex("583211efbeadde");
        // Append keeps the eight bytes already there and writes the coordinates behind them.
        QDataStream stream(&expected, QIODevice::Append);
        stream.setByteOrder(QDataStream::LittleEndian);
        stream << qint32(map) << qint32(map) << qint32(0);
        QCOMPARE(records.first().payload.toHex(), expected.toHex());
    }

    void robotStatusCarriesTheMinimapPosition()
    {
        // The order matters here: the marker must have moved before the match status refreshes the
        // row's coordinates, and the frame must come after that, or the record would still carry
        // -1.
        sendUwb(uwbDatagram(0xFFFF, 7, 1400, 750));
        QTRY_VERIFY_WITH_TIMEOUT(Access::row(*console, 6)->marker->isVisible(), kWaitMs);
        Access::broadcastGameStatus(*console);  // positions refresh with the match status
        const StatusFrame frame = statusFrame(0x72, 0x3258, 0, 1);
        Access::statusFrame(*console, frame.header());
        QTRY_COMPARE_WITH_TIMEOUT(listener->datagramsOfType(TestStation::TypeRobotStatus).size(), 1, kWaitMs);
        const QByteArray record = listener->datagramsOfType(TestStation::TypeRobotStatus).first().payload;
        // Skipping eight bytes leaves the coordinates. 1400 of 2800 on a width of 318 is 159, or
        // 9f, and 750 of 1500 on a height of 160 is 80, or 50.
        QCOMPARE(record.mid(8).toHex(), QByteArray("9f0000005000000000000000"));  // 159, 80, 0
    }

    void shortStatusFrameIsNotForwarded()
    {
        // Six data bytes hold the hp word, the spare byte and three of the four flag bytes, so the
        // report ends inside the flags. The forwarding is called directly here, without going
        // through the frame handler.
        const StatusFrame frame = statusFrame(0x31, 0x0100, 0, 0, 6);
        Access::forwardRobotStatus(*console, frame.header());
        Access::broadcastGameStatus(*console);
        QTRY_VERIFY_WITH_TIMEOUT(!listener->datagramsOfType(TestStation::TypeGameStatus).isEmpty(), kWaitMs);
        QVERIFY(listener->datagramsOfType(TestStation::TypeRobotStatus).isEmpty());
    }

    void uwbDatagramsMoveMarkers_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("index");
        QTest::addColumn<QPointF>("scene");
        QTest::addColumn<QPoint>("station");
        // Tag n moves the row at index n - 1. An arena of 2800 by 1500 maps to 800 by 425 in the
        // scene and to 318 by 160 for the stations, so this corner gives the largest value of
        // each.
        QTest::newRow("far corner") << 3 << 2800 << 1500 << 2 << QPointF(800, 425) << QPoint(318, 160);
        QTest::newRow("middle") << 8 << 1400 << 750 << 7 << QPointF(400, 212.5) << QPoint(159, 80);
        // The low byte of the tag alone picks the robot: 0x0101 gives 1 and so index 0.
        QTest::newRow("tag 0x0101 is tag 1") << 0x0101 << 0 << 0 << 0 << QPointF(0, 0) << QPoint(0, 0);
        // Each axis is clamped on its own: the huge x stops at the right edge, 800 and 318, and
        // the negative y at 0.
        QTest::newRow("beyond the arena") << 10 << 9000000 << -40 << 9 << QPointF(800, 0) << QPoint(318, 0);
    }

    void uwbDatagramsMoveMarkers()
    {
        QFETCH(int, tag);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, index);
        QFETCH(QPointF, scene);
        QFETCH(QPoint, station);
        RobotRow* row = Access::row(*console, index);
        // A marker starts hidden, so its becoming visible below proves that this datagram was the
        // one that moved it.
        QVERIFY(!row->marker->isVisible());
        sendUwb(uwbDatagram(0xFFFF, quint16(tag), x, y));
        QTRY_VERIFY_WITH_TIMEOUT(row->marker->isVisible(), kWaitMs);
        QCOMPARE(row->marker->pos(), scene);

        Access::broadcastGameStatus(*console);  // refreshes the stations' coordinates
        QCOMPARE(QPoint(row->mapX, row->mapY), station);
        QCOMPARE(row->mapZ, 0);
        // The refresh goes over all the rows, so this checks that the unlocated ones keep -1 and
        // do not pick up this robot's position.
        for (int other = 0; other < 10; ++other) {
            if (other != index)
                QCOMPARE(Access::row(*console, other)->mapX, -1);
        }
    }

    void malformedUwbDatagramsChangeNothing()
    {
        // In order: one byte short, one byte long, a wrong mark, tags just below and just above
        // the range 1 to 10, and an empty datagram. Tag 2 is otherwise valid, so those cases can
        // fail for the one fault alone.
        sendUwb(uwbDatagram(0xFFFF, 2, 700, 700).left(15));
        sendUwb(uwbDatagram(0xFFFF, 2, 700, 700) + '\0');
        sendUwb(uwbDatagram(0xFFFE, 2, 700, 700));
        sendUwb(uwbDatagram(0xFFFF, 0, 700, 700));
        sendUwb(uwbDatagram(0xFFFF, 11, 700, 700));
        sendUwb(QByteArray());
        sendUwb(uwbDatagram(0xFFFF, 5, 2800, 0));  // the one good datagram, last
        // Waiting for the last datagram shows that the console has got past the bad ones, so the
        // hidden markers below are a result and not just a matter of looking too early.
        QTRY_VERIFY_WITH_TIMEOUT(Access::row(*console, 4)->marker->isVisible(), kWaitMs);
        for (int index = 0; index < 10; ++index) {
            if (index != 4)
                QVERIFY(!Access::row(*console, index)->marker->isVisible());
        }
    }

    void silentTagHidesItsMarkerOnTheFourthHeartbeat()
    {
        sendUwb(uwbDatagram(0xFFFF, 6, 100, 100));
        RobotRow* row = Access::row(*console, 5);
        QTRY_VERIFY_WITH_TIMEOUT(row->marker->isVisible(), kWaitMs);
        // Three silent beats are still tolerated. The marker has to survive them and vanish on the
        // next, which fixes the limit from both sides.
        for (int beat = 1; beat <= 3; ++beat)
            Access::heartbeat(*console);
        QVERIFY(row->marker->isVisible());
        Access::heartbeat(*console);
        QVERIFY(!row->marker->isVisible());
        Access::broadcastGameStatus(*console);
        QCOMPARE(QPoint(row->mapX, row->mapY), QPoint(-1, -1));
    }

    void heartbeatTakesSilentRobotsOfflineOnce()
    {
        // Counts whole lines equal to the text, so id 1 does not match the line of id 10. The log
        // file is read again on each call.
        const auto offlineLines = [&](int id) {
            return Access::serverLogLines(*console).count(QString("Robot [%1] offline!").arg(id));
        };
        GameStatusRecord& record = Access::status(*console);
        for (int index = 0; index < 10; ++index) {
            record.robotHp[index] = 500;
            record.robotType[index] = 1;
            Access::moduleIds(*console)[index] = 0x1234;
            Access::row(*console, index)->moduleLabel->setText("module");
        }
        // Robot 4's module reports every second heartbeat and never goes offline.
        for (int beat = 1; beat <= 6; ++beat) {
            // Clearing slot 3 stands for a report from robot 4. It happens before beats 2, 4 and
            // 6, so its silence never lasts the four beats that take a robot offline.
            if (beat % 2 == 0)
                Access::moduleSilence(*console)[3] = 0;
            Access::heartbeat(*console);
            const bool offline = beat >= 4;
            // Each check looks at a different robot, so hp, type, module id and label are covered
            // for several rows without testing every field of each. Offline means 0xFFFF, 0, 0 and
            // "--".
            QCOMPARE(record.robotHp[0], quint16(offline ? 0xFFFF : 500));
            QCOMPARE(record.robotType[9], quint8(offline ? 0 : 1));
            QCOMPARE(Access::moduleIds(*console)[5], offline ? 0u : 0x1234u);
            QCOMPARE(Access::row(*console, 2)->moduleLabel->text(), QString(offline ? "--" : "module"));
        }
        QCOMPARE(record.robotHp[3], quint16(500));
        QCOMPARE(Access::row(*console, 3)->moduleLabel->text(), QString("module"));
        QCOMPARE(Access::row(*console, 0)->hpBar->styleSheet(), QString("QProgressBar{background-color:yellow;}"));

        for (int id = 1; id <= 10; ++id)
            QCOMPARE(offlineLines(id), id == 4 ? 0 : 1);

        // Offline again after reporting and falling silent once more.
        Access::moduleSilence(*console)[0] = 0;
        for (int beat = 1; beat <= 4; ++beat)
            Access::heartbeat(*console);
        QCOMPARE(offlineLines(1), 2);
    }

    void heartbeatAlertsASilentBaseAndClearsTheErrorLine()
    {
        Ui::BrakkoServerClass& ui = Access::ui(*console);
        ui.label_err_msg->setText("Error:Robot 3 ID Collision!");
        // The first beat already clears the error text, while the base alerts need four. The two
        // beats in the loop below therefore complete the three that must pass without an icon.
        Access::heartbeat(*console);
        QVERIFY(ui.label_err_msg->text().isEmpty());
        for (int beat = 2; beat <= 3; ++beat)
            Access::heartbeat(*console);
        QVERIFY(ui.label_A_icon->pixmap().isNull());
        Access::heartbeat(*console);
        QVERIFY(!ui.label_A_icon->pixmap().isNull());
        QVERIFY(!ui.label_B_icon->pixmap().isNull());
        QCOMPARE(ui.label_A_icon->toolTip(), QString("Communication Error!"));

        // Only the red counter is cleared, so one beat must remove the icon and tooltip of A while
        // B, still silent, keeps its alert.
        Access::redBaseSilence(*console) = 0;  // the red base reports again
        Access::heartbeat(*console);
        QVERIFY(ui.label_A_icon->pixmap().isNull());
        QVERIFY(ui.label_A_icon->toolTip().isEmpty());
        QVERIFY(!ui.label_B_icon->pixmap().isNull());
    }

    void heartbeatSendsMinimapFlagAndNamesWhileUndecided()
    {
        Ui::BrakkoServerClass& ui = Access::ui(*console);
        GameStatusRecord& record = Access::status(*console);
        // Four empty fields come first, then the ten robot names, red before blue, as a console
        // without edited names sends them.
        const QByteArray names = ";;;;RED 1;RED 2;RED 3;RED 4;RED 5;BLUE 1;BLUE 2;BLUE 3;BLUE 4;BLUE 5";

        ui.cb_minimap_visible->setChecked(true);
        Access::heartbeat(*console);
        record.winner = 0;  // a draw stops the names
        ui.cb_minimap_visible->setChecked(false);
        Access::heartbeat(*console);
        record.winner = 0xFF;  // a reset brings them back
        Access::heartbeat(*console);

        // Three beats give three flags, but the beat with a winner set sends no names, which
        // leaves two. Both counts must be reached before the lists are indexed.
        QTRY_COMPARE_WITH_TIMEOUT(listener->datagramsOfType(TestStation::TypeMinimapVisible).size(), 3, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(listener->datagramsOfType(TestStation::TypeNames).size(), 2, kWaitMs);
        const QList<StationMessage> flags = listener->datagramsOfType(TestStation::TypeMinimapVisible);
        // The flag travels as four bytes, low byte first, so checked is 01 00 00 00. It is sent on
        // each beat, also when it is unset or the match is decided.
        QCOMPARE(flags[0].payload, QByteArray::fromHex("01000000"));
        QCOMPARE(flags[1].payload, QByteArray::fromHex("00000000"));
        QCOMPARE(flags[2].payload, QByteArray::fromHex("00000000"));
        for (const StationMessage& m : listener->datagramsOfType(TestStation::TypeNames))
            QCOMPARE(m.payload, names);

        // Order of one heartbeat: the flag, then the names.
        const QList<StationMessage>& all = listener->datagrams;
        QCOMPARE(all[0].type, TestStation::TypeMinimapVisible);
        QCOMPARE(all[1].type, TestStation::TypeNames);
    }

    void minimapWindowShowsTheArena()
    {
        QGraphicsView* view = Access::minimapView(*console);
        QVERIFY(!view->isVisible());
        // Without a parent the view is a window of its own, so it has to be shown separately and
        // starts hidden.
        QVERIFY(!view->parent());
        QCOMPARE(view->windowTitle(), QString("MiniMap"));
        QCOMPARE(view->size(), QSize(820, 445));
        QCOMPARE(view->scene()->sceneRect(), QRectF(-12, -12, 820, 445));
        // items() counts hidden items too, so the ten robot markers are found although none has
        // been located yet.
        QCOMPARE(view->scene()->items().size(), 10);
        // A missing resource yields a null pixmap without any error, so a background left out of
        // the build would otherwise go unnoticed.
        QVERIFY(!QPixmap(":/Resources/minimap_bg.png").isNull());
        QTest::mouseClick(Access::ui(*console).BTN_SHOW_MINIMAP, Qt::LeftButton);
        QVERIFY(view->isVisible());
    }

private:
    void sendUwb(const QByteArray& datagram)
    {
        // The datagram is handed to the system within the call, so the socket may go away right
        // after. Delivery to the console still needs the event loop, which is why callers wait for
        // a marker.
        QUdpSocket sender;
        sender.writeDatagram(datagram, QHostAddress::LocalHost, 5558);
    }

    // Declared before the listener, so that member destruction would also take the listener down
    // first, as cleanup does.
    std::unique_ptr<BrakkoServer> console;
    std::unique_ptr<TestStation> listener;
};

QTEST_MAIN(TestBroadcasts)
#include "tst_broadcasts.moc"
