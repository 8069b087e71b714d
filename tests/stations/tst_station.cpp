// A station built only from the wire description logs in to the console and
// follows the match status it multicasts.
#include "consoleaccess.h"
#include "teststation.h"

#include <QLabel>
#include <QtTest>

#include <memory>

using Access = BrakkoServerTestAccess;

class TestStationFollowsConsole : public QObject {
    Q_OBJECT

private slots:
    void stationLogsInAndFollowsTheMatchStatus()
    {
        // The console as it runs: the match tick sends the status every 50 ms.
        BrakkoServer console;

        TestStation station;
        QVERIFY(station.joinStatusGroup());
        QVERIFY(station.connectToConsole("127.0.0.1", 5555));
        station.login(7, "Blue three");
        QTRY_COMPARE(Access::row(console, 7)->nameLabel->text(), QString("Blue three"));

        StationMatchStatus status;
        const auto latestStatus = [&] {
            const QList<StationMessage> all = station.datagramsOfType(TestStation::TypeGameStatus);
            return !all.isEmpty() && TestStation::decodeMatchStatus(all.last().payload, status);
        };
        QTRY_VERIFY(latestStatus());
        QCOMPARE(status.winner, quint8(0xFF));
        QCOMPARE(status.robotHp[7], quint16(0xFFFF));

        // The match moves on (no clock runs, so the tick sends what it is
        // given); the station sees it within a tick or two.
        GameStatusRecord& record = Access::status(console);
        record.timeLeft = 305;
        QTRY_VERIFY(latestStatus() && status.timeLeft == 305);
        record.timeLeft = 299;
        record.robotType[7] = 1;
        record.robotHp[7] = 800;
        QTRY_VERIFY(latestStatus() && status.timeLeft == 299);
        QCOMPARE(status.robotType[7], quint8(1));
        QCOMPARE(status.robotHp[7], quint16(800));
        record.winner = 2;
        record.reason = 1;
        QTRY_VERIFY(latestStatus() && status.winner == 2);
        QCOMPARE(status.reason, quint8(1));

        // Its chat line reaches the console's log.
        station.sendText(7, "ready");
        QTRY_VERIFY(Access::logLines(console).contains("Client Message:[Blue-3].ready"));
        QVERIFY(station.tcpMessages.isEmpty());
    }
};

QTEST_MAIN(TestStationFollowsConsole)
#include "tst_station.moc"
