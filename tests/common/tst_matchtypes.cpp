/*
 * Pins down the match rules and the byte layout of the status record. The record is compared as
 * raw memory, first as initial() leaves it and then with known values in its fields. The
 * numbering, phase, hit point and text functions are called with values on and around their
 * limits. The last test installs a translator and calls the text functions again, so they have to
 * look their text up at each call.
 */
#include "gameresult.h"
#include "gamestatusrecord.h"
#include "matchphase.h"
#include "matchtypes.h"

#include <QTranslator>
#include <QtTest>
#include <cstring>

class TestMatchTypes : public QObject {
    Q_OBJECT

private slots:
    void statusRecordStartsWithNoDecisionAndSilentModules();
    void statusRecordFieldsLandAtTheirWireOffsets();
    void gameResultDefaults();
    void robotNumbering();
    void phaseOfTimeLeft_data();
    void phaseOfTimeLeft();
    void maxHpForType_data();
    void maxHpForType();
    void robotTypeText_data();
    void robotTypeText();
    void gameOverReasonText_data();
    void gameOverReasonText();
    void textsTranslateInTheGeneralContext();
};

// Copies the record's memory as it stands, padding included, so a padding byte or a moved field
// changes the length or the content the tests compare.
static QByteArray bytesOf(const GameStatusRecord& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

void TestMatchTypes::statusRecordStartsWithNoDecisionAndSilentModules()
{
    // All 44 bytes are zero except reason, winner and the ten 16-bit hit points at offsets 20 to
    // 39. A robot without a reading thus holds 0xFFFF, which differs from 0, a robot with no hit
    // points left.
    QByteArray expected(44, '\0');
    expected[4] = char(0xFF); // reason
    expected[5] = char(0xFF); // winner
    for (int i = 20; i < 40; ++i)
        expected[i] = char(0xFF); // robot hit points
    QCOMPARE(bytesOf(GameStatusRecord::initial()).toHex(' '), expected.toHex(' '));
}

void TestMatchTypes::statusRecordFieldsLandAtTheirWireOffsets()
{
    GameStatusRecord record = GameStatusRecord::initial();
    // The bytes of each multi-byte value differ, so a wrong byte order shows: 0x04030201 has to
    // lie in memory as 01 02 03 04.
    record.timeLeft = 0x04030201;
    record.reason = REASON_TIMEOUT;
    record.winner = WINNER_BLUE;
    record.winnerTeamId = 0x0A090807;
    for (int i = 0; i < ROBOT_COUNT; ++i) {
        record.robotType[i] = std::uint8_t(0x10 + i);
        record.robotHp[i] = std::uint16_t(0x2100 + i);
    }
    record.redBaseHp = 0x07D0;
    record.blueBaseHp = 0x0FFF;

    // Offsets: timeLeft 0, reason 4, winner 5, winnerTeamId 6, robot types 10 to 19. The team id
    // starts at 6, not on a multiple of four, so the record must stay packed.
    QByteArray expected = QByteArray::fromHex("01020304" "02" "02" "0708090a"
                                              "10111213141516171819");
    // Hit points follow from offset 20, low byte first: robot index 3 holds 0x2103 and is expected
    // as 03 21.
    for (int i = 0; i < ROBOT_COUNT; ++i)
        expected += QByteArray::fromHex(QByteArray::number(i, 16).rightJustified(2, '0') + "21");
    // The base hit points close the record at offsets 40 and 42, which makes 44 bytes.
    expected += QByteArray::fromHex("d007" "ff0f");
    QCOMPARE(bytesOf(record).toHex(' '), expected.toHex(' '));
}

void TestMatchTypes::gameResultDefaults()
{
    // A fresh result has no teams yet, so code that reads one must expect null pointers; rounds
    // count from 1.
    const GameResult result;
    QCOMPARE(result.round, 1);
    QVERIFY(result.redTeam == nullptr);
    QVERIFY(result.blueTeam == nullptr);
    QVERIFY(result.result.isEmpty());
}

void TestMatchTypes::robotNumbering()
{
    // Ids run from 1 to 10 and indexes from 0 to 9, so 0 is a valid index but not a valid id. Red
    // has ids 1 to 5 and blue 6 to 10; the shown number starts again at 1 for blue, so id 10 is
    // shown as 5.
    QVERIFY(!isRobotId(0));
    QVERIFY(isRobotId(1));
    QVERIFY(isRobotId(10));
    QVERIFY(!isRobotId(11));
    QCOMPARE(robotIndexFromId(1), 0);
    QCOMPARE(robotIndexFromId(10), 9);
    QCOMPARE(robotIdFromIndex(5), 6);
    QCOMPARE(teamOfRobotId(5), TEAM_RED);
    QCOMPARE(teamOfRobotId(6), TEAM_BLUE);
    QCOMPARE(shownRobotNumber(3), 3);
    QCOMPARE(shownRobotNumber(6), 1);
    QCOMPARE(shownRobotNumber(10), 5);
    QCOMPARE(firstRobotIndexOfTeam(TEAM_RED), 0);
    QCOMPARE(firstRobotIndexOfTeam(TEAM_BLUE), 5);
}

// The phase boundaries the console, its web report and the station all read
// from one definition.
void TestMatchTypes::phaseOfTimeLeft_data()
{
    QTest::addColumn<uint>("timeLeft");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<uint>("shown");  // preparation seconds, countdown digit or fight seconds
    // Preparation seconds are timeLeft less 306: 486 gives 180, 307 gives 1. The countdown digit
    // is timeLeft less 300, so 305 gives 5.
    QTest::newRow("preparation of 3:00") << 486u << "preparation" << 180u;
    QTest::newRow("last preparation second") << 307u << "preparation" << 1u;
    QTest::newRow("preparation ran out") << 306u << "preparation" << 0u;
    QTest::newRow("countdown 5") << 305u << "countdown" << 5u;
    QTest::newRow("countdown 0") << 300u << "countdown" << 0u;
    QTest::newRow("first fight second") << 299u << "fight" << 299u;
    QTest::newRow("time over") << 0u << "fight" << 0u;
}

void TestMatchTypes::phaseOfTimeLeft()
{
    QFETCH(uint, timeLeft);
    QFETCH(QString, phase);
    QFETCH(uint, shown);
    // Exactly one phase may claim a given time; a gap or an overlap at 306/305 or 300/299 would
    // make this sum 0 or 2.
    QCOMPARE(int(isPreparation(timeLeft)) + int(isCountdown(timeLeft)) + int(isFight(timeLeft)), 1);
    if (phase == "preparation") {
        QVERIFY(isPreparation(timeLeft));
        QCOMPARE(uint(preparationSecondsLeft(timeLeft)), shown);
        // The way back must match too: 180 seconds of preparation give 486 again.
        QCOMPARE(uint(preparationTimeLeft(shown)), timeLeft);
    } else if (phase == "countdown") {
        QVERIFY(isCountdown(timeLeft));
        QCOMPARE(uint(countdownDigit(timeLeft)), shown);
    } else {
        QVERIFY(isFight(timeLeft));
    }
}

void TestMatchTypes::maxHpForType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("maxHp");
    QTest::newRow("base") << 10 << 2000;
    QTest::newRow("shooter") << 1 << 1000;
    QTest::newRow("gun") << 2 << 1500;
    QTest::newRow("infantry") << 3 << 600;
    // Types without a value of their own, among them 0 and 255, fall back to 1000 rather than 0.
    QTest::newRow("none") << 0 << 1000;
    QTest::newRow("4") << 4 << 1000;
    QTest::newRow("9") << 9 << 1000;
    QTest::newRow("255") << 255 << 1000;
}

