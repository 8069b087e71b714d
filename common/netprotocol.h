#pragma once

// The console-station protocol: endpoints, the 5-byte message header, the
// message types, every payload, the message builder and the buffer walker.
// Every record is packed and little-endian, laid out exactly as on the wire.

#include <QByteArray>
#include <QtEndian>
#include <QtGlobal>

#include <cstddef>
#include <cstring>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "network records are read and written in place as little-endian");

// Endpoints.
constexpr quint16 SERVER_TCP_PORT = 5555;
constexpr char STATUS_MULTICAST_GROUP[] = "239.255.43.22";
constexpr quint16 STATUS_MULTICAST_PORT = 53628;
constexpr int STATUS_MULTICAST_TTL = 6;
constexpr quint16 UWB_UDP_PORT = 5558;

// Header values.
constexpr quint8 NET_SERVER_ID = 255;
constexpr int NET_HEADER_SIZE = 5;
constexpr int NET_MAX_PAYLOAD = 65535;       // the header's u16 length
constexpr int NET_MAX_MESSAGE = NET_HEADER_SIZE + NET_MAX_PAYLOAD;

constexpr quint32 CLIENT_VERSION = 0x02000003;
constexpr quint32 LOGIN_ID_IN_USE = 1;
constexpr quint8 NET_WARNING_VALUE = 1;
constexpr quint8 SUICIDE_KILL_CODE = 2;      // the serial kill code

enum NetMsgType : quint8 {
    MSG_LOGIN = 0,
    MSG_TEXT = 1,
    MSG_ROBOT_STATUS = 2,
    MSG_GAME_STATUS = 3,
    MSG_GAME_CONTROL = 4,
    MSG_SUICIDE = 5,
    MSG_WARNING = 6,
    MSG_NAMES = 7,
    MSG_MINIMAP_VISIBLE = 8,
};

enum GameControlCode : quint8 {
    GAME_CTRL_START = 0,
    GAME_CTRL_STOP = 1,
    GAME_CTRL_RESET = 2,
    GAME_CTRL_SHUTDOWN = 3,
};

#pragma pack(push, 1)

struct NetHeader {
    quint8 receiver;   // robot index of the destination, 0 on multicast, NET_SERVER_ID to the console
    quint8 sender;     // NET_SERVER_ID from the console, the robot index from a station
    quint8 type;       // NetMsgType
    quint16 length;    // payload bytes after the header
};

struct LoginRequest {
    quint32 version;   // CLIENT_VERSION
    char name[16];     // GBK, zero-filled, no terminator when 16 bytes long
    quint16 robotIndex;
};

struct LoginReply {
    quint32 status;    // LOGIN_ID_IN_USE
};

struct RobotStatusRecord {
    quint8 address;          // RobotAddress of the reporting module
    quint16 hpWord;          // bits 0-11 hit points, bits 12-15 hit position
    quint8 spare;
    quint32 weakpointFlags;
    qint32 mapX;             // station minimap x 0-318, -1 while unknown
    qint32 mapY;             // station minimap y 0-160, -1 while unknown
    qint32 mapZ;             // always 0
};

struct SuicideRequest {
    quint8 address;    // the station's own RobotAddress
    quint8 code;       // SUICIDE_KILL_CODE
};

#pragma pack(pop)

static_assert(sizeof(NetHeader) == 5, "NetHeader is 5 bytes");
static_assert(sizeof(LoginRequest) == 22, "LoginRequest is 22 bytes");
static_assert(sizeof(LoginReply) == 4, "LoginReply is 4 bytes");
static_assert(sizeof(RobotStatusRecord) == 20, "RobotStatusRecord is 20 bytes");
static_assert(sizeof(SuicideRequest) == 2, "SuicideRequest is 2 bytes");
static_assert(offsetof(RobotStatusRecord, mapX) == 8, "map position starts at byte 8");

// One whole message inside a walked buffer: its header and a view of its
// payload (valid as long as the walked buffer is).
struct NetMessage {
    NetHeader header;
    const char* payload;
    int length;

    // Copies the payload into a record; false (and nothing copied) when the
    // payload is shorter than the record.
    template <typename Record>
    bool readPayload(Record& record) const
    {
        if (length < int(sizeof(Record)))
            return false;
        std::memcpy(&record, payload, sizeof(Record));
        return true;
    }

    QByteArray payloadBytes() const { return QByteArray(payload, length); }
};

// One message, header then payload, in one buffer ready for one write or one
// datagram. Empty when length is negative, above NET_MAX_PAYLOAD, or data is
// missing for a non-empty payload.
QByteArray buildNetMessage(quint8 receiver, quint8 sender, quint8 type,
                           const void* data, int length);

// Walks the messages of a buffer in order. A message is handed out only when
// its header and all its payload bytes lie inside the buffer; the first
// incomplete one ends the walk, and consumed() then tells where it starts.
class NetMessageWalker {
public:
    NetMessageWalker(const char* data, int size);
    explicit NetMessageWalker(const QByteArray& buffer);

    bool next(NetMessage& message);
    int consumed() const { return offset; }

private:
    const char* data;
    int size;
    int offset = 0;
};

