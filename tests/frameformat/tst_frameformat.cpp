/*
 * Checks how frames are built, checked and cut from a byte stream, against literal byte strings
 * and computed lengths. Most cases are table-driven: Qt Test runs a slot once for each row that
 * its "_data" partner supplies. Builders write into a buffer prefilled with 0xEE, and the
 * verifiers and the extractor are also run on the expected bytes themselves, so a mistake shared
 * by builder and checker still shows against the literals. The stream tests imitate a receiver
 * that keeps unfinished bytes, removes what was consumed and tries again.
 */
#include "frameformat.h"

#include <QtTest>

namespace {

// The pointer is borrowed from the array and lasts only until the array is changed or destroyed.
const std::uint8_t* bytes(const QByteArray& array)
{
    return reinterpret_cast<const std::uint8_t*>(array.constData());
}

// The non-const data() detaches a shared QByteArray first, so writing through this pointer leaves
// copies such as "untouched" as they were.
std::uint8_t* bytes(QByteArray& array)
{
    return reinterpret_cast<std::uint8_t*>(array.data());
}

// fromHex skips the space. The 12 bytes are start 5a, data length 04, counter 00, address 00,
// command 02, CRC-8 a6, four data bytes, then the CRC-16.
const QByteArray killAllFrame = QByteArray::fromHex("5a0400000 2a6020000000948");
// The smallest short frame: a six-byte header with length 0, directly followed by the two CRC-16
// bytes.
const QByteArray noDataFrame = QByteArray::fromHex("5a00052104 45914d");

} // namespace

class TestFrameFormat : public QObject {
    Q_OBJECT

private slots:
    void checkValues_data();
    void checkValues();
    void shortFrames_data();
    void shortFrames();
    void longFrames_data();
    void longFrames();
    void largestFramesAndLengthsThatDoNotFit();
    void checksOfTwoBytesOrFewer();
    void robotAddresses();
    void extraction_data();
    void extraction();
    void incompleteFrameWaitsForTheRest();
    void repeatedExtractionTakesEveryFrameOfAStream();
    void junkPastTheLimitIsDroppedButItsTail_data();
    void junkPastTheLimitIsDroppedButItsTail();
};

void TestFrameFormat::checkValues_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("crc8Init");
    QTest::addColumn<int>("crc8");
    QTest::addColumn<int>("crc16Init");
    QTest::addColumn<int>("crc16");
    QTest::newRow("digits, our initial values") << QByteArray("123456789") << 0x77 << 0xFB << 0x1862 << 0xDDED;
    QTest::newRow("digits, published initial values") << QByteArray("123456789") << 0x00 << 0xA1 << 0xFFFF << 0x6F91;
    // Over no bytes, each check returns its initial value unchanged; checksOfTwoBytesOrFewer
    // builds on this.
    QTest::newRow("no bytes") << QByteArray() << 0x77 << 0x77 << 0x1862 << 0x1862;
}

void TestFrameFormat::checkValues()
{
    QFETCH(QByteArray, data);
    QFETCH(int, crc8Init);
    QFETCH(int, crc8);
    QFETCH(int, crc16Init);
    QFETCH(int, crc16);
    QCOMPARE(int(crc8Update(bytes(data), std::uint32_t(data.size()), std::uint8_t(crc8Init))), crc8);
    QCOMPARE(int(crc16Update(bytes(data), std::uint32_t(data.size()), std::uint16_t(crc16Init))), crc16);
}

void TestFrameFormat::shortFrames_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("kill all") << int(CMD_ROBOT_CONTROL) << int(ADDRESS_ALL_ROBOTS) << 0
                              << QByteArray::fromHex("02000000") << killAllFrame;
    QTest::newRow("reset red base") << int(CMD_ROBOT_CONTROL) << int(ADDRESS_RED_BASE) << 0
                                    << QByteArray::fromHex("03000000")
                                    << QByteArray::fromHex("5a04001a02ad03000000c04f");
    QTest::newRow("no data") << int(CMD_READ_WEAKPOINT_PARAMS) << 0x21 << 5 << QByteArray() << noDataFrame;
    // The short header has one byte for the counter, so 0x0105 is cut to 05 and must give the same
    // frame as counter 5.
    QTest::newRow("only the counter's low byte") << int(CMD_READ_WEAKPOINT_PARAMS) << 0x21 << 0x0105
                                                 << QByteArray() << noDataFrame;
    QTest::newRow("video channel 3") << int(CMD_SET_VIDEO_CHANNEL) << 0 << 0 << QByteArray::fromHex("010003")
                                     << QByteArray::fromHex("5a030000c05601 0003cf36");
}

