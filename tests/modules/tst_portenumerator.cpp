/*
 * Checks port enumeration with made-up ports: entries from an environment variable go through
 * getPorts and setUpNotifications, while announcePort and removePort push arrivals and removals in
 * directly. Signal spies record what the enumerator emits, and portFromSignal turns a recorded
 * call back into a PortInfo. The environment variable and the tick source belong to the whole
 * process, so cleanup unsets the first after each test and tickCount puts the second back itself.
 */
#include "portenumerator.h"
#include "tickcount.h"

#include <QSignalSpy>
#include <QtTest>

#include <ctime>

namespace {

// Sits 16 below the 32-bit wrap. Real uptime needs about 49.7 days to get there, so reading this
// value shows that the replaced source answered.
uint32_t fixedTicks()
{
    return 0xFFFFFFF0u;
}

QStringList namesOf(const QList<PortInfo>& ports)
{
    QStringList names;
    for (const PortInfo& port : ports)
        names << port.portName;
    return names;
}

PortInfo portFromSignal(const QList<QVariant>& arguments)
{
    return arguments.at(0).value<PortInfo>();
}

} // namespace

class TestPortEnumerator : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test also runs this after each data row and after a failed check, so no simulated port
    // leaks into the next test.
    void cleanup() { qunsetenv("KARVONA_SIMULATED_PORTS"); }

    void simulatedEntries_data();
    void simulatedEntries();
    void presentPortsReportedOnceWhenNotificationsStart();
    void arrivalAndRemovalThroughTestEntryPoint();
    void tickCount();
};

void TestPortEnumerator::simulatedEntries_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");

    QTest::newRow("one entry") << "pts/7=fff0:0008" << QStringList() << "pts/7" << 0xFFF0 << 0x0008;
    // Blank entries between commas are dropped without a warning, and the one-digit product 8
    // reads as 0x0008.
    QTest::newRow("upper case, spaces, empty entries")
        << " , pts/8 = FFF0:8 ,," << QStringList() << "pts/8" << 0xFFF0 << 0x0008;
    // The refused entries have, in turn, no equals sign, no name, five product digits and a vendor
    // that is not hexadecimal. The good entry comes last to show that parsing goes on after them.
    QTest::newRow("wrong entries skipped")
        << "pts/9,=fff0:0008,pts/1=fff0:00008,pts/2=xyz0:0008,pts/3=0403:6001"
        << QStringList { "pts/9", "=fff0:0008", "pts/1=fff0:00008", "pts/2=xyz0:0008" }
        << "pts/3" << 0x0403 << 0x6001;
}

void TestPortEnumerator::simulatedEntries()
{
    QFETCH(QString, variable);
    QFETCH(QStringList, warnings);
    QFETCH(QString, name);
    QFETCH(int, vendor);
    QFETCH(int, product);

    qputenv("KARVONA_SIMULATED_PORTS", variable.toUtf8());
    // Must come before getPorts: a warning announced here that never arrives fails the test.
    for (const QString& entry : warnings)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape("\"" + entry + "\"")));
    const QList<PortInfo> ports = PortEnumerator::getPorts();
    const auto found = std::find_if(ports.begin(), ports.end(),
                                    [&](const PortInfo& p) { return p.portName == name; });
    QVERIFY(found != ports.end());
    QCOMPARE(found->vendorID, vendor);
    QCOMPARE(found->productID, product);
    QVERIFY(!found->friendName.isEmpty());
    // The part before the equals sign is the name, so "pts/1=fff0:00008" must leave no pts/1 and
    // "=fff0:0008" no port with an empty name.
    for (const QString& entry : warnings)
        QVERIFY(!namesOf(ports).contains(entry.section('=', 0, 0)));
}

void TestPortEnumerator::presentPortsReportedOnceWhenNotificationsStart()
{
    // Listed with 41 first, so the order check at the end cannot pass by keeping the input order.
    qputenv("KARVONA_SIMULATED_PORTS", "pts/41=fff0:0008,pts/40=fff0:0008");
    PortEnumerator enumerator;
    QSignalSpy discovered(&enumerator, &PortEnumerator::deviceDiscovered);
    enumerator.setUpNotifications();
    // The second call must report nothing again; a repeat would make the list longer than
    // getPorts.
    enumerator.setUpNotifications();

    QStringList reported;
    for (const QList<QVariant>& arguments : discovered)
        reported << portFromSignal(arguments).portName;
    QCOMPARE(reported, namesOf(PortEnumerator::getPorts()));
    QCOMPARE(reported.count("pts/40"), 1);
    QVERIFY(reported.indexOf("pts/40") < reported.indexOf("pts/41"));
}

void TestPortEnumerator::arrivalAndRemovalThroughTestEntryPoint()
{
    PortEnumerator enumerator;
    QSignalSpy discovered(&enumerator, &PortEnumerator::deviceDiscovered);
    QSignalSpy removed(&enumerator, &PortEnumerator::deviceRemoved);

    const PortInfo adapter { "pts/50", "adapter", 0xFFF0, 0x0008 };
    enumerator.announcePort(adapter);
    // A port already announced must not be signalled twice.
    enumerator.announcePort(adapter);
    QCOMPARE(discovered.count(), 1);
    QCOMPARE(portFromSignal(discovered.at(0)).vendorID, 0xFFF0);

    // The removal carries the ids it was discovered with.
    enumerator.removePort(PortInfo { "pts/50", QString(), 0, 0 });
    QCOMPARE(removed.count(), 1);
    QCOMPARE(portFromSignal(removed.at(0)).productID, 0x0008);
    QCOMPARE(portFromSignal(removed.at(0)).friendName, QString("adapter"));

    // Plugged in again: reported again.
    enumerator.announcePort(adapter);
    QCOMPARE(discovered.count(), 2);

    // A removal of a port never reported passes its own ids on.
    enumerator.removePort(PortInfo { "pts/51", QString(), 0x0403, 0x6001 });
    QCOMPARE(removed.count(), 2);
    QCOMPARE(portFromSignal(removed.at(1)).vendorID, 0x0403);
}

void TestPortEnumerator::tickCount()
{
    timespec boot {};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const uint32_t expected = uint32_t(uint64_t(boot.tv_sec) * 1000u + uint64_t(boot.tv_nsec) / 1000000u);
    // The counter is read after the clock, so the unsigned difference stays small even across the
    // 32-bit wrap; a counter running behind would give a huge number.
    QVERIFY(GetTickCount() - expected < 1000u);

    setTickSource(&fixedTicks);
    QCOMPARE(GetTickCount(), 0xFFFFFFF0u);
    // A null source brings the real clock back; the same reference still holds if less than a
    // second has passed.
    setTickSource(nullptr);
    QVERIFY(GetTickCount() - expected < 1000u);
}

QTEST_GUILESS_MAIN(TestPortEnumerator)
#include "tst_portenumerator.moc"
