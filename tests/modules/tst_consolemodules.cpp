// The console's serial side with pseudo-terminals as link devices: status
// reports on the rows, bars, record and logs, the commands to every device,
// device arrival and removal, and the weak-point window over the link.
#include "brakkoserver.h"
#include "commandmanager.h"
#include "frameformat.h"
#include "modulepayloads.h"
#include "modulesimulator.h"
#include "teststation.h"
#include "tickcount.h"
#include "weakpointconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <cstring>
#include <memory>

// Gives the tests the console's private state. Many accessors return references or pointers, so a
// test can set a value, such as a silence counter, and later see what a report or heartbeat made
// of it.
struct BrakkoServerTestAccess {
    static PortEnumerator* enumerator(BrakkoServer& w) { return w.serialEnumerator; }
    // The index is the robot number less one. An address holds the robot number in its high four
    // bits and the type in the low four, so 0x72 is robot 7 of type 2 and belongs to index 6.
    static RobotRow* row(BrakkoServer& w, int index) { return w.robotRows[size_t(index)]; }
    static Ui::BrakkoServerClass& ui(BrakkoServer& w) { return w.ui; }
    static GameStatusRecord& status(BrakkoServer& w) { return w.gameStatusRecord; }
    static bool& clockRunning(BrakkoServer& w) { return w.clockRunning; }
    static HttpManager& httpManager(BrakkoServer& w) { return w.httpManager; }
    static int* moduleSilence(BrakkoServer& w) { return w.moduleSilence; }
    static int& redBaseSilence(BrakkoServer& w) { return w.redBaseSilence; }
    static int& blueBaseSilence(BrakkoServer& w) { return w.blueBaseSilence; }
    static weakpointconfig* weakpointWindow(BrakkoServer& w) { return w.weakpointWnd; }
    // The names come in the map's own order, which commandsToEveryDeviceInPortNameOrder() compares
    // with the order of the port names.
    static QStringList devices(BrakkoServer& w)
    {
        QStringList names;
        for (const auto& entry : w.mapDevices)
            names << entry.first;
        return names;
    }
    // False both for a name that is not in the map and for a device that is kept there but not
    // open. devices() tells the two cases apart.
    static bool deviceOpen(BrakkoServer& w, const QString& name)
    {
        const auto found = w.mapDevices.find(name);
        return found != w.mapDevices.end() && found->second->isPortOpen();
    }
    // With the timers stopped, the clock and the silence counters do not move by themselves: a
    // heartbeat happens when a test calls heartbeat().
    static void stopTimers(BrakkoServer& w)
    {
        w.tickTimer->stop();
        w.heartbeatTimer->stop();
    }
    static void connectDevice(BrakkoServer& w, const PortInfo& info) { w.onDeviceConnected(info); }
    static void heartbeat(BrakkoServer& w) { w.onHeartbeat(); }
    static void sendBaseControl(BrakkoServer& w, int team, int hp) { w.sendBaseControl(team, hp, true); }
    static QByteArray timingLog(BrakkoServer& w) { return contents(w.moduleTimingLog); }
    static QByteArray weakpointLog(BrakkoServer& w) { return contents(w.weakpointLog); }
    static QStringList logLines(BrakkoServer& w)
    {
        QStringList lines;
        auto* list = w.logsDlg->findChild<QListWidget*>();
        // Drops what stands before the first tab, so that the tests compare the message alone. An
        // entry without a tab would come out empty.
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text().section('\t', 1);
        return lines;
    }

private:
    static QByteArray contents(const QFile* log)
    {
        // Opens the log a second time by its name, so the console's own file object and its write
        // position are left alone. A file that cannot be opened reads as empty.
        QFile file(log->fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
using Access = BrakkoServerTestAccess;

namespace {

// The time the console sees. It moves only when a test changes it, which makes the intervals in
// the timing log exact numbers.
std::uint32_t testTicks = 0;
std::uint32_t movableTicks()
{
    return testTicks;
}

// Compared with the simulator's receivedNs, so both must be taken from the same steady clock.
std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The robot status records the console multicast, as a station reads them.
struct ForwardedStatus {
    quint8 address = 0;
    // The low 12 bits are the hit points and the high four the weak point that was hit: 0x3258 is
    // 3 and 0x258, which is 600.
    quint16 hpWord = 0;
    quint32 weakpointFlags = 0;
};

QList<ForwardedStatus> forwardedStatuses(const TestStation& station)
{
    QList<ForwardedStatus> records;
    for (const StationMessage& message : station.datagramsOfType(TestStation::TypeRobotStatus)) {
        ForwardedStatus record;
        record.address = quint8(message.payload[0]);
        // The word starts at byte 1 and the flags at byte 4; byte 3 is not read. memcpy is used
        // because the word is not aligned. The payload must hold at least eight bytes.
        std::memcpy(&record.hpWord, message.payload.constData() + 1, 2);
        std::memcpy(&record.weakpointFlags, message.payload.constData() + 4, 4);
        records << record;
    }
    return records;
}

// Compared whole and counted in the log, so it has to match the console's message letter for
// letter.
const QString kNoLinkDevice =
    QStringLiteral("No link device is plugged in (USB vendor id 0xfff0, product id 0x0008): no referee module is heard");

QByteArray hexBytes(const char* text)
{
    // fromHex() skips characters that are not hex digits, so the literals may be grouped with
    // spaces.
    return QByteArray::fromHex(text);
}

} // namespace

class TestConsoleModules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void robotReportOnRowBarAndRecord();
    void recordWrittenOnlyWhilePreparingOrRunning_data();
    void recordWrittenOnlyWhilePreparingOrRunning();
    void baseReports();
    void hitPointsAboveTheMaximumShowFull();
    void ignoredAddresses_data();
    void ignoredAddresses();
    void damageAndTimingLogLines();
    void moduleIdCollision();
    void labelsFollowEveryReportAfterTheRowWasCleared();
    void noisyLineAndShortStatusFrame();
    void commandsToEveryDeviceInPortNameOrder();
    void resetAllAndBaseDeduction();
    void removalOfLastDeviceClearsRows();
    void deviceWhoseOpenFailedIsOpenedWhenPluggedAgain();
    void linkWhoseEventWaitFailsIsToldAndDropped();
    void removalWhileFramesStreamIn();
    void windowClosedWhileFramesStreamIn();
    void simulatedPortsAtStartUp();
    void weakpointWindowOverTheLink();

private:
    // A simulator plugged in through the enumerator, its port open.
    std::unique_ptr<ModuleSimulator> plugIn(std::uint8_t address, std::uint32_t moduleId, std::uint16_t hp);
    // Tells the console that the port is gone while the simulator itself stays alive and may go on
    // sending.
    void unplug(const ModuleSimulator& simulator);
    RobotRow* row(int index) { return Access::row(*window, index); }
    // The log files are named by the second: earlier tests may have written to them.
    QByteArray newTimingLines() { return Access::timingLog(*window).mid(timingLogStart); }
    QByteArray newDamageLines() { return Access::weakpointLog(*window).mid(damageLogStart); }

    QTemporaryDir settingsDir;
    std::unique_ptr<QTemporaryDir> workDir;
    QString previousDir;
    std::unique_ptr<BrakkoServer> window;
    std::unique_ptr<TestStation> station;
    // Sizes of the two logs right after the console has started. What lies beyond them was written
    // by the current test.
    int timingLogStart = 0;
    int damageLogStart = 0;
};

void TestConsoleModules::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    // Must come before the first QSettings object, so that init() clears and the console reads the
    // settings in the temporary folder and not the user's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
}

void TestConsoleModules::init()
{
    workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid());
    QVERIFY(QDir(workDir->path()).mkdir("databases"));
    previousDir = QDir::currentPath();
    // The console is made with the temporary folder as current directory, and the databases folder
    // is already in it.
    QDir::setCurrent(workDir->path());
    // The settings folder serves the whole run, so values left by the test before are removed
    // here.
    QSettings("Karvona", "BrakkoServer").clear();
    testTicks = 2000000;
    // Set before the console is made, so that it never mixes real ticks with the test's.
    setTickSource(&movableTicks);
    window = std::make_unique<BrakkoServer>();
    Access::stopTimers(*window);
    timingLogStart = int(Access::timingLog(*window).size());
    damageLogStart = int(Access::weakpointLog(*window).size());
    station = std::make_unique<TestStation>();
    // The station joins the multicast group before any module reports. A datagram sent earlier
    // would be missed and the counts would be wrong.
    QVERIFY(station->joinStatusGroup());
}

