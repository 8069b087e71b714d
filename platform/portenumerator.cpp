/*
 * Builds the list of serial ports from the system and from an environment variable, then keeps it
 * current through a udev monitor. setUpNotifications starts the monitor and passes the listed
 * ports to announcePort; later events arrive through the socket notifier and go to announcePort or
 * removePort. Both share knownPorts, which suppresses repeated arrivals and remembers how a port
 * was described when it was found.
 */
#include "portenumerator.h"

#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QSocketNotifier>
#include <QtDebug>

#include <libudev.h>

namespace {

const char* const SIMULATED_PORTS_VARIABLE = "KARVONA_SIMULATED_PORTS";
const char* const SIMULATED_FRIEND_NAME = "Simulated serial port";
const QString DEVICE_FOLDER = QStringLiteral("/dev/");

QString propertyOf(udev_device* device, const char* name)
{
    const char* value = udev_device_get_property_value(device, name);
    return value ? QString::fromUtf8(value) : QString();
}

// Reads an id as hexadecimal, so "0403" gives 1027. Empty or malformed text gives 0, the same
// value PortInfo has for an id that is not known.
int hexId(const QString& text)
{
    bool ok = false;
    const int id = text.toInt(&ok, 16);
    return ok ? id : 0;
}

} // namespace

PortEnumerator::PortEnumerator(QObject* parent)
    : QObject(parent)
{
    // Registration lets a PortInfo travel through queued signal connections, which store a copy of
    // the argument.
    qRegisterMetaType<PortInfo>();
}

PortEnumerator::~PortEnumerator()
{
    stopMonitor();
}

QList<PortInfo> PortEnumerator::getPorts()
{
    // The map keeps one entry per port name and returns its values in name order; a later insert
    // replaces an earlier one.
    QMap<QString, PortInfo> byName;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        PortInfo info;
        info.portName = port.portName();
        info.friendName = port.description().isEmpty() ? port.portName() : port.description();
        info.vendorID = port.hasVendorIdentifier() ? port.vendorIdentifier() : 0;
        info.productID = port.hasProductIdentifier() ? port.productIdentifier() : 0;
        byName.insert(info.portName, info);
    }
    // A simulated entry stands for the port of its name, real or not.
    for (const PortInfo& info : simulatedPorts())
        byName.insert(info.portName, info);
    return byName.values();
}

QList<PortInfo> PortEnumerator::simulatedPorts()
{
    // The name runs up to the first '=' and the ids have one to four hexadecimal digits: "ttyUSB0
    // = 0403:6001" gives ttyUSB0, 1027 and 24577. Blanks are accepted around the name and before
    // the first id, but not around the colon.
    static const QRegularExpression entryPattern(
        QStringLiteral("^([^=]+)=\\s*([0-9A-Fa-f]{1,4}):([0-9A-Fa-f]{1,4})$"));
    QList<PortInfo> ports;
    const QString variable = qEnvironmentVariable(SIMULATED_PORTS_VARIABLE);
    for (const QString& rawEntry : variable.split(QLatin1Char(','))) {
        const QString entry = rawEntry.trimmed();
        if (entry.isEmpty())
            continue;
        const QRegularExpressionMatch match = entryPattern.match(entry);
        // A name made only of blanks matches the pattern but is empty once trimmed, so it is
        // skipped like a malformed entry.
        const QString name = match.hasMatch() ? match.captured(1).trimmed() : QString();
        if (name.isEmpty()) {
            qWarning("%s: entry \"%s\" skipped, expected name=vvvv:pppp with hexadecimal ids",
                     SIMULATED_PORTS_VARIABLE, qPrintable(entry));
            continue;
        }
        PortInfo info;
        info.portName = name;
        info.friendName = QString::fromLatin1(SIMULATED_FRIEND_NAME);
        info.vendorID = hexId(match.captured(2));
        info.productID = hexId(match.captured(3));
        ports.append(info);
    }
    return ports;
}