void TestFrameFormat::shortFrames()
{
    QFETCH(int, command);
    QFETCH(int, address);
    QFETCH(int, sequence);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);

    // The 0xEE filling exposes a byte the builder counts in its length but never writes; a zero
    // filling could hide it.
    QByteArray frame(int(SHORT_FRAME_MAX_LENGTH), char(0xEE));
    // The rows without data pass a null pointer with size 0, so the builder must accept that pair.
    const std::uint32_t length = buildShortFrame(bytes(frame), std::uint8_t(command), std::uint8_t(address),
                                                 std::uint16_t(sequence), data.isEmpty() ? nullptr : bytes(data),
                                                 std::uint32_t(data.size()));
    frame.truncate(int(length));
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    // The literal is verified, not the built frame, so this tests the verifiers independently of
    // the builder.
    QVERIFY(verifyCrc8(bytes(expected), SHORT_HEADER_LENGTH));
    QVERIFY(verifyCrc16(bytes(expected), std::uint32_t(expected.size())));

    // A buffer holding exactly the frame yields it whole.
    QByteArray extracted(int(SHORT_FRAME_MAX_LENGTH), '\0');
    int status = -1;
    QCOMPARE(extractFrame(bytes(expected), std::uint32_t(expected.size()), bytes(extracted), &status),
             std::uint32_t(expected.size()));
    QCOMPARE(status, int(FRAME_OK));
    QCOMPARE(extracted.left(expected.size()).toHex(' '), expected.toHex(' '));
}

void TestFrameFormat::longFrames_data()
{
    QTest::addColumn<bool>("withData");
    QTest::newRow("twelve zero data bytes") << true;
    QTest::newRow("no data given") << false;
}

void TestFrameFormat::longFrames()
{
    QFETCH(bool, withData);
    // The length byte 0x10 is 16: the four bytes after the four-byte header plus 12 data bytes.
    // With the CRC-16 the frame has 4 + 16 + 2 = 22 bytes.
    const QByteArray expected = QByteArray::fromHex("5a100136 00000020") + QByteArray(12, '\0')
                                + QByteArray::fromHex("4aea");
    const QByteArray data(12, '\0');

    QByteArray frame(int(LONG_FRAME_MAX_LENGTH), char(0xEE));
    // Both rows expect the same frame: a null pointer with length 12 must yield twelve zeros
    // written by the builder, since the buffer holds 0xEE.
    const std::uint32_t length = buildLongFrame(bytes(frame), CMD_CONTROL_STATUS, 0,
                                                withData ? bytes(data) : nullptr, 12);
    frame.truncate(int(length));
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    QVERIFY(verifyCrc8(bytes(expected), 4));
    QVERIFY(verifyCrc16(bytes(expected), std::uint32_t(expected.size())));
}

void TestFrameFormat::largestFramesAndLengthsThatDoNotFit()
{
    // The data repeats the start byte 5a, so the extraction below must go by the length and not
    // stop at a start byte inside the data.
    QByteArray data(256, char(0x5A));
    QByteArray frame(int(SHORT_FRAME_MAX_LENGTH) + 2, char(0xEE));
    const QByteArray untouched = frame;

    // A length that does not fit its byte is refused with 0 before anything is written: 256 for
    // the short frame, and 252 + 4 = 256 for the long one.
    QCOMPARE(buildShortFrame(bytes(frame), CMD_STATUS_REPORT, 0x11, 7, bytes(data), 256), 0u);
    QCOMPARE(buildLongFrame(bytes(frame), CMD_CONTROL_STATUS, 7, bytes(data), 252), 0u);
    QCOMPARE(frame, untouched);

    // The largest long frame: 251 + 4 = 255 fills the length byte, and the whole frame takes 4 +
    // 255 + 2 = 261 bytes.
    QCOMPARE(buildLongFrame(bytes(frame), CMD_CONTROL_STATUS, 0x1234, bytes(data), 251), LONG_FRAME_MAX_LENGTH);
    QCOMPARE(quint8(frame[1]), quint8(255));
    // The long frame carries the full 16-bit counter, low byte first: 0x1234 becomes 34 12.
    QCOMPARE(frame.mid(4, 4).toHex(), QByteArray("34120020"));
    QVERIFY(verifyCrc16(bytes(frame), LONG_FRAME_MAX_LENGTH));

    // The short length byte counts data alone, so 255 data bytes fit and the frame takes 255 + 8 =
    // 263 bytes. It overwrites the long frame in the same buffer.
    QCOMPARE(buildShortFrame(bytes(frame), CMD_STATUS_REPORT, 0x11, 7, bytes(data), 255), SHORT_FRAME_MAX_LENGTH);
    QByteArray extracted(int(SHORT_FRAME_MAX_LENGTH), '\0');
    int status = -1;
    QCOMPARE(extractFrame(bytes(frame), SHORT_FRAME_MAX_LENGTH, bytes(extracted), &status), SHORT_FRAME_MAX_LENGTH);
    QCOMPARE(status, int(FRAME_OK));
    QCOMPARE(extracted, frame.left(int(SHORT_FRAME_MAX_LENGTH)));
}