void TestConsoleModules::cleanup()
{
    station.reset();
    // The console goes while the test's tick source and working folder still exist. The directory
    // is changed back before the folder is deleted.
    window.reset();
    setTickSource(nullptr);
    QDir::setCurrent(previousDir);
    workDir.reset();
}

std::unique_ptr<ModuleSimulator> TestConsoleModules::plugIn(std::uint8_t address, std::uint32_t moduleId,
                                                            std::uint16_t hp)
{
    // The caller owns the simulator and must keep it: when it is destroyed, the pseudo-terminal
    // hangs up and the console loses the link.
    auto simulator = std::make_unique<ModuleSimulator>();
    // Address 0 makes a link device without modules, for tests that only look at the commands it
    // receives.
    if (address != 0)
        simulator->addModule(address, moduleId, hp);
    Access::enumerator(*window)->announcePort(simulator->portInfo());
    // A port that was not opened gives just a warning here; the checks of the calling test then
    // fail.
    if (!simulator->waitForAttached(2000))
        qWarning("the console did not open %s", qPrintable(simulator->portName()));
    return simulator;
}

void TestConsoleModules::unplug(const ModuleSimulator& simulator)
{
    Access::enumerator(*window)->removePort(simulator.portInfo());
}

void TestConsoleModules::robotReportOnRowBarAndRecord()
{
    // The start countdown: the clock runs, and no report ends the match yet.
    Access::clockRunning(*window) = true;
    Access::status(*window).timeLeft = 305;
    // Set away from 0, so that the 0 checked below can only come from the report.
    Access::moduleSilence(*window)[6] = 3;
    auto simulator = plugIn(0x72, 0x0A0B0C0D, 600);
    QVERIFY(simulator->isAttached());
    simulator->setWeakpointFlags(0x72, 0xAB);
    // A hit without damage: the hit points stay at 600, but the report names weak point 3, which
    // must reach the multicast.
    QVERIFY(simulator->hit(0x72, 3, 0));

    // The first check has to wait for the report to cross the link. The console handles it in one
    // go, so the labels and the record are read directly afterwards.
    QTRY_COMPARE(row(6)->hpBar->value(), 600);
    QCOMPARE(row(6)->hpBar->maximum(), 1500);
    QCOMPARE(row(6)->hpBar->text(), QString("600/1500"));
    QCOMPARE(row(6)->hpBar->styleSheet(), QString());
    QCOMPARE(row(6)->typeLabel->text(), QString("Gun"));
    QCOMPARE(row(6)->moduleLabel->text(), QString("<font color=green><b>0a-0b-0c-0d</b></font> / 0x000000ab"));
    QCOMPARE(Access::moduleSilence(*window)[6], 0);
    QCOMPARE(Access::status(*window).robotHp[6], std::uint16_t(600));
    QCOMPARE(Access::status(*window).robotType[6], std::uint8_t(ROBOT_TYPE_GUN));

    QTRY_COMPARE(forwardedStatuses(*station).size(), 1);
    const ForwardedStatus forwarded = forwardedStatuses(*station).first();
    QCOMPARE(forwarded.address, quint8(0x72));
    // Weak point 3 in the top four bits and 600, or 0x258, below them.
    QCOMPARE(forwarded.hpWord, quint16(0x3258));
    QCOMPARE(forwarded.weakpointFlags, quint32(0xAB));
    // The other rows are untouched.
    QCOMPARE(row(5)->hpBar->styleSheet(), QString("QProgressBar{background-color:yellow;}"));
}

