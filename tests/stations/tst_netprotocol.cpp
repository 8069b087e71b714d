// The message builder and the buffer walker of the console-station protocol,
// and the UWB datagram with its coordinate conversions.
#include "netprotocol.h"
#include "uwbdata.h"

#include <QtTest>

namespace {

// Builds messages and datagrams in memory and reads them back, with no socket involved. Most
// message tests go through two helpers: one addresses a payload to the server, the other walks a
// buffer until no whole message is left and notes how many bytes were used up. The login payload
// is zeroed first, so a name shorter than 16 bytes is padded with zeros, while a full one has no
// terminator. The datagram tests check acceptance, field values and the scaling between UWB, scene
// and station map coordinates.
QByteArray loginPayload(const QByteArray& name)
{
    LoginRequest request;
    std::memset(&request, 0, sizeof(request));
    request.version = CLIENT_VERSION;
    std::memcpy(request.name, name.constData(), qMin<int>(name.size(), 16));
    request.robotIndex = 2;
    return QByteArray(reinterpret_cast<const char*>(&request), sizeof(request));
}

QByteArray message(quint8 sender, quint8 type, const QByteArray& payload)
{
    return buildNetMessage(NET_SERVER_ID, sender, type, payload.constData(),
                           int(payload.size()));
}

// The outcome of one walk. The messages point into the walked buffer, so they may be used only
// while that buffer lives unchanged.
struct Walked {
    QList<NetMessage> messages;
    int consumed = 0;
};

Walked walk(const QByteArray& buffer)
{
    Walked result;
    NetMessageWalker walker(buffer);
    NetMessage m;
    // One NetMessage is filled again on each round, and the list keeps a copy of it. The loop ends
    // at the end of the buffer or at the first incomplete message.
    while (walker.next(m))
        result.messages.append(m);
    result.consumed = walker.consumed();
    return result;
}

} // namespace

class TestNetProtocol : public QObject {
    Q_OBJECT

private slots:
    void builderLaysOutHeaderThenPayload()
    {
        const QByteArray text("hello");
        const QByteArray m = buildNetMessage(3, NET_SERVER_ID, MSG_TEXT, text.constData(), 5);
        // Receiver 3, sender ff, type 01, then the length 5 as 05 00: five header bytes before the
        // text.
        QCOMPARE(m, QByteArray::fromHex("03ff010500") + text);

        // The u16 length is little-endian.
        const QByteArray big(0x1234, 'x');
        // 0x1234 is 4660 bytes, so the low byte 34 comes before 12.
        const QByteArray b = buildNetMessage(0, 1, MSG_TEXT, big.constData(), int(big.size()));
        QCOMPARE(b.left(5), QByteArray::fromHex("0001013412"));
        QCOMPARE(b.size(), 5 + 0x1234);
    }

    void builderRejectsWhatAHeaderCannotDescribe()
    {
        const QByteArray tooBig(NET_MAX_PAYLOAD + 1, 'x');
        // Refusal is an empty array, which cannot be mistaken for a message without payload, as
        // that still has its 5 header bytes.
        QVERIFY(buildNetMessage(0, 0, MSG_TEXT, tooBig.constData(), int(tooBig.size())).isEmpty());
        QVERIFY(buildNetMessage(0, 0, MSG_TEXT, "x", -1).isEmpty());
        QVERIFY(buildNetMessage(0, 0, MSG_TEXT, nullptr, 4).isEmpty());
        // A message without payload is the header alone.
        QCOMPARE(buildNetMessage(1, 2, MSG_WARNING, nullptr, 0), QByteArray::fromHex("0102060000"));
        // The limit itself is allowed; only one byte more is refused.
        const QByteArray largest(NET_MAX_PAYLOAD, 'y');
        QCOMPARE(buildNetMessage(0, 0, MSG_TEXT, largest.constData(), NET_MAX_PAYLOAD).size(),
                 NET_MAX_MESSAGE);
    }

