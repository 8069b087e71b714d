// Writes the seed corpora of the fuzz targets from the system's own frame and
// message builders: real status reports, replies and console messages, alone,
// after junk and back to back. Each read-splitting target's input starts with
// the byte that seeds its read lengths.
//
//   make_corpus <folder>     (tests/fuzz/corpus)

#include "frameformat.h"
#include "gamestatusrecord.h"
#include "modulepayloads.h"
#include "netprotocol.h"
#include "uwbdata.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPointF>

#include <cstdio>
#include <cstring>

namespace {

// Turns chosen values into seed files, one subfolder per fuzz target. shortFrame lets
// buildShortFrame write into a buffer of the maximum length and cuts it to the returned length,
// while message wraps a payload for the network; statusReport, gameStatus, robotStatus and control
// fill a payload and hand it to one of these two. main joins the results into inputs and passes
// them to a Corpus, which writes each as a file. The order of entries matters, because the seed
// byte comes from a running count.
QByteArray shortFrame(std::uint8_t command, std::uint8_t address, std::uint16_t sequence, const QByteArray& data)
{
    QByteArray frame(int(SHORT_FRAME_MAX_LENGTH), '\0');
    const std::uint32_t length = buildShortFrame(reinterpret_cast<std::uint8_t*>(frame.data()), command, address,
                                                 sequence, reinterpret_cast<const std::uint8_t*>(data.constData()),
                                                 std::uint32_t(data.size()));
    frame.truncate(int(length));
    return frame;
}

// Copies the record exactly as it lies in memory, padding and host byte order included, so Record
// must be a flat struct without pointers.
template <typename Record>
QByteArray bytesOf(const Record& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), int(sizeof record));
}

QByteArray statusReport(std::uint8_t address, int hp, int hit, std::uint32_t flags, std::uint16_t sequence)
{
    StatusReport report {};
    report.hpWord = std::uint16_t((hp & STATUS_HP_MASK) | (hit << STATUS_HIT_SHIFT));
    report.weakpointFlags = flags;
    report.moduleId = 0x0A0B0C00u + address;
    return shortFrame(CMD_STATUS_REPORT, address, sequence, bytesOf(report));
}

// The defaults describe a message from the console to receiver 0; for station-to-console traffic
// callers pass both ids. Receiver comes before sender here, as in buildNetMessage.
QByteArray message(quint8 type, const QByteArray& payload, quint8 receiver = 0, quint8 sender = NET_SERVER_ID)
{
    return buildNetMessage(receiver, sender, type, payload.constData(), int(payload.size()));
}

QByteArray gameStatus(quint32 timeLeft, quint8 winner, quint8 reason)
{
    GameStatusRecord record = GameStatusRecord::initial();
    record.timeLeft = timeLeft;
    record.winner = winner;
    record.reason = reason;
    for (int i = 0; i < 4; ++i) {
        record.robotType[i] = 1;
        record.robotHp[i] = 1000 - 100 * i;
    }
    record.redBaseHp = 2000;
    record.blueBaseHp = winner == WINNER_RED ? 0 : 1800;
    return message(MSG_GAME_STATUS, bytesOf(record));
}

// HP takes the low 12 bits and the hit value the top four: 600 (0x258) with hit 3 becomes 0x3258.
// A hit above 15 would lose its upper bits in the cast.
QByteArray robotStatus(quint8 address, int hp, int hit, qint32 x, qint32 y)
{
    RobotStatusRecord record {};
    record.address = address;
    record.hpWord = quint16((hp & 0x0FFF) | (hit << 12));
    record.weakpointFlags = 1u << 8;
    record.mapX = x;
    record.mapY = y;
    return message(MSG_ROBOT_STATUS, bytesOf(record));
}

QByteArray control(quint8 code) { return message(MSG_GAME_CONTROL, QByteArray(1, char(code)), 1); }

// One target's folder plus the count behind its seed bytes. Inserting a seeded entry shifts the
// byte, and so possibly the read lengths, of every seeded entry after it.
class Corpus {
public:
    Corpus(const QString& root, const char* name) : folder(root + "/" + name) { QDir().mkpath(folder); }
    void add(const char* name, const QByteArray& bytes, bool seeded = true)
    {
        QFile file(folder + "/" + name);
        if (!file.open(QIODevice::WriteOnly))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        // The first seeded file starts with 0x5B, the next with 0x5C, and so on; unseeded entries
        // leave the count alone. splitIntoReads sets the lowest bit, so 0x5C and 0x5D give the
        // same seed.
        file.write(seeded ? QByteArray(1, char(0x5B + count++)) + bytes : bytes);
    }

private:
    QString folder;
    int count = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus <folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QByteArray junk = QByteArray::fromHex("11223344");