void TestConsoleModules::hitPointsAboveTheMaximumShowFull()
{
    // 12 bits carry up to 4095: a bar must not keep its stale value (0 here,
    // a dead robot to the end-of-match decision) when a report exceeds it.
    auto simulator = plugIn(0x33, 1, 900);  // Infantry, at most 600
    simulator->addModule(0x1A, 2, 2500);
    QVERIFY(simulator->sendReport(0x33));
    QVERIFY(simulator->sendReport(0x1A));
    // The base reported last on the same link, so once its bar has changed the robot's report has
    // been handled too.
    QTRY_COMPARE(Access::ui(*window).pb_base_A->value(), 2000);
    QCOMPARE(row(2)->hpBar->value(), 600);
}

void TestConsoleModules::recordWrittenOnlyWhilePreparingOrRunning_data()
{
    QTest::addColumn<int>("webStatus");
    QTest::addColumn<bool>("written");
    QTest::newRow("ready") << int(GAME_STATUS_READY) << false;
    QTest::newRow("validating") << int(GAME_STATUS_VALIDATING) << false;
    QTest::newRow("preparing") << int(GAME_STATUS_PREPARING) << true;
}

void TestConsoleModules::recordWrittenOnlyWhilePreparingOrRunning()
{
    QFETCH(int, webStatus);
    QFETCH(bool, written);
    // The game status is set directly, so no match has to be started to reach the three cases.
    Access::httpManager(*window).setGameStatus(webStatus);
    auto simulator = plugIn(0x31, 1, 700);
    simulator->addModule(0x2A, 2, 1800);
    QVERIFY(simulator->sendReport(0x31));
    QVERIFY(simulator->sendReport(0x2A));
    // The bars follow the reports in each of the cases, so the wait also ends in those where the
    // record must stay as it was.
    QTRY_COMPARE(Access::ui(*window).pb_base_B->value(), 1800);
    QCOMPARE(row(2)->hpBar->value(), 700);
    // 0xFFFF is what the record holds for a robot before any report is written to it; for the type
    // and the base it is 0.
    QCOMPARE(Access::status(*window).robotHp[2], std::uint16_t(written ? 700 : 0xFFFF));
    QCOMPARE(Access::status(*window).robotType[2], std::uint8_t(written ? ROBOT_TYPE_SHOOTER : 0));
    QCOMPARE(Access::status(*window).blueBaseHp, std::uint16_t(written ? 1800 : 0));
}

void TestConsoleModules::baseReports()
{
    // The start countdown: the clock runs, and no report ends the match yet.
    Access::clockRunning(*window) = true;
    Access::status(*window).timeLeft = 305;
    // Both counters start away from 0, so the zeros checked below show that a base report resets
    // them.
    Access::redBaseSilence(*window) = 2;
    Access::blueBaseSilence(*window) = 2;
    auto simulator = plugIn(0x1A, 7, 1500);
    simulator->addModule(0x2A, 8, 1999);
    QVERIFY(simulator->sendReport(0x1A));
    QVERIFY(simulator->sendReport(0x2A));

    Ui::BrakkoServerClass& ui = Access::ui(*window);
    QTRY_COMPARE(ui.pb_base_B->value(), 1999);
    QCOMPARE(ui.pb_base_A->value(), 1500);
    QCOMPARE(ui.pb_base_A->text(), QString("1500/2000"));
    QCOMPARE(Access::status(*window).redBaseHp, std::uint16_t(1500));
    QCOMPARE(Access::status(*window).blueBaseHp, std::uint16_t(1999));
    QCOMPARE(Access::redBaseSilence(*window), 0);
    QCOMPARE(Access::blueBaseSilence(*window), 0);
    // A base has no robot row and no module id.
    for (int index = 0; index < ROBOT_COUNT; ++index)
        QCOMPARE(row(index)->hpBar->value(), 0);

    QTRY_COMPARE(forwardedStatuses(*station).size(), 2);
    QCOMPARE(forwardedStatuses(*station).at(0).address, quint8(0x1A));
}