void TestFrameFormat::checksOfTwoBytesOrFewer()
{
    // Each of these would pass if the check ran over no bytes.
    QByteArray crc8Only = QByteArray::fromHex("77");
    // 62 18 is the initial value 0x1862 stored low byte first, as 77 above is the CRC-8 one; each
    // equals the check of nothing.
    QByteArray crc16Only = QByteArray::fromHex("6218");
    QVERIFY(!verifyCrc8(bytes(crc8Only), 1));
    QVERIFY(!verifyCrc16(bytes(crc16Only), 2));
    QVERIFY(!verifyCrc8(bytes(crc16Only), 0));
    QVERIFY(!verifyCrc16(bytes(crc16Only), 0));

    QByteArray two = QByteArray::fromHex("0102");
    // Appending to two bytes or fewer must write nothing, even where one byte would be left to
    // check; the four calls share one comparison at the end.
    appendCrc8(bytes(two), 2);
    appendCrc16(bytes(two), 2);
    appendCrc8(bytes(two), 1);
    appendCrc16(bytes(two), 0);
    QCOMPARE(two.toHex(), QByteArray("0102"));
}

void TestFrameFormat::robotAddresses()
{
    // The first argument goes into the high four bits and the second into the low four: 2 and 1
    // give 0x21, 10 and 3 give 0xA3.
    QCOMPARE(int(makeRobotAddress(2, 1)), 0x21);
    QCOMPARE(int(makeRobotAddress(10, 3)), 0xA3);
    QCOMPARE(int(makeRobotAddress(1, 10)), int(ADDRESS_RED_BASE));
    QCOMPARE(int(makeRobotAddress(2, 10)), int(ADDRESS_BLUE_BASE));
    QCOMPARE(robotAddressId(0xA3), 10);
    QCOMPARE(robotAddressType(0xA3), 3);
    QCOMPARE(robotAddressId(ADDRESS_ALL_ROBOTS), 0);
    QCOMPARE(robotAddressType(ADDRESS_ALL_ROBOTS), 0);
}

void TestFrameFormat::extraction_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("consumed");
    QTest::addColumn<QByteArray>("frame"); // expected copy; empty: nothing copied

    QByteArray damaged = killAllFrame;
    // Flipping one bit of the last byte spoils only the CRC-16; the header still passes, so the
    // extractor recognises a frame and reports it as bad.
    damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 0x01);
    const QByteArray junk = QByteArray::fromHex("00ff13");

    // Consumed bytes include the junk in front: 3 + 12 = 15. The damaged frame below is consumed
    // likewise, or the caller would meet it again.
    QTest::newRow("junk before a frame") << junk + killAllFrame << int(FRAME_OK) << 15 << killAllFrame;
    QTest::newRow("damaged CRC-16") << junk + damaged << int(FRAME_BAD_CRC) << 15 << QByteArray();
    // The false header differs from the real one only in its CRC-8 byte, 00 for a6. Its six bytes
    // are skipped as junk, so 6 + 12 = 18.
    QTest::newRow("false header before a frame") << QByteArray::fromHex("5a0400000200") + killAllFrame
                                                 << int(FRAME_OK) << 18 << killAllFrame;
    QTest::newRow("8-byte frame") << noDataFrame << int(FRAME_OK) << 8 << noDataFrame;
    // While a frame is incomplete nothing is consumed, not even the junk before it.
    QTest::newRow("frame two bytes short") << junk + killAllFrame.chopped(2) << int(FRAME_NONE) << 0 << QByteArray();
    QTest::newRow("no header: junk stays") << QByteArray(40, char(0x5A)) << int(FRAME_NONE) << 0 << QByteArray();
    QTest::newRow("shorter than 8 bytes") << noDataFrame.left(7) << int(FRAME_NONE) << 0 << QByteArray();
    QTest::newRow("empty") << QByteArray() << int(FRAME_NONE) << 0 << QByteArray();
}