void TestMatchTypes::maxHpForType()
{
    QFETCH(int, type);
    QFETCH(int, maxHp);
    // The leading :: is needed because the test slot of the same name hides the global function
    // inside this class.
    QCOMPARE(::maxHpForType(type), maxHp);
}

void TestMatchTypes::robotTypeText_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "Unknown";
    QTest::newRow("shooter") << 1 << "Shooter";
    QTest::newRow("gun") << 2 << "Gun";
    QTest::newRow("infantry") << 3 << "Infantry";
    QTest::newRow("4") << 4 << "Unknown";
    QTest::newRow("base") << 10 << "Unknown";
    QTest::newRow("-1") << -1 << "Unknown";
}

void TestMatchTypes::robotTypeText()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QCOMPARE(::robotTypeText(type), text);
}

void TestMatchTypes::gameOverReasonText_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "Unknown";
    QTest::newRow("base destroyed") << 1 << "Base Destoryed";
    QTest::newRow("timeout") << 2 << "Timeout";
    QTest::newRow("judged") << 3 << "Artificial judgment";
    QTest::newRow("all dead") << 4 << "All Robot Dead";
    QTest::newRow("5") << 5 << "Unknown";
    // 0xFF is the reason a fresh record carries, so an undecided match also gets a text.
    QTest::newRow("none") << 0xFF << "Unknown";
}

void TestMatchTypes::gameOverReasonText()
{
    QFETCH(int, reason);
    QFETCH(QString, text);
    QCOMPARE(::gameOverReasonText(reason), text);
}

void TestMatchTypes::textsTranslateInTheGeneralContext()
{
    const QString binDir = qEnvironmentVariable("KARVONA_BIN_DIR");
    if (binDir.isEmpty())
        QSKIP("KARVONA_BIN_DIR is not set");
    QTranslator translator;
    QVERIFY(translator.load(binDir + "/language/brakkoserver_zh.qm"));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QCOMPARE(::robotTypeText(ROBOT_TYPE_SHOOTER), QString::fromUtf8("射手"));
    // The base type has no name of its own, so the translation of "Unknown" is expected.
    QCOMPARE(::robotTypeText(ROBOT_TYPE_BASE), QString::fromUtf8("未知"));
    QCOMPARE(::gameOverReasonText(REASON_BASE_DESTROYED), QString::fromUtf8("基地被摧毁"));
    QCOMPARE(::gameOverReasonText(REASON_TIMEOUT), QString::fromUtf8("超时"));
    QCoreApplication::removeTranslator(&translator);
}

QTEST_GUILESS_MAIN(TestMatchTypes)
#include "tst_matchtypes.moc"