void TestConsoleModules::ignoredAddresses_data()
{
    QTest::addColumn<int>("address");
    // High digit, then low digit: 0x0A is base type A with side 0, where the valid bases are 0x1A
    // and 0x2A. 0xB1 is robot 11 of type 1, and 0x29 is robot 2 of type 9.
    QTest::newRow("base of side 0") << 0x0A;
    QTest::newRow("type 5") << 0x05;
    QTest::newRow("robot id 11") << 0xB1;
    QTest::newRow("type 9 of robot 2") << 0x29;
}

void TestConsoleModules::ignoredAddresses()
{
    QFETCH(int, address);
    testTicks = 1000;  // early after start-up: a first frame would write a timing line
    auto simulator = plugIn(std::uint8_t(address), 5, 900);
    // A valid module that reports after the ignored one. When its value shows, the ignored frame
    // has been passed by, and the checks for "nothing happened" mean something.
    simulator->addModule(0x11, 6, 800);
    QVERIFY(simulator->sendReport(std::uint8_t(address)));
    QVERIFY(simulator->sendReport(0x11));
    QTRY_COMPARE(row(0)->hpBar->value(), 800);

    for (int index = 1; index < ROBOT_COUNT; ++index)
        QCOMPARE(row(index)->hpBar->value(), 0);
    QCOMPARE(Access::ui(*window).pb_base_A->value(), 0);
    QCOMPARE(Access::ui(*window).pb_base_B->value(), 0);
    // One line, for robot 1, with the 1000 ticks since zero. A line for the ignored address would
    // appear before it.
    QCOMPARE(newTimingLines(), QByteArray("1\t\t1000 \r\n"));
    QTRY_COMPARE(forwardedStatuses(*station).size(), 1);
    // The ignored report is not multicast either: the single datagram is that of the valid module.
    QCOMPARE(forwardedStatuses(*station).first().address, quint8(0x11));
}

void TestConsoleModules::damageAndTimingLogLines()
{
    auto simulator = plugIn(0x31, 1, 1000);
    simulator->addModule(0x1A, 2, 2000);

    // First frames, long after start-up: no interval; damage against an empty bar is negative.
    testTicks = 2000000;
    QVERIFY(simulator->sendReport(0x31));
    QVERIFY(simulator->sendReport(0x1A));
    QTRY_COMPARE(Access::ui(*window).pb_base_A->value(), 2000);
    QCOMPARE(newTimingLines(), QByteArray());
    QCOMPARE(newDamageLines(), QByteArray());

    testTicks += 20;
    QVERIFY(simulator->hit(0x31, 2, 100));  // the module's second frame: sequence 1
    // Each report is waited for before the ticks move on, since the console reads the tick when it
    // handles the frame.
    QTRY_COMPARE(row(2)->hpBar->value(), 900);
    testTicks += 35;
    QVERIFY(simulator->hit(0x1A, 5, 250));
    QTRY_COMPARE(Access::ui(*window).pb_base_A->value(), 1750);
    testTicks += 5;
    simulator->setHp(0x31, 950);  // more than shown: no damage line
    QVERIFY(simulator->sendReport(0x31));
    QTRY_COMPARE(row(2)->hpBar->value(), 950);

    // Robot 3 reports again after 20 ticks. The red base, which has number 11 in the log, follows
    // 20 + 35 = 55 after its first frame. Robot 3 then comes 35 + 5 = 40 after its second.
    QCOMPARE(newTimingLines(), QByteArray("3\t\t20 \r\n11\t\t55 \r\n3\t\t40 \r\n"));
    // Robot 3 falls from 1000 to 900 at weak point 2, with the frame's sequence number last. The
    // base falls from 2000 to 1750 at weak point 5, and its line has no sequence number.
    QCOMPARE(newDamageLines(), QByteArray("3\t\t2\t\t100\t\t1\r\n11\t\t5\t\t250 \r\n"));
}

void TestConsoleModules::moduleIdCollision()
{
    // Emptied first, so that any text found later was put there by a report.
    Access::ui(*window).label_err_msg->clear();
    auto first = plugIn(0x32, 0x11111111, 800);
    auto second = plugIn(0x32, 0x22222222, 500);
    QVERIFY(first->sendReport(0x32));
    QTRY_COMPARE(row(2)->hpBar->value(), 800);
    QCOMPARE(Access::ui(*window).label_err_msg->text(), QString());

    QVERIFY(second->sendReport(0x32));
    // Same address but another module id. The values of the newer report are shown all the same,
    // along with the error, which counts robots from 1: index 2 is Robot 3.
    QTRY_COMPARE(row(2)->hpBar->value(), 500);
    QCOMPARE(Access::ui(*window).label_err_msg->text(), QString("Error:Robot 3 ID Collision!"));
    QVERIFY(row(2)->moduleLabel->text().contains("22-22-22-22"));
}