    void walkerHandsOutEveryWholeMessageInOrder()
    {
        const QByteArray login = loginPayload("ABCDEFGHIJKLMNOP");  // 16 bytes, no terminator
        // The four messages take 27 + 7 + 5 + 7 = 46 bytes, and all of them must be consumed.
        const QByteArray read = message(2, MSG_LOGIN, login) + message(2, MSG_TEXT, "hi")
                                + message(2, MSG_WARNING, QByteArray())
                                + message(2, MSG_SUICIDE, QByteArray::fromHex("3102"));
        const Walked w = walk(read);
        QCOMPARE(w.messages.size(), 4);
        QCOMPARE(w.consumed, read.size());

        QCOMPARE(w.messages[0].header.type, quint8(MSG_LOGIN));
        QCOMPARE(w.messages[0].header.sender, quint8(2));
        QCOMPARE(w.messages[0].header.receiver, NET_SERVER_ID);
        LoginRequest request;
        QVERIFY(w.messages[0].readPayload(request));
        QCOMPARE(request.version, CLIENT_VERSION);
        // The length is given explicitly because the name fills its field: reading up to a zero
        // byte would run on into the next field.
        QCOMPARE(QByteArray(request.name, 16), QByteArray("ABCDEFGHIJKLMNOP"));

        QCOMPARE(w.messages[1].payloadBytes(), QByteArray("hi"));
        QCOMPARE(w.messages[2].length, 0);  // a 5-byte message, empty payload
        SuicideRequest suicide;
        QVERIFY(w.messages[3].readPayload(suicide));
        QCOMPARE(suicide.address, quint8(0x31));
        QCOMPARE(suicide.code, SUICIDE_KILL_CODE);
    }

    void walkerStopsAtAnIncompleteMessage_data()
    {
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<int>("whole");
        QTest::addColumn<int>("consumed");

        const QByteArray first = message(1, MSG_TEXT, "abc");        // 8 bytes
        const QByteArray second = message(1, MSG_TEXT, "defghij");   // 12 bytes
        QTest::newRow("empty read") << QByteArray() << 0 << 0;
        // Only 4 of the 5 header bytes are there, so the length is not complete. The walk stops
        // after the 8 bytes of the first message.
        QTest::newRow("header cut") << first + second.left(4) << 1 << 8;
        QTest::newRow("payload cut") << first + second.left(11) << 1 << 8;
        QTest::newRow("only a header") << second.left(5) << 0 << 0;
        // The header announces 0xffff = 65535 bytes but only 100 follow. fromHex skips the space.
        QTest::newRow("length beyond everything")
            << first + QByteArray::fromHex("0101 01ffff") + QByteArray(100, 'z') << 1 << 8;
        // The header announces 9 bytes and the message behind it has 8, so one is lacking. The
        // walker does not search for a later header, and consumes nothing.
        QTest::newRow("cut message hides whole ones behind it")
            << QByteArray::fromHex("0101010900") + first << 0 << 0;
    }

    void walkerStopsAtAnIncompleteMessage()
    {
        QFETCH(QByteArray, read);
        QFETCH(int, whole);
        QFETCH(int, consumed);
        const Walked w = walk(read);
        QCOMPARE(w.messages.size(), whole);
        QCOMPARE(w.consumed, consumed);
        // No message may reach past the end of the bytes it was read from.
        for (const NetMessage& m : w.messages)
            QVERIFY(m.payload + m.length <= read.constData() + read.size());
    }

    void walkerContinuesOverBytesKeptFromACutRead()
    {
        // The bytes a read cut off, kept and walked together with the next read.
        const QByteArray stream = message(4, MSG_TEXT, "one") + message(4, MSG_TEXT, "two");
        // Both messages are 8 bytes long, so the cut at 11 leaves the first one whole and 3 header
        // bytes of the second.
        QByteArray pending = stream.left(11);
        Walked w = walk(pending);
        QCOMPARE(w.messages.size(), 1);
        // Only the consumed bytes go. The 3 left over must stay in front of the next 5 to make up
        // the second message. The removal also changes the buffer the old messages point into, so
        // they are not used after it.
        pending.remove(0, w.consumed);
        pending += stream.mid(11);
        w = walk(pending);
        QCOMPARE(w.messages.size(), 1);
        QCOMPARE(w.messages[0].payloadBytes(), QByteArray("two"));
    }

