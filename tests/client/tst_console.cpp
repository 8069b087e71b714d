// The station against the real referee console in the same process: with
// saved settings it logs in by itself and follows the match status and the
// names, both on their own timers.
#include "brakkoserver.h"
#include "stationfixture.h"

#include <QtTest>

struct BrakkoServerTestAccess {
    static RobotRow* row(BrakkoServer& w, int index) { return w.robotRows[size_t(index)]; }
    static GameStatusRecord& status(BrakkoServer& w) { return w.gameStatusRecord; }
};

class TestStationOnConsole : public QObject {
    Q_OBJECT

private slots:
    void logsInByItselfAndFollowsTheConsole()
    {
        BrakkoServer console;
        StationSettings settings;
        settings.name = "Hornet";
        settings.id = "2";
        settings.team = 1;   // blue 2, robot 7
        StationFixture f(settings);
        Access::startWatchdog(f.station());

        RobotRow* row = BrakkoServerTestAccess::row(console, 6);
        QTRY_COMPARE_WITH_TIMEOUT(row->nameLabel->text(), QString("Hornet"), 10000);
        QVERIFY(Access::connected(f.station()));

        GameStatusRecord& record = BrakkoServerTestAccess::status(console);
        record.timeLeft = 299;
        QTRY_COMPARE_WITH_TIMEOUT(f.text("clockLabel"), QString("04:59"), 5000);
        // The referee's three-minute preparation runs on the console's clock.
        QVERIFY(QMetaObject::invokeMethod(&console, "on_BTN_3MIN_clicked"));
        QLabel* centre = Access::centerLabel(f.station());
        QTRY_VERIFY_WITH_TIMEOUT(centre->text() == "03:00" || centre->text().startsWith("02:5"), 5000);
        // The console's names replace the login's name, once a second.
        QTRY_COMPARE_WITH_TIMEOUT(f.text("ownNameLabel"), QString("BLUE 2"), 5000);
    }
};

KARVONA_SCREEN_TEST_MAIN(TestStationOnConsole)
#include "tst_console.moc"