void TestFrameFormat::extraction()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, status);
    QFETCH(int, consumed);
    QFETCH(QByteArray, frame);

    QByteArray out(int(SHORT_FRAME_MAX_LENGTH), char(0xEE));
    int actualStatus = -1;
    QCOMPARE(int(extractFrame(bytes(stream), std::uint32_t(stream.size()), bytes(out), &actualStatus)), consumed);
    QCOMPARE(actualStatus, status);
    // Without a good frame the output must keep its filling, so a bad frame's bytes never reach
    // the caller.
    if (frame.isEmpty())
        QCOMPARE(out, QByteArray(int(SHORT_FRAME_MAX_LENGTH), char(0xEE)));
    else
        QCOMPARE(out.left(frame.size()).toHex(' '), frame.toHex(' '));
}

void TestFrameFormat::incompleteFrameWaitsForTheRest()
{
    QByteArray buffer = killAllFrame.chopped(2);
    QByteArray out(int(SHORT_FRAME_MAX_LENGTH), '\0');
    int status = -1;
    QCOMPARE(extractFrame(bytes(buffer), std::uint32_t(buffer.size()), bytes(out), &status), 0u);
    QCOMPARE(status, int(FRAME_NONE));

    buffer += killAllFrame.right(2);
    QCOMPARE(extractFrame(bytes(buffer), std::uint32_t(buffer.size()), bytes(out), &status), 12u);
    QCOMPARE(status, int(FRAME_OK));
    QCOMPARE(out.left(12), killAllFrame);
}

void TestFrameFormat::repeatedExtractionTakesEveryFrameOfAStream()
{
    QByteArray damaged = noDataFrame;
    // Byte 6 is the first CRC-16 byte, so the header stays valid and this counts as a bad frame,
    // not as junk.
    damaged[6] = 0;
    // The stray a5 gets no status of its own: it is consumed with the frame after it, 1 + 8 = 9
    // bytes.
    QByteArray buffer = killAllFrame + QByteArray::fromHex("a5") + noDataFrame + damaged + killAllFrame
                        + killAllFrame.left(5);
    QList<int> statuses;
    QList<QByteArray> frames;
    QByteArray out(int(SHORT_FRAME_MAX_LENGTH), '\0');
    for (;;) {
        int status = -1;
        const std::uint32_t consumed = extractFrame(bytes(buffer), std::uint32_t(buffer.size()), bytes(out), &status);
        if (status == FRAME_NONE)
            break;
        statuses << status;
        // The output is read only after FRAME_OK. The cast keeps a length byte above 127 from
        // turning negative where char is signed.
        if (status == FRAME_OK)
            frames << out.left(quint8(out[1]) + 8);
        // Bad frames are removed too; otherwise the loop would find the same one forever.
        buffer.remove(0, int(consumed));
    }
    QCOMPARE(statuses, QList<int>({FRAME_OK, FRAME_OK, FRAME_BAD_CRC, FRAME_OK}));
    QCOMPARE(frames, QList<QByteArray>({killAllFrame, noDataFrame, killAllFrame}));
    QCOMPARE(buffer, killAllFrame.left(5));
}

void TestFrameFormat::junkPastTheLimitIsDroppedButItsTail_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("dropped");
    const QByteArray junk(int(RX_BUFFER_LIMIT), '\x11');
    QTest::newRow("at the limit") << junk << 0;
    // One byte over the limit drops all but the last SHORT_FRAME_MAX_LENGTH bytes, where a frame
    // may have begun.
    QTest::newRow("past the limit") << junk + "\x11" << int(RX_BUFFER_LIMIT + 1 - SHORT_FRAME_MAX_LENGTH);
    // A valid header marks a frame still arriving, so nothing is dropped although the buffer is
    // eight bytes over the limit.
    QTest::newRow("past the limit, a header in it") << junk + killAllFrame.left(8) << 0;
}

void TestFrameFormat::junkPastTheLimitIsDroppedButItsTail()
{
    QFETCH(QByteArray, buffer);
    QFETCH(int, dropped);
    QCOMPARE(int(junkBytesToDrop(bytes(buffer), std::uint32_t(buffer.size()))), dropped);
}

QTEST_GUILESS_MAIN(TestFrameFormat)
#include "tst_frameformat.moc"