    void shortPayloadsAreNotRead_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("suicide");
        QTest::newRow("0") << 0 << false << false;
        QTest::newRow("1") << 1 << false << false;
        QTest::newRow("2") << 2 << false << true;
        // A payload longer than the structure is accepted: 21 bytes are enough for the 2 of a
        // suicide request, but one short of the 22 of a login.
        QTest::newRow("21") << 21 << false << true;
        QTest::newRow("22") << 22 << true << true;
        QTest::newRow("30") << 30 << true << true;
    }

    void shortPayloadsAreNotRead()
    {
        QFETCH(int, length);
        QFETCH(bool, login);
        QFETCH(bool, suicide);
        // The type stays MSG_LOGIN for both reads, so readPayload decides by length and not by
        // type. The filler is not zero, so a partial copy would show up in the version.
        const QByteArray m = message(0, MSG_LOGIN, QByteArray(length, '\x5a'));
        const Walked w = walk(m);
        QCOMPARE(w.messages.size(), 1);
        LoginRequest request;
        std::memset(&request, 0, sizeof(request));
        QCOMPARE(w.messages[0].readPayload(request), login);
        if (!login)
            QCOMPARE(request.version, quint32(0));  // nothing copied
        SuicideRequest s;
        QCOMPARE(w.messages[0].readPayload(s), suicide);
    }

    void uwbDatagramIsCheckedBeforeItIsRead_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("accepted");
        // Little-endian fields: mark ffff, tag 3, x 0x0af0 = 2800, y 0x05dc = 1500 and z 0,
        // together 2 + 2 + 4 + 4 + 4 = 16 bytes.
        const QByteArray good = QByteArray::fromHex("ffff0300f00a0000dc05000000000000");
        QTest::newRow("16 bytes, mark") << good << true;
        QTest::newRow("15 bytes") << good.left(15) << false;
        // The size must match exactly: unlike a message payload, a datagram with a byte too many
        // is refused.
        QTest::newRow("17 bytes") << good + '\0' << false;
        QTest::newRow("mark 0xfffe") << QByteArray::fromHex("feff") + good.mid(2) << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void uwbDatagramIsCheckedBeforeItIsRead()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, accepted);
        UWBData data{};
        QCOMPARE(readUwbDatagram(datagram, data), accepted);
        if (accepted) {
            QCOMPARE(data.tagId, quint16(3));
            QCOMPARE(data.x, 2800);
            QCOMPARE(data.y, 1500);
        }
    }

    void coordinatesScaleBetweenTheThreeSpaces_data()
    {
        QTest::addColumn<int>("uwbX");
        QTest::addColumn<int>("uwbY");
        QTest::addColumn<QPointF>("scene");
        QTest::addColumn<QPoint>("station");
        QTest::newRow("far corner") << 2800 << 1500 << QPointF(800, 425) << QPoint(318, 160);
        // Each axis has its own scale: 750 * 425 / 1500 = 212.5 in the scene, then 212.5 * 160 /
        // 425 = 80 on the station map.
        QTest::newRow("middle") << 1400 << 750 << QPointF(400, 212.5) << QPoint(159, 80);
        QTest::newRow("origin") << 0 << 0 << QPointF(0, 0) << QPoint(0, 0);
    }

    void coordinatesScaleBetweenTheThreeSpaces()
    {
        QFETCH(int, uwbX);
        QFETCH(int, uwbY);
        QFETCH(QPointF, scene);
        QFETCH(QPoint, station);
        QCOMPARE(uwbToScene(uwbX, uwbY), scene);
        // The expected scene point is the input here, so this conversion is checked independently
        // of the one before.
        QCOMPARE(sceneToStationMap(scene), station);
    }

    void simulatorDatagramTruncatesTowardZero()
    {
        UWBData data{};
        // Building and reading back checks that both sides agree on the layout. For x, 150 * 2800
        // / 800 = 525 exactly.
        QVERIFY(readUwbDatagram(buildUwbDatagram(6, QPointF(150, 100)), data));
        QCOMPARE(data.tagId, quint16(6));
        QCOMPARE(data.x, 525);
        QCOMPARE(data.y, 352);  // 352.94
        QCOMPARE(data.z, 0);
        QVERIFY(readUwbDatagram(buildUwbDatagram(2, QPointF(30, 20)), data));
        QCOMPARE(data.x, 105);
        // 20 * 1500 / 425 is about 70.59; rounding to the nearest would give 71.
        QCOMPARE(data.y, 70);
    }
};

QTEST_MAIN(TestNetProtocol)
#include "tst_netprotocol.moc"