void TestConsoleModules::labelsFollowEveryReportAfterTheRowWasCleared()
{
    const QString shown("<font color=green><b>0a-0b-0c-0d</b></font> / 0x000000ab");
    auto simulator = plugIn(0x72, 0x0A0B0C0D, 600);
    simulator->setWeakpointFlags(0x72, 0xAB);
    QVERIFY(simulator->sendReport(0x72));
    QTRY_COMPARE(row(6)->moduleLabel->text(), shown);

    // Offline: the same report again brings the same texts back.
    Access::moduleSilence(*window)[6] = 3;
    // A heartbeat that finds the counter at 3 treats the module as gone and clears its row.
    Access::heartbeat(*window);
    QCOMPARE(row(6)->moduleLabel->text(), QString("--"));
    // The report is identical to the one before the row was cleared. A console that skipped
    // unchanged values without noting the clearing would leave the dashes.
    QVERIFY(simulator->sendReport(0x72));
    QTRY_COMPARE(row(6)->moduleLabel->text(), shown);
    QCOMPARE(row(6)->typeLabel->text(), QString("Gun"));

    // A change of flags, of module id or of type shows at the next report.
    simulator->setWeakpointFlags(0x72, 0xCD);
    QVERIFY(simulator->sendReport(0x72));
    QTRY_COMPARE(row(6)->moduleLabel->text(), QString("<font color=green><b>0a-0b-0c-0d</b></font> / 0x000000cd"));
    // Still robot 7, but as type 3 and with a new module id. Its flags were never set, hence the
    // zeros.
    simulator->addModule(0x73, 0x01020304, 500);
    QVERIFY(simulator->sendReport(0x73));
    QTRY_COMPARE(row(6)->typeLabel->text(), QString("Infantry"));
    QCOMPARE(row(6)->moduleLabel->text(), QString("<font color=green><b>01-02-03-04</b></font> / 0x00000000"));
}

void TestConsoleModules::noisyLineAndShortStatusFrame()
{
    auto simulator = plugIn(0x72, 1, 1500);
    simulator->setGarbageBeforeFrames(5);
    simulator->setDamageEvery(2);
    // Every second frame is damaged, so 800 and 600 are lost while 900 and 700 arrive. The bar
    // must end at 700.
    for (const int hp : {900, 800, 700, 600}) {
        simulator->setHp(0x72, std::uint16_t(hp));
        QVERIFY(simulator->sendReport(0x72));
    }
    simulator->setGarbageBeforeFrames(0);
    simulator->setDamageEvery(0);
    // Five data bytes claimed and sent: skipped, nothing read beyond them.
    QVERIFY(simulator->writeFrame(0x72, CMD_STATUS_REPORT, hexBytes("0100000000")));
    // An intact report after the short frame shows that the receiver has found its way back to the
    // frame start.
    simulator->addModule(0x11, 2, 300);
    QVERIFY(simulator->sendReport(0x11));

    QTRY_COMPARE(row(0)->hpBar->value(), 300);
    QCOMPARE(row(6)->hpBar->value(), 700);
    // Two good reports of robot 7 and one of robot 1; the damaged frames and the short one are not
    // passed on.
    QTRY_COMPARE(forwardedStatuses(*station).size(), 3);
}

void TestConsoleModules::commandsToEveryDeviceInPortNameOrder()
{
    auto one = plugIn(0, 0, 0);
    auto two = plugIn(0, 0, 0);
    // The system hands out the terminal names, so the test sorts the two devices itself.
    ModuleSimulator* first = one->portName() < two->portName() ? one.get() : two.get();
    ModuleSimulator* second = first == one.get() ? two.get() : one.get();
    QCOMPARE(Access::devices(*window), QStringList({first->portName(), second->portName()}));

    // The first device in port-name order takes its frame only after a while:
    // the second one can receive its frame only after that.
    QVERIFY(first->stallReading(350));
    const std::int64_t clicked = steadyNs();
    Access::ui(*window).BTN_KILL_ALL->click();
    QVERIFY(first->waitForCommands(1, 2000));
    QVERIFY(second->waitForCommands(1, 2000));
    // The stall lasts 350 ms and 300 are asked for, which leaves room for the time between the
    // stall's start and the click. Sending in the other order, or to both at once, would deliver
    // this frame much earlier.
    QVERIFY(second->receivedCommands().first().receivedNs - clicked >= 300 * 1000000LL);
    QCOMPARE(Access::logLines(*window).last(), QString("Kill All Robots"));

    const QByteArray killAll = hexBytes("5A040000 02A60200 00000948");
    for (ModuleSimulator* device : {first, second}) {
        // One click gives one frame per device, and both get the same bytes because both are at
        // their first sequence number.
        QCOMPARE(device->receivedCommands().size(), 1);
        QCOMPARE(device->receivedCommands().first().frame, killAll);
    }

    // Each device numbers its own frames.
    Access::ui(*window).BTN_KILL_ALL->click();
    for (ModuleSimulator* device : {first, second}) {
        QVERIFY(device->waitForCommands(2, 2000));
        // The second frame has number 1 on both devices. A counter shared between them would have
        // moved further.
        QCOMPARE(device->receivedCommands().at(1).sequence, std::uint8_t(1));
    }
}

void TestConsoleModules::resetAllAndBaseDeduction()
{
    auto simulator = plugIn(0, 0, 0);
    Access::ui(*window).BTN_RESET_ALL->click();
    Access::sendBaseControl(*window, 2, 300);
    // Reset All sends one command to each base, red first, and the deduction is the third. They
    // are counted together because they go over the same device.
    QVERIFY(simulator->waitForCommands(3, 2000));
    const auto commands = simulator->receivedCommands();
    QCOMPARE(commands.at(0).frame, hexBytes("5A04001A02AD03000000C04F"));
    QCOMPARE(commands.at(1).address, std::uint8_t(0x2A));
    QCOMPARE(commands.at(1).data, hexBytes("03000000"));
    QCOMPARE(commands.at(2).address, std::uint8_t(0x2A));
    QCOMPARE(commands.at(2).command, std::uint8_t(CMD_ROBOT_CONTROL));
    // The amount is in the last two bytes, low byte first: 300 is 0x012C, sent as 2C 01.
    QCOMPARE(commands.at(2).data, hexBytes("06002C01"));
    QVERIFY(Access::logLines(*window).contains("Reset All Robots"));
}

