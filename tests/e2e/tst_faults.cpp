// The system under the faults a match day meets, each a named switch of the
// simulators or of the rig, each stating what must still hold: no crash, no
// wrong winner, the result stored or the referee told.
#include "matchrig.h"

#include "confirmdlg.h"
#include "matchtypes.h"

#include <QSqlQuery>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>

namespace {

int linesStartingWith(const QStringList& lines, const QString& start)
{
    int count = 0;
    for (const QString& line : lines)
        count += line.startsWith(start) ? 1 : 0;
    return count;
}

// A folder that even root cannot write: a read-only bind mount of itself, in
// the test's own mount namespace.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : path(path.toLocal8Bit())
    {
        mounted = ::mount(this->path.constData(), this->path.constData(), nullptr, MS_BIND, nullptr) == 0
            && ::mount(nullptr, this->path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyFolder()
    {
        if (mounted)
            ::umount2(path.constData(), MNT_DETACH);
    }
    bool isReadOnly() const { return mounted; }

private:
    QByteArray path;
    bool mounted = false;
};

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void linkUnpluggedMidFight_decidesNothingAndTheMatchGoesOn();
    void junkAndDamagedFrames_costOnlyThemselves();
    void consoleRestartedMidMatch_stationsDropAndLogInAgain();
    void webServerRefusingUnreachableThenSlow_resultsStoredAndTheRefereeTold();
    void databasesFolderReadOnly_theRefereeIsTold();
};

void TestFaults::linkUnpluggedMidFight_decidesNothingAndTheMatchGoesOn()
{
    MatchRig rig;
    QVERIFY(rig.stationsLoggedIn());
    QVERIFY(rig.prepareAndStart());
    QVERIFY(rig.link().hit(MatchRig::BLUE_BASE, 0, 500));
    QTRY_COMPARE(rig.status().blueBaseHp, quint16(1500));

    // Unplugged for two seconds, then plugged back in: the modules report on.
    rig.unplugLink();
    QTest::qWait(2000);
    rig.plugInLink();
    QVERIFY(rig.link().waitForAttached(5000));
    QTest::qWait(1500);
    QCOMPARE(int(rig.status().winner), int(WINNER_NONE));
    QVERIFY(ConsoleAccess::clockRunning(rig.console()));
    QCOMPARE(rig.unaskedResults(), 0);
    QTRY_COMPARE(KarvonaTestAccess::blueBaseBar(rig.red().hud())->value(), 1500);

    // The match then ends on its own terms.
    rig.confirmResultWhenAsked("after the unplug");
    QVERIFY(rig.link().hit(MatchRig::RED_BASE, 2, 2000));
    QTRY_COMPARE_WITH_TIMEOUT(MatchRig::storedResults("after the unplug"), 1, 15000);
    QCOMPARE(int(rig.status().winner), int(WINNER_BLUE));
    QCOMPARE(int(rig.status().reason), int(REASON_BASE_DESTROYED));
}

void TestFaults::junkAndDamagedFrames_costOnlyThemselves()
{
    MatchRig rig;
    QVERIFY(rig.stationsLoggedIn());
    QVERIFY(rig.prepareAndStart());
    // Junk before every frame, and every fifth frame with a wrong checksum
    // (five, so that the six modules take turns).
    rig.link().setGarbageBeforeFrames(9);
    rig.link().setDamageEvery(5);
    QVERIFY(rig.link().hit(MatchRig::RED_1, 5, 120));
    QVERIFY(rig.link().hit(MatchRig::BLUE_2, 7, 300));
    QTRY_COMPARE(rig.red().text("hpValueLabel"), QString("880"));
    QTRY_COMPARE(ConsoleAccess::row(rig.console(), 6)->hpBar->value(), 1200);
    // Every module keeps reporting often enough to stay online.
    QTest::qWait(4500);
    for (int index : {0, 1, 5, 6})
        QVERIFY2(rig.status().robotHp[index] != 0xFFFF, qPrintable(QString::number(index)));
    QVERIFY(rig.red().connected() && rig.blue().connected());
    QCOMPARE(int(rig.status().winner), int(WINNER_NONE));

    rig.confirmResultWhenAsked("through the junk");
    QVERIFY(rig.link().hit(MatchRig::BLUE_BASE, 3, 2000));
    QTRY_COMPARE_WITH_TIMEOUT(MatchRig::storedResults("through the junk"), 1, 15000);
    QCOMPARE(int(rig.status().winner), int(WINNER_RED));
}

void TestFaults::consoleRestartedMidMatch_stationsDropAndLogInAgain()
{
    MatchRig rig;
    QVERIFY(rig.loginToWeb());
    QVERIFY(rig.stationsLoggedIn());
    QVERIFY(rig.prepareAndStart());
    QTRY_COMPARE(rig.red().text("clockLabel"), QString("04:59"));

    rig.restartConsole();
    QTRY_VERIFY(!rig.red().connected() && !rig.blue().connected());
    QVERIFY(KarvonaTestAccess::messageLines(rig.red().hud()).contains("Info:Disconnected from server!"));

    // Both log in again by themselves, and follow the new console.
    QVERIFY(rig.stationsLoggedIn(20000));
    QCOMPARE(ConsoleAccess::row(rig.console(), 0)->nameLabel->text(), QString("Hornet"));
    QTRY_COMPARE(rig.red().text("ownNameLabel"), QString("RED 1"));
    QTRY_COMPARE(rig.blue().text("hpValueLabel"), QString("1000"));
    // The restarted console logged in to the web server by itself.
    QTRY_COMPARE_WITH_TIMEOUT(rig.consoleText("label_r_name"), QString(CompetitionServer::RED_TEAM), 10000);

    // A new match runs to its result.
    rig.playJudgedMatch("after the restart");
    QTRY_COMPARE_WITH_TIMEOUT(MatchRig::storedResults("after the restart"), 1, 15000);
    QTRY_VERIFY(KarvonaTestAccess::scoreDlg(rig.blue().hud())->isVisible());
}

void TestFaults::webServerRefusingUnreachableThenSlow_resultsStoredAndTheRefereeTold()
{
    MatchRig rig;
    QVERIFY(rig.loginToWeb());
    QVERIFY(rig.stationsLoggedIn());

    // Refusing: the report and its five repeats are refused; the referee is told.
    rig.web().setMode(CompetitionServer::Mode::Refusing);
    rig.playJudgedMatch("refused by the server");
    QTRY_COMPARE_WITH_TIMEOUT(MatchRig::storedResults("refused by the server"), 1, 15000);
    QTRY_VERIFY(rig.consoleLogHas("Result of game 42: refused (status 1)"));
    QCOMPARE(rig.web().resultReports().size(), 6);

    // Unreachable: stored, and the referee told that it waits.
    rig.web().setMode(CompetitionServer::Mode::Unreachable);
    rig.click("BTN_RESET");
    rig.playJudgedMatch("server unreachable");
    QTRY_COMPARE_WITH_TIMEOUT(MatchRig::storedResults("server unreachable"), 1, 15000);
    QTRY_COMPARE(linesStartingWith(rig.consoleLog(), "Result of game 42: not reported yet"), 1);
    QCOMPARE(rig.consoleText("label_results_waiting"), QString("1 result waiting"));
    QVERIFY(rig.red().connected() && rig.blue().connected());

    // Answering late, within the console's patience: the waiting result and
    // the next one reach it once each, in order, and the stations keep the
    // link meanwhile.
    rig.web().setMode(CompetitionServer::Mode::Slow, 3000);
    rig.click("BTN_RESET");
    rig.playJudgedMatch("slow server");
    QTRY_COMPARE_WITH_TIMEOUT(MatchRig::storedResults("slow server"), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.web().acceptedResults(), 2, 45000);
    QCOMPARE(rig.web().takenResults().at(0).body["comment"].toString(), QString("server unreachable"));
    QCOMPARE(rig.web().takenResults().at(1).body["comment"].toString(), QString("slow server"));
    QTest::qWait(4000);
    QCOMPARE(rig.web().acceptedResults(), 2);
    QCOMPARE(rig.consoleText("label_results_waiting"), QString());
    QVERIFY(rig.red().connected() && rig.blue().connected());
}

// A folder that cannot be written: the result is kept and reported, the
// referee told, and it is stored as soon as the folder can be written again,
// before the next match's result.
void TestFaults::databasesFolderReadOnly_theRefereeIsTold()
{
    MatchRig rig;
    QVERIFY(rig.loginToWeb());
    QVERIFY(rig.stationsLoggedIn());
    {
        ReadOnlyFolder readOnly(MatchRig::databaseFolder());
        QVERIFY(readOnly.isReadOnly());
        rig.playJudgedMatch("on a read-only folder", {"OK"});
        QTRY_VERIFY_WITH_TIMEOUT(!rig.answers().questions().filter("Warning|Result not stored yet: ").isEmpty(),
                                 15000);
        const QString told = rig.answers().questions().filter("Warning|Result not stored yet: ").first();
        QVERIFY2(told.contains(MatchRig::databaseFolder() + "/db.sqlite3 cannot be used ("), qPrintable(told));
        QCOMPARE(linesStartingWith(rig.consoleLog(), "Result not stored yet: "), 1);
        QCOMPARE(MatchRig::storedResults("on a read-only folder"), 0);
        QCOMPARE(rig.consoleText("label_results_waiting"), QString("1 result waiting"));
        // The web server still gets the result.
        QTRY_COMPARE(rig.web().acceptedResults(), 1);
        QTest::qWait(3000);
        QCOMPARE(MatchRig::storedResults("on a read-only folder"), 0);
    }
    // Writable again: the kept result is stored by itself, then the next one.
    QTRY_COMPARE_WITH_TIMEOUT(MatchRig::storedResults("on a read-only folder"), 1, 20000);
    QCOMPARE(rig.consoleText("label_results_waiting"), QString());
    rig.click("BTN_RESET");
    rig.playJudgedMatch("writable again");
    QTRY_COMPARE_WITH_TIMEOUT(MatchRig::storedResults("writable again"), 1, 15000);
    QSqlQuery query("select Remarks from Scores where Remarks in ('on a read-only folder', 'writable again') "
                    "order by No");
    QStringList order;
    while (query.next())
        order << query.value(0).toString();
    QCOMPARE(order, (QStringList{"on a read-only folder", "writable again"}));
}

// The read-only folder is a mount of the test's own: a mount namespace of its
// own, entered while the process has one thread, keeps it from the machine.
int main(int argc, char* argv[])
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        qWarning("no mount namespace of its own: the read-only folder cannot be made");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KARVONA_TEST_SCREEN);
    QApplication app(argc, argv);
    TestFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faults.moc"
