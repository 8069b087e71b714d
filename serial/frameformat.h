#pragma once

// The wire format of every serial link: short frames (CommonHeader, data,
// CRC-16), long frames (LongHeader, data, CRC-16), the robot address byte and
// the frame search in a byte stream. Pure functions over caller-owned buffers;
// nothing here allocates.

#include <cstddef>
#include <cstdint>

constexpr std::uint8_t FRAME_SOF = 0x5A;
constexpr std::uint8_t CRC8_INIT = 0x77;
constexpr std::uint16_t CRC16_INIT = 0x1862;

// A short frame is a 6-byte header, N data bytes and a 2-byte CRC-16.
constexpr std::uint32_t SHORT_HEADER_LENGTH = 6;
constexpr std::uint32_t SHORT_FRAME_MIN_LENGTH = 8;
constexpr std::uint32_t SHORT_FRAME_MAX_DATA = 255;
constexpr std::uint32_t SHORT_FRAME_MAX_LENGTH = SHORT_FRAME_MAX_DATA + SHORT_FRAME_MIN_LENGTH;
// A long frame is an 8-byte header, N data bytes and a 2-byte CRC-16; its
// one-byte body length counts the sequence, the command and the data.
constexpr std::uint32_t LONG_HEADER_LENGTH = 8;
constexpr std::uint32_t LONG_FRAME_MIN_LENGTH = 10;
constexpr std::uint32_t LONG_FRAME_MAX_DATA = 251;
constexpr std::uint32_t LONG_FRAME_MAX_LENGTH = LONG_FRAME_MAX_DATA + LONG_FRAME_MIN_LENGTH;

#pragma pack(push, 1)
struct CommonHeader {
    std::uint8_t sof;
    std::uint8_t dataLength;
    std::uint8_t sequence;   // low byte of the sender's frame counter
    std::uint8_t address;    // RobotAddress
    std::uint8_t command;    // SerialCommand
    std::uint8_t headerCrc;  // CRC-8 of the five bytes before it
};

struct LongHeader {
    std::uint8_t sof;
    std::uint8_t bodyLength; // data length + 4
    std::uint8_t marker;     // always 1
    std::uint8_t headerCrc;  // CRC-8 of the three bytes before it
    std::uint16_t sequence;
    std::uint16_t command;   // SerialCommand
};
#pragma pack(pop)

static_assert(sizeof(CommonHeader) == SHORT_HEADER_LENGTH, "CommonHeader must be 6 bytes");
static_assert(offsetof(CommonHeader, command) == 4, "command at 4");
static_assert(offsetof(CommonHeader, headerCrc) == 5, "headerCrc at 5");
static_assert(sizeof(LongHeader) == LONG_HEADER_LENGTH, "LongHeader must be 8 bytes");
static_assert(offsetof(LongHeader, headerCrc) == 3, "headerCrc at 3");
static_assert(offsetof(LongHeader, sequence) == 4, "sequence at 4");
static_assert(offsetof(LongHeader, command) == 6, "command at 6");

// Robot address byte: robot type in bits 0-3 (0 any type), robot id 1-10 in
// bits 4-7 (a base's team side; 0 all robots).
constexpr std::uint8_t ADDRESS_ALL_ROBOTS = 0x00;
constexpr std::uint8_t ADDRESS_RED_BASE = 0x1A;
constexpr std::uint8_t ADDRESS_BLUE_BASE = 0x2A;

constexpr std::uint8_t makeRobotAddress(int id, int type)
{
    return std::uint8_t(((id & 0x0F) << 4) | (type & 0x0F));
}
constexpr int robotAddressType(std::uint8_t address) { return address & 0x0F; }
constexpr int robotAddressId(std::uint8_t address) { return address >> 4; }

// Outcome of one extractFrame call.
enum FrameStatus {
    FRAME_OK = 0,      // a complete frame with a correct CRC-16 was copied out
    FRAME_NONE = 1,    // no complete frame; nothing consumed
    FRAME_BAD_CRC = 2  // a frame with a wrong CRC-16 was consumed and dropped
};

enum SerialCommand : std::uint16_t {
    CMD_STATUS_REPORT = 0x01,
    CMD_ROBOT_CONTROL = 0x02,
    CMD_SET_WEAKPOINT_PARAMS = 0x03,
    CMD_READ_WEAKPOINT_PARAMS = 0x04,
    CMD_WEAKPOINT_THRESHOLD = 0x05,
    CMD_SET_VIDEO_CHANNEL = 0xC0,
    CMD_READ_VIDEO_CHANNEL = 0xC1,
    CMD_CONTROL_STATUS = 0x2000 // long frame
};

std::uint8_t crc8Update(const std::uint8_t* data, std::uint32_t length, std::uint8_t init);
// The last byte is the CRC-8 of the ones before it; false for 2 bytes or fewer.
bool verifyCrc8(const std::uint8_t* data, std::uint32_t length);
void appendCrc8(std::uint8_t* data, std::uint32_t length);

std::uint16_t crc16Update(const std::uint8_t* data, std::uint32_t length, std::uint16_t init);
// The last two bytes are the CRC-16 of the ones before them, low byte first;
// false for 2 bytes or fewer.
bool verifyCrc16(const std::uint8_t* frame, std::uint32_t length);
void appendCrc16(std::uint8_t* frame, std::uint32_t length);

// Offset of the first 0x5A with a correct header CRC-8 that leaves room for
// an 8-byte frame, or -1.
int findFrameStart(const std::uint8_t* buffer, std::uint32_t length);

// Looks for the first short frame in the buffer. Returns how many bytes to
// remove from the front (the bytes before the header and the frame) and sets
// *status to a FrameStatus; on FRAME_OK the frame is copied to `frame`, which
// must hold SHORT_FRAME_MAX_LENGTH bytes.
std::uint32_t extractFrame(const std::uint8_t* buffer, std::uint32_t length,
                           std::uint8_t* frame, int* status);

// A receive buffer stays bounded: once it holds more than RX_BUFFER_LIMIT
// bytes and no frame header can be found in them, all but the last
// SHORT_FRAME_MAX_LENGTH bytes (where a header may still be completing) are
// junk. Returns how many bytes to drop from the front; 0 when none.
constexpr std::uint32_t RX_BUFFER_LIMIT = 4096;
std::uint32_t junkBytesToDrop(const std::uint8_t* buffer, std::uint32_t length);

// Write a whole frame into `frame` and return its length: dataLength + 8 for a
// short frame, dataLength + 10 for a long one. Without data the data bytes
// are zero. A data length that does not fit the length byte (above
// SHORT_FRAME_MAX_DATA or LONG_FRAME_MAX_DATA) builds nothing and returns 0.
std::uint32_t buildShortFrame(std::uint8_t* frame, std::uint8_t command, std::uint8_t address,
                              std::uint16_t sequence, const std::uint8_t* data,
                              std::uint32_t dataLength);
std::uint32_t buildLongFrame(std::uint8_t* frame, std::uint16_t command, std::uint16_t sequence,
                             const std::uint8_t* data, std::uint32_t dataLength);