void TestConsoleModules::removalOfLastDeviceClearsRows()
{
    // Started without a link device, the console said so.
    QCOMPARE(Access::logLines(*window).count(kNoLinkDevice), 1);
    auto one = plugIn(0x11, 1, 400);
    auto two = plugIn(0x1A, 2, 1200);
    QVERIFY(one->sendReport(0x11));
    QVERIFY(two->sendReport(0x1A));
    QTRY_COMPARE(Access::ui(*window).pb_base_A->value(), 1200);
    QTRY_COMPARE(row(0)->hpBar->value(), 400);
    // Row 5 never had a module. Its name is set by hand to show that the clearing covers the whole
    // table and not just rows with a report.
    row(4)->nameLabel->setText("operator");

    unplug(*one);
    QCOMPARE(Access::devices(*window), QStringList({two->portName()}));
    // Robot 1 came over the device that is gone, but its value stays: rows are cleared when no
    // link device is left.
    QCOMPARE(row(0)->hpBar->value(), 400);
    QVERIFY(Access::logLines(*window).contains("Device Device disconnected"));
    QCOMPARE(Access::logLines(*window).last(), QString("Active Com Port Count = 1"));

    QCOMPARE(Access::logLines(*window).count(kNoLinkDevice), 1);

    unplug(*two);
    QVERIFY(Access::devices(*window).isEmpty());
    QCOMPARE(Access::logLines(*window).last(), kNoLinkDevice);
    // Once at the start and once more now; the removal of the first device did not add one.
    QCOMPARE(Access::logLines(*window).count(kNoLinkDevice), 2);
    for (int index = 0; index < ROBOT_COUNT; ++index) {
        QCOMPARE(row(index)->nameLabel->text(), QString("--"));
        QCOMPARE(row(index)->moduleLabel->text(), QString("--"));
        QCOMPARE(row(index)->typeLabel->text(), QString("--"));
        QCOMPARE(row(index)->hpBar->value(), 0);
    }
    QCOMPARE(Access::ui(*window).pb_base_A->value(), 0);
    QCOMPARE(Access::ui(*window).pb_base_B->value(), 0);

    // Devices of other kinds come and go unseen.
    Access::enumerator(*window)->announcePort(PortInfo { "pts/999", "other", 0x0403, 0x6001 });
    QVERIFY(Access::devices(*window).isEmpty());
}

void TestConsoleModules::deviceWhoseOpenFailedIsOpenedWhenPluggedAgain()
{
    ModuleSimulator simulator;
    simulator.addModule(0x21, 1, 600);
    // A busy port makes the open fail. The console still lists the device, which is why the name
    // and the open state are checked separately.
    QVERIFY(simulator.setBusy(true));
    Access::enumerator(*window)->announcePort(simulator.portInfo());
    QCOMPARE(Access::devices(*window), QStringList({simulator.portName()}));
    QVERIFY(!Access::deviceOpen(*window, simulator.portName()));
    QCOMPARE(Access::logLines(*window).last(), QString("Device Open Error:5"));

    // Not retried while it stays plugged in.
    simulator.setBusy(false);
    // The port is free again, but its name is already in the map, so a second arrival without a
    // removal changes nothing.
    Access::connectDevice(*window, simulator.portInfo());
    QVERIFY(!Access::deviceOpen(*window, simulator.portName()));
    const int logCount = Access::logLines(*window).size();
    unplug(simulator);
    // No message for a device never opened, but that none is left.
    QCOMPARE(Access::logLines(*window).size(), logCount + 1);
    QCOMPARE(Access::logLines(*window).last(), kNoLinkDevice);
    QVERIFY(Access::devices(*window).isEmpty());

    // The removal took the name out of the map, so this arrival counts as a new device and is
    // opened.
    Access::enumerator(*window)->announcePort(simulator.portInfo());
    QVERIFY(Access::deviceOpen(*window, simulator.portName()));
    QVERIFY(simulator.waitForAttached(2000));
    QVERIFY(simulator.sendReport(0x21));
    QTRY_COMPARE(row(1)->hpBar->value(), 600);
}

