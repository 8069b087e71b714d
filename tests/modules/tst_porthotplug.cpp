// The port enumerator's real hot-plug path: a udev monitor seeing serial
// devices arrive and leave with their USB ids, on devices that umockdev's
// test bed mocks (the program runs under umockdev-wrapper).
#include <umockdev.h>  // before Qt, whose "signals" macro glib's headers do not expect

#include "portenumerator.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

PortInfo portFromSignal(const QList<QVariant>& arguments)
{
    return arguments.at(0).value<PortInfo>();
}

} // namespace

class TestPortHotplug : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void arrivalAndRemovalWithTheirIds();

private:
    // A USB serial adapter as udev describes it.
    gchar* addAdapter(const char* name, const char* vendor, const char* product);

    UMockdevTestbed* testbed = nullptr;
};

void TestPortHotplug::init()
{
    // Without the preloaded library the test bed would not reach libudev.
    if (!qEnvironmentVariable("LD_PRELOAD").contains("libumockdev-preload"))
        QFAIL("run under umockdev-wrapper");
    testbed = umockdev_testbed_new();
}

void TestPortHotplug::cleanup()
{
    if (testbed)
        g_object_unref(testbed);
    testbed = nullptr;
}

gchar* TestPortHotplug::addAdapter(const char* name, const char* vendor, const char* product)
{
    const QByteArray devname = QByteArray("/dev/") + name;
    return umockdev_testbed_add_device(testbed, "tty", name, nullptr,
                                       // sysfs attributes
                                       "dev", "188:0", nullptr,
                                       // udev properties
                                       "DEVNAME", devname.constData(), "ID_VENDOR_ID", vendor, "ID_MODEL_ID",
                                       product, "ID_MODEL", "Referee_Link", nullptr);
}

void TestPortHotplug::arrivalAndRemovalWithTheirIds()
{
    PortEnumerator enumerator;
    QSignalSpy discovered(&enumerator, &PortEnumerator::deviceDiscovered);
    QSignalSpy removed(&enumerator, &PortEnumerator::deviceRemoved);
    enumerator.setUpNotifications();
    discovered.clear();

    gchar* syspath = addAdapter("ttyUSB3", "fff0", "0008");
    umockdev_testbed_uevent(testbed, syspath, "add");
    QVERIFY(discovered.wait(5000));
    const PortInfo arrived = portFromSignal(discovered.first());
    QCOMPARE(arrived.portName, QString("ttyUSB3"));
    QCOMPARE(arrived.vendorID, 0xFFF0);
    QCOMPARE(arrived.productID, 0x0008);
    QCOMPARE(arrived.friendName, QString("Referee Link"));

    umockdev_testbed_uevent(testbed, syspath, "remove");
    QVERIFY(removed.wait(5000));
    const PortInfo gone = portFromSignal(removed.first());
    QCOMPARE(gone.portName, QString("ttyUSB3"));
    QCOMPARE(gone.vendorID, 0xFFF0);
    QCOMPARE(gone.productID, 0x0008);
    g_free(syspath);

    // Another kind of adapter comes and goes with its own ids.
    gchar* other = addAdapter("ttyUSB4", "0403", "6001");
    umockdev_testbed_uevent(testbed, other, "add");
    QVERIFY(discovered.wait(5000));
    QCOMPARE(portFromSignal(discovered.last()).vendorID, 0x0403);
    QCOMPARE(portFromSignal(discovered.last()).productID, 0x6001);
    g_free(other);
}

QTEST_GUILESS_MAIN(TestPortHotplug)
#include "tst_porthotplug.moc"