    // The referee modules' link: what a console or a station reads.
    Corpus frames(root, "frames");
    const QByteArray robotHit = statusReport(0x11, 850, 3, 0, 7);
    const QByteArray baseHit = statusReport(ADDRESS_RED_BASE, 1900, 1, 0, 8);
    frames.add("robot-status", robotHit);
    frames.add("base-status", baseHit);
    frames.add("blue-base-destroyed", statusReport(ADDRESS_BLUE_BASE, 0, 2, 0, 9));
    frames.add("junk-then-status", junk + robotHit);
    frames.add("two-frames", robotHit + baseHit);
    // Changing the copy detaches it, so robotHit stays intact. XOR with 0xFF alters the byte
    // whatever its value, which breaks the checksum; the good frame behind it shows whether
    // extraction recovers.
    QByteArray damaged = robotHit;
    damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 0xFF);
    frames.add("damaged-then-good", damaged + baseHit);
    frames.add("kill-all", shortFrame(CMD_ROBOT_CONTROL, 0, 0, QByteArray::fromHex("02000000")));
    frames.add("weakpoint-read-reply", shortFrame(CMD_READ_WEAKPOINT_PARAMS, 0x21, 5, QByteArray(64, char(10))));
    frames.add("threshold-reply", shortFrame(CMD_WEAKPOINT_THRESHOLD, 0x21, 6, QByteArray::fromHex("010218")));
    frames.add("empty-frame", shortFrame(CMD_READ_WEAKPOINT_PARAMS, 0x21, 5, QByteArray()));
    // Without its last two bytes the frame never completes, so the input ends with a partial frame
    // in the buffer.
    frames.add("cut-frame", robotHit.left(robotHit.size() - 2));

    // The video receiver's replies to Lumetra.
    Corpus lumetra(root, "lumetra");
    const QByteArray setOk = shortFrame(CMD_SET_VIDEO_CHANNEL, 0, 0, QByteArray::fromHex("010000"));
    const QByteArray readSeven = shortFrame(CMD_READ_VIDEO_CHANNEL, 0, 0, QByteArray::fromHex("010007"));
    lumetra.add("set-success", setOk);
    lumetra.add("set-error-5", shortFrame(CMD_SET_VIDEO_CHANNEL, 0, 0, QByteArray::fromHex("010005")));
    lumetra.add("read-channel-7", readSeven);
    lumetra.add("two-replies", setOk + readSeven);
    lumetra.add("junk-then-reply", junk + readSeven);
    lumetra.add("short-reply", shortFrame(CMD_READ_VIDEO_CHANNEL, 0, 0, QByteArray::fromHex("01")));

    // What the console sends a station, over TCP and as datagrams.
    Corpus station(root, "station");
    station.add("preparation", gameStatus(306 + 179, WINNER_NONE, REASON_NONE));
    station.add("countdown", gameStatus(303, WINNER_NONE, REASON_NONE));
    station.add("fight", gameStatus(299, WINNER_NONE, REASON_NONE));
    station.add("red-win", gameStatus(120, WINNER_RED, REASON_BASE_DESTROYED));
    station.add("own-status", robotStatus(0x21, 600, 3, 100, 80));
    station.add("teammate-status", robotStatus(0x11, 0, 12, -1, -1));
    station.add("base-status", robotStatus(ADDRESS_RED_BASE, 1500, 0, 0, 0));
    // Fourteen fields parted by semicolons; the first literal must end in one because the compiler
    // joins both literals directly.
    const QByteArray names = "A1;Red Falcons;B1;Blue Sharks;RED 1;RED 2;RED 3;RED 4;RED 5;"
                             "BLUE 1;BLUE 2;BLUE 3;BLUE 4;BLUE 5";
    station.add("names", message(MSG_NAMES, names));
    station.add("text", message(MSG_TEXT, "Warning ,Red Team illegal operations", 1));
    station.add("login-refused", message(MSG_LOGIN, QByteArray::fromHex("01000000"), 1));
    station.add("warning", message(MSG_WARNING, QByteArray(1, char(NET_WARNING_VALUE)), 1));
    station.add("minimap-on", message(MSG_MINIMAP_VISIBLE, QByteArray::fromHex("01000000")));
    station.add("controls", control(GAME_CTRL_START) + control(GAME_CTRL_STOP) + control(GAME_CTRL_RESET)
                                + control(GAME_CTRL_SHUTDOWN));
    // Seven messages in playing order within one input, so the walker must find each next start
    // from the previous message's end while the station's state changes.
    station.add("match", gameStatus(303, WINNER_NONE, REASON_NONE) + control(GAME_CTRL_START)
                             + robotStatus(0x21, 550, 4, 120, 60) + gameStatus(200, WINNER_NONE, REASON_NONE)
                             + robotStatus(ADDRESS_BLUE_BASE, 0, 1, 0, 0) + control(GAME_CTRL_STOP)
                             + gameStatus(200, WINNER_RED, REASON_BASE_DESTROYED));

    // What a station sends the console over TCP.
    Corpus console(root, "console");
    // Zeroing the struct first matters: memcpy brings six letters and no terminator, so the rest
    // of name stays zero.
    LoginRequest login {};
    login.version = CLIENT_VERSION;
    std::memcpy(login.name, "Hornet", 6);
    login.robotIndex = 1;
    const QByteArray loginMessage = message(MSG_LOGIN, bytesOf(login), NET_SERVER_ID, 1);
    console.add("login", loginMessage);
    console.add("login-and-text", loginMessage + message(MSG_TEXT, "ready", NET_SERVER_ID, 1));
    console.add("suicide", loginMessage + message(MSG_SUICIDE, QByteArray::fromHex("2102"), NET_SERVER_ID, 1));
    console.add("sender-out-of-range", message(MSG_TEXT, "who", NET_SERVER_ID, 12));

    // UWB positions as Tagcaster sends them: whole datagrams, no seed byte.
    Corpus uwb(root, "uwb");
    // fuzz_uwbdata takes the whole input as one datagram and expects an accepted one to measure
    // sizeof(UWBData), so a seed byte would spoil the length.
    uwb.add("tag-1", buildUwbDatagram(1, QPointF(0, 0)), false);
    uwb.add("tag-6", buildUwbDatagram(6, QPointF(400, 212.5)), false);
    uwb.add("tag-10-corner", buildUwbDatagram(10, QPointF(800, 425)), false);
    // 0x0101 has the same low byte as tag 1, so it tells a full-width id from one cut to eight
    // bits.
    uwb.add("tag-0x0101", buildUwbDatagram(0x0101, QPointF(30, 20)), false);
    return 0;
}