// The device goes without a removal being seen (its adapter hung up): the
// link's event wait fails, the referee reads which link stopped, and the
// next arrival of the port opens it afresh.
void TestConsoleModules::linkWhoseEventWaitFailsIsToldAndDropped()
{
    auto steady = plugIn(0x22, 2, 1000);
    auto failing = plugIn(0x11, 1, 500);
    // Port and name are copied now, because the simulator is destroyed before they are needed.
    const PortInfo port = failing->portInfo();
    const QString name = failing->portName();
    QVERIFY(failing->sendReport(0x11));
    QTRY_COMPARE(row(0)->hpBar->value(), 500);

    failing.reset();  // the pseudo-terminal hangs up
    // The error number is left open, as the test does not depend on which one the system gives.
    const QString told = QString("Link %1 stopped (error ").arg(name);
    QTRY_VERIFY(Access::logLines(*window).join('\n').contains(told));
    QCOMPARE(Access::devices(*window), QStringList({steady->portName()}));
    QCOMPARE(Access::logLines(*window).last(), QString("Active Com Port Count = 1"));

    // The removal that follows finds nothing left to close; an arrival of the
    // same port name is opened again (here it fails: the terminal is gone).
    Access::enumerator(*window)->removePort(port);
    QCOMPARE(Access::devices(*window), QStringList({steady->portName()}));
    Access::enumerator(*window)->announcePort(port);
    // The name is in the map again although the open failed, just as with a busy port.
    QVERIFY(Access::devices(*window).contains(name));
    QVERIFY(Access::logLines(*window).last().startsWith("Device Open Error:"));
}

void TestConsoleModules::removalWhileFramesStreamIn()
{
    // A second device streams throughout: its frames go on being handled.
    auto steady = plugIn(0x22, 2, 1000);
    steady->startReporting(200);
    for (int cycle = 0; cycle < 20; ++cycle) {
        auto removed = plugIn(0x11, 1, 500);
        removed->startReporting(1000);
        // A marker text: as soon as it is overwritten, frames of this device are known to be
        // arriving.
        row(0)->moduleLabel->setText("before");
        QTRY_VERIFY(row(0)->moduleLabel->text() != "before");
        // The GUI thread is busy: the device's event thread waits in the hand-over.
        QThread::msleep(10);
        unplug(*removed);
        QVERIFY(!Access::devices(*window).contains(removed->portName()));

        // No frame of the removed device is handled afterwards.
        row(0)->moduleLabel->setText("removed");
        row(1)->moduleLabel->setText("removed");
        // The steady device serves as the clock here. Once its row is written again, the event
        // loop has run and a left-over frame of the removed device has had its chance.
        QTRY_VERIFY(row(1)->moduleLabel->text() != "removed");
        QTest::qWait(20);
        QCOMPARE(row(0)->moduleLabel->text(), QString("removed"));
    }
}

void TestConsoleModules::windowClosedWhileFramesStreamIn()
{
    // The console goes while its devices' event threads wait in the hand-over
    // (the GUI thread is busy): it neither hangs nor is reached afterwards.
    for (int cycle = 0; cycle < 20; ++cycle) {
        auto first = plugIn(0x11, 1, 500);
        auto second = plugIn(0x22, 2, 1000);
        first->startReporting(1000);
        second->startReporting(1000);
        row(0)->moduleLabel->setText("before");
        QTRY_VERIFY(row(0)->moduleLabel->text() != "before");
        QThread::msleep(5);
        // Closed straight after the sleep, without a turn of the event loop, so hand-overs may
        // still be open.
        window.reset();
        // The simulators are still streaming, so an event thread that had survived the console
        // would get frames in this time.
        QThread::msleep(5);
        station.reset();
        // Makes a new console for the next cycle, and after the last one for cleanup().
        init();
    }
}

void TestConsoleModules::simulatedPortsAtStartUp()
{
    // The simulated ports are taken up while a console starts, so the one made by init() is of no
    // use here.
    window.reset();
    ModuleSimulator simulator;
    simulator.addModule(0x93, 4, 450);
    qputenv("KARVONA_SIMULATED_PORTS", (simulator.simulatedPortsEntry() + ",bad entry").toUtf8());
    // Qt fails the test if the announced warning does not come, so this also checks that the bad
    // entry is reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\"bad entry\" skipped"));
    window = std::make_unique<BrakkoServer>();
    // Removed at once, so that the consoles of later tests do not pick up this port.
    qunsetenv("KARVONA_SIMULATED_PORTS");
    QCOMPARE(Access::devices(*window), QStringList({simulator.portName()}));
    QVERIFY(simulator.waitForAttached(2000));
    QVERIFY(simulator.sendReport(0x93));
    QTRY_COMPARE(row(8)->hpBar->value(), 450);
    QCOMPARE(row(8)->typeLabel->text(), QString("Infantry"));
    // A simulated port counts as a link device, so the message about none being plugged in must
    // not appear.
    QVERIFY(!Access::logLines(*window).contains(kNoLinkDevice));
}