void PortEnumerator::setUpNotifications()
{
    if (notificationsOn)
        return;
    // Set before the monitor starts and not reset if that fails, so a later call does not try
    // again; the ports present are still announced.
    notificationsOn = true;
    // Watch first, so that a port arriving during the listing is not missed;
    // a port reported twice is reported once.
    startMonitor();
    for (const PortInfo& info : getPorts())
        announcePort(info);
}

void PortEnumerator::announcePort(const PortInfo& info)
{
    if (info.portName.isEmpty() || knownPorts.contains(info.portName))
        return;
    knownPorts.insert(info.portName, info);
    emit deviceDiscovered(info);
}

// Taking the port out of knownPorts lets it be announced again when it returns. A port that was
// not known is still reported, with the details passed in.
void PortEnumerator::removePort(const PortInfo& info)
{
    if (info.portName.isEmpty())
        return;
    // The ids of a port that has gone can no longer be read from the system:
    // report it as it was discovered.
    const PortInfo removed = knownPorts.contains(info.portName) ? knownPorts.take(info.portName) : info;
    emit deviceRemoved(removed);
}

void PortEnumerator::startMonitor()
{
    udevContext = udev_new();
    // The "udev" source delivers events after the udev daemon has processed them, so the
    // properties its rules add can be read.
    if (udevContext)
        monitor = udev_monitor_new_from_netlink(udevContext, "udev");
    // A failed context or monitor leaves monitor null, and the short circuit then keeps the filter
    // calls from using it.
    if (!monitor
        || udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0
        || udev_monitor_enable_receiving(monitor) < 0) {
        qWarning("PortEnumerator: no device monitor; serial port arrival and removal are not seen");
        stopMonitor();
        return;
    }
    monitorNotifier = new QSocketNotifier(udev_monitor_get_fd(monitor), QSocketNotifier::Read, this);
    connect(monitorNotifier, &QSocketNotifier::activated, this, &PortEnumerator::onMonitorReadable);
}

void PortEnumerator::stopMonitor()
{
    // The notifier goes first, because releasing the monitor closes the descriptor it watches.
    // Null members are accepted, so this also cleans up after a partly failed startMonitor and may
    // run twice.
    delete monitorNotifier;
    monitorNotifier = nullptr;
    if (monitor)
        udev_monitor_unref(monitor);
    monitor = nullptr;
    if (udevContext)
        udev_unref(udevContext);
    udevContext = nullptr;
}

void PortEnumerator::onMonitorReadable()
{
    // One event is taken per activation; if more are waiting, the descriptor stays readable and
    // the notifier fires again.
    udev_device* device = udev_monitor_receive_device(monitor);
    if (!device)
        return;
    const QString action = QString::fromUtf8(udev_device_get_action(device));
    const PortInfo info = portInfoFromDevice(device);
    // The action and properties belong to the device, so they are copied into Qt strings before it
    // is released.
    udev_device_unref(device);
    if (action == QLatin1String("add"))
        announcePort(info);
    else if (action == QLatin1String("remove"))
        removePort(info);
}

// A device without a node under /dev/ gives an empty port name, which announcePort and removePort
// both ignore.
PortInfo PortEnumerator::portInfoFromDevice(udev_device* device)
{
    PortInfo info;
    const char* node = udev_device_get_devnode(device);
    const QString path = node ? QString::fromUtf8(node) : QString();
    if (!path.startsWith(DEVICE_FOLDER))
        return info;
    info.portName = path.mid(DEVICE_FOLDER.size());
    info.friendName = propertyOf(device, "ID_MODEL_FROM_DATABASE");
    // udev writes blanks in ID_MODEL as underscores; they are turned back for display.
    if (info.friendName.isEmpty())
        info.friendName = propertyOf(device, "ID_MODEL").replace(QLatin1Char('_'), QLatin1Char(' '));
    if (info.friendName.isEmpty())
        info.friendName = info.portName;
    info.vendorID = hexId(propertyOf(device, "ID_VENDOR_ID"));
    info.productID = hexId(propertyOf(device, "ID_MODEL_ID"));
    return info;
}
