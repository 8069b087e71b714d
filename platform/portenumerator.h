#ifndef PORTENUMERATOR_H
#define PORTENUMERATOR_H

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

class QSocketNotifier;
struct udev;
struct udev_device;
struct udev_monitor;

// One serial port as the enumerator reports it. The port name is the device
// path without "/dev/" ("ttyUSB0", "pts/3").
struct PortInfo
{
    QString portName;
    QString friendName;
    int vendorID = 0;
    int productID = 0;
};
Q_DECLARE_METATYPE(PortInfo)

// Lists the serial ports present and reports their arrival and removal.
// Ports come from QSerialPortInfo, arrivals and removals from a libudev
// monitor on the tty subsystem, and the entries of KARVONA_SIMULATED_PORTS
// ("name=vvvv:pppp", comma separated, hexadecimal ids) count as present, so
// that pseudo-terminals can stand in for USB adapters.
class PortEnumerator : public QObject
{
    Q_OBJECT
public:
    explicit PortEnumerator(QObject* parent = nullptr);
    ~PortEnumerator() override;

    // The ports present now, simulated ones included, sorted by name.
    static QList<PortInfo> getPorts();

    // Starts watching for arrivals and removals and reports every port present
    // as discovered, before returning. Later calls do nothing.
    void setUpNotifications();

    // Test entry points: report a port's arrival or removal as the system
    // monitor would. An arrival of a port already reported is not repeated.
    void announcePort(const PortInfo& info);
    void removePort(const PortInfo& info);

signals:
    void deviceDiscovered(const PortInfo& info);
    void deviceRemoved(const PortInfo& info);

private slots:
    void onMonitorReadable();

private:
    static QList<PortInfo> simulatedPorts();
    void startMonitor();
    void stopMonitor();
    static PortInfo portInfoFromDevice(udev_device* device);

    bool notificationsOn = false;
    QMap<QString, PortInfo> knownPorts;
    udev* udevContext = nullptr;
    udev_monitor* monitor = nullptr;
    QSocketNotifier* monitorNotifier = nullptr;
};

#endif // PORTENUMERATOR_H
