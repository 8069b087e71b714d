// Proves that the test namespace carries multicast on loopback: a datagram
// sent to the console's status group arrives at a listener that joined it.
#include <QtTest>
#include <QNetworkInterface>
#include <QUdpSocket>

// Checks the network surroundings with plain Qt sockets, without any console code. Qt Test runs
// the slots in declaration order: first each interface must be a loopback one, then one socket
// joins the group and a second sends it a probe, which must come back byte for byte.
class TestNetnsMulticast : public QObject
{
    Q_OBJECT
private slots:
    void onlyLoopbackExists();
    void multicastArrivesOnLoopback();
};

void TestNetnsMulticast::onlyLoopbackExists()
{
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces())
        QVERIFY2(iface.flags() & QNetworkInterface::IsLoopBack,
                 qPrintable("not isolated, found " + iface.name()));
}

void TestNetnsMulticast::multicastArrivesOnLoopback()
{
    const QHostAddress group(QStringLiteral("239.255.43.22"));
    const quint16 port = 53628;

    QUdpSocket receiver;
    // The socket must be bound before it can join a group, and bound to IPv4 because the group is
    // an IPv4 address.
    QVERIFY(receiver.bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress));
    QVERIFY(receiver.joinMulticastGroup(group));

    QUdpSocket sender;
    sender.setSocketOption(QAbstractSocket::MulticastTtlOption, 6);
    const QByteArray payload("karvona-multicast-probe");
    QCOMPARE(sender.writeDatagram(payload, group, port), qint64(payload.size()));

    QTRY_VERIFY_WITH_TIMEOUT(receiver.hasPendingDatagrams(), 5000);
    QByteArray got(int(receiver.pendingDatagramSize()), '\0');
    QCOMPARE(receiver.readDatagram(got.data(), got.size()), qint64(payload.size()));
    QCOMPARE(got, payload);
}

QTEST_GUILESS_MAIN(TestNetnsMulticast)
#include "tst_netns_multicast.moc"