void TestConsoleModules::weakpointWindowOverTheLink()
{
    auto simulator = plugIn(0x73, 1, 600);
    simulator->addModule(0x2A, 2, 2000);
    weakpointconfig* weakpoints = Access::weakpointWindow(*window);
    const auto child = [&](const char* name) { return weakpoints->findChild<QWidget*>(name); };

    Access::ui(*window).btn_wp_config->click();
    QVERIFY(weakpoints->isVisible());

    // Infantry 7: address 0x73; K 70000 goes out as 4464, MIN 300 as 44.
    qobject_cast<QComboBox*>(child("cb_type"))->setCurrentIndex(3);
    qobject_cast<QComboBox*>(child("cb_id"))->setCurrentIndex(7);
    qobject_cast<QSpinBox*>(child("sp_weakp_k"))->setValue(70000);
    qobject_cast<QSpinBox*>(child("sp_weakp_min"))->setValue(300);
    qobject_cast<QSpinBox*>(child("sp_weakp_max"))->setValue(60);
    qobject_cast<QCheckBox*>(child("cb_weakpoint_0"))->setChecked(true);
    qobject_cast<QCheckBox*>(child("cb_weakpoint_5"))->setChecked(true);
    qobject_cast<QPushButton*>(child("btn_weakpoint_write"))->click();
    QVERIFY(simulator->waitForCommands(1, 2000));
    ModuleSimulator::ReceivedCommand command = simulator->receivedCommands().at(0);
    QCOMPARE(command.address, std::uint8_t(0x73));
    QCOMPARE(command.command, std::uint8_t(CMD_SET_WEAKPOINT_PARAMS));
    // Points 0 and 5 give the mask 0x01 + 0x20 = 0x21. K keeps its low 16 bits, 70000 - 65536 =
    // 4464 or 0x1170, sent low byte first. MIN keeps its low eight, 300 - 256 = 44 or 0x2C, and
    // MAX 60 is 0x3C.
    QCOMPARE(command.data, hexBytes("21007011" "2C3C"));

    qobject_cast<QPushButton*>(child("btn_weakpoint_read"))->click();
    QVERIFY(simulator->waitForCommands(2, 2000));
    command = simulator->receivedCommands().at(1);
    QCOMPARE(command.command, std::uint8_t(CMD_READ_WEAKPOINT_PARAMS));
    QCOMPARE(command.data, QByteArray());
    QTRY_COMPARE(weakpoints->findChild<QLabel*>("label_wk_k_5")->text(), QString("4464"));
    QCOMPARE(weakpoints->findChild<QLabel*>("label_wk_min_5")->text(), QString("44"));
    // Point 1 was not ticked, so the write left its value alone; the reply covers it all the same.
    QCOMPARE(weakpoints->findChild<QLabel*>("label_wk_k_1")->text(), QString("10"));

    // Read empties the table before it asks: a module that no longer answers
    // leaves none of the earlier values behind.
    simulator->setWeakpointReplies(false);
    qobject_cast<QPushButton*>(child("btn_weakpoint_read"))->click();
    // Checked without waiting: the dashes must be there as soon as the click returns, before any
    // reply could arrive.
    for (int point = 0; point < WEAKPOINT_COUNT; ++point) {
        for (const char* column : {"k", "min", "max"})
            QCOMPARE(weakpoints->findChild<QLabel*>(QString("label_wk_%1_%2").arg(column).arg(point))->text(),
                     QString("-.-"));
    }
    QVERIFY(simulator->waitForCommands(3, 2000));
    QCOMPARE(simulator->receivedCommands().at(2).command, std::uint8_t(CMD_READ_WEAKPOINT_PARAMS));
    // Starts the count again, so the waits from here on begin at 1.
    simulator->clearReceivedCommands();
    simulator->setWeakpointReplies(true);
    qobject_cast<QPushButton*>(child("btn_weakpoint_write"))->click();
    QVERIFY(simulator->waitForCommands(1, 2000));
    qobject_cast<QPushButton*>(child("btn_weakpoint_read"))->click();
    QVERIFY(simulator->waitForCommands(2, 2000));
    QTRY_COMPARE(weakpoints->findChild<QLabel*>("label_wk_k_5")->text(), QString("4464"));

    // The blue base: address 0x2A.
    qobject_cast<QComboBox*>(child("cb_type"))->setCurrentIndex(4);
    qobject_cast<QComboBox*>(child("cb_id"))->setCurrentIndex(2);
    qobject_cast<QSpinBox*>(child("sp_wp_threshold"))->setValue(200);
    qobject_cast<QPushButton*>(child("btn_wp_threshold_write"))->click();
    // Read before the event loop runs again, so the module's answer cannot have replaced the text
    // yet.
    QCOMPARE(weakpoints->findChild<QLabel*>("label_wp_threshold")->text(), QString("waitting for ack..."));
    QVERIFY(simulator->waitForCommands(3, 2000));
    command = simulator->receivedCommands().at(2);
    QCOMPARE(command.address, std::uint8_t(0x2A));
    // The threshold goes out as a single byte; 200 does not fit a signed char, but the bits are
    // the same.
    QCOMPARE(command.data, QByteArray(1, char(200)));
    QTRY_COMPARE(weakpoints->findChild<QLabel*>("label_wp_threshold")->text(), QString("200"));
    QCOMPARE(simulator->threshold(0x2A), std::uint8_t(200));
    // Robot 7 is on the same link and must not take over a threshold meant for the base.
    QCOMPARE(simulator->threshold(0x73), std::uint8_t(0));

    qobject_cast<QPushButton*>(child("btn_wp_threshold_read"))->click();
    QVERIFY(simulator->waitForCommands(4, 2000));
    QCOMPARE(simulator->receivedCommands().at(3).command, std::uint8_t(CMD_WEAKPOINT_THRESHOLD));
    // An empty payload makes the threshold command a read request.
    QCOMPARE(simulator->receivedCommands().at(3).data, QByteArray());

    // Status reports pass the window by.
    QVERIFY(simulator->sendReport(0x73));
    // The bar shows that the report has been handled; the weak-point table must still hold what
    // was read before.
    QTRY_COMPARE(row(6)->hpBar->value(), 600);
    QCOMPARE(weakpoints->findChild<QLabel*>("label_wk_k_5")->text(), QString("4464"));
}

QTEST_MAIN(TestConsoleModules)
#include "tst_consolemodules.moc"
