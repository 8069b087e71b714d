// An operator station's program killed mid-match and started again: the
// console frees its robot slot, the restarted station logs in by itself and
// gets the slot back, and its controller gets the control record again with
// the robot's position from the console. The other station is not disturbed.
// The Pixolet that the killed station leaves behind is ended with the test.
#include "matchrig.h"
#include "stationprogram.h"

#include <QSettings>
#include <QtTest>

namespace {

void writeSettings(const QString& configFolder)
{
    QSettings settings(configFolder + "/Karvona/BrakkoClient.conf", QSettings::IniFormat);
    settings.setValue("ServerAddress", "127.0.0.1");
    settings.setValue("RobotName", "Hornet");
    settings.setValue("RobotId", "1");
    settings.setValue("Team", 0);
    settings.setValue("autoReconnect", true);
}

} // namespace

class TestStationRestart : public QObject {
    Q_OBJECT

private slots:
    void killedAndStartedAgain_getsItsSlotBack()
    {
        if (!QFileInfo(qEnvironmentVariable("KARVONA_BIN_DIR") + "/BrakkoClient").isExecutable())
            QSKIP("BrakkoClient is not built");
        MatchRig rig;
        QVERIFY(rig.stationsLoggedIn());
        // Red 1 is played by the station's own program from here on.
        rig.stopStation(rig.red());
        RobotRow* redRow = ConsoleAccess::row(rig.console(), 0);
        QTRY_COMPARE(redRow->online, quint8(0));
        QTemporaryDir config;
        writeSettings(config.path());
        rig.red().frames = std::make_unique<ControlFrameCollector>(rig.red().controller);
        // Tagcaster's red 1 starts at (0, 0): the station's minimap position 0, 0.
        const auto atItsPosition = [](const ControlStatusRecord& r) { return r.posX == 0 && r.posY == 0; };

        StationProgram station(config.path(), rig.red().controller.portName());
        QVERIFY(station.start());
        QTRY_COMPARE_WITH_TIMEOUT(redRow->online, quint8(1), 20000);
        QCOMPARE(redRow->nameLabel->text(), QString("Hornet"));
        QVERIFY(rig.prepareAndStart());

        station.kill();
        // Killed, the station leaves its Pixolet running, as a crash does.
        QCOMPARE(station.group().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(redRow->online, quint8(0), 5000);
        QCOMPARE(redRow->nameLabel->text(), QString("--"));
        rig.red().frames->clear();

        QVERIFY(station.start());
        QTRY_COMPARE_WITH_TIMEOUT(redRow->online, quint8(1), 20000);
        QCOMPARE(redRow->nameLabel->text(), QString("Hornet"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.red().frames->seen(atItsPosition) && rig.red().frames->entries().size() > 50,
                                 10000);
        QCOMPARE(rig.red().frames->malformedBytes(), 0);
        // The blue station kept its link and the match went on.
        QVERIFY(rig.blue().connected());
        QVERIFY(ConsoleAccess::clockRunning(rig.console()));
        QCOMPARE(int(rig.status().winner), int(WINNER_NONE));
    }
};

KARVONA_SCREEN_TEST_MAIN(TestStationRestart)
#include "tst_stationrestart.moc"
