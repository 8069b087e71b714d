/*
 * Builds and checks the frames of the serial links and finds them in a received byte stream. Two
 * lookup tables, computed at compile time, feed the CRC functions; the append functions seal a
 * frame and the verify functions recompute the same sums. On reception findFrameStart locates a
 * header, extractFrame checks the whole frame behind it, and junkBytesToDrop bounds a buffer in
 * which no header turns up. Nothing is kept between calls, so the caller must hold on to
 * unconsumed bytes.
 */
#include "frameformat.h"

#include <array>
#include <cstring>

namespace {

// Byte-wise table of a reflected polynomial: entry i is i shifted right eight
// times, XORed with the polynomial whenever the bit shifted out is 1.
template <typename T>
constexpr std::array<T, 256> reflectedCrcTable(T polynomial)
{
    std::array<T, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        // Entry 128 shows the scheme: 0x80 shifts down to 1 in seven steps, and the eighth shifts
        // that 1 out, leaving the polynomial itself, 0x8C in the CRC-8 table.
        T c = T(i);
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? T((c >> 1) ^ polynomial) : T(c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> crc8Table = reflectedCrcTable<std::uint8_t>(0x8C);
constexpr std::array<std::uint16_t, 256> crc16Table = reflectedCrcTable<std::uint16_t>(0x8408);

void putLittleEndian16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = std::uint8_t(value & 0xFF);
    at[1] = std::uint8_t(value >> 8);
}

} // namespace

std::uint8_t crc8Update(const std::uint8_t* data, std::uint32_t length, std::uint8_t init)
{
    std::uint8_t c = init;
    // Both operands are bytes, so the index stays within 0 to 255. Passing an earlier result as
    // init continues a sum over several pieces.
    for (std::uint32_t i = 0; i < length; ++i)
        c = crc8Table[c ^ data[i]];
    return c;
}

bool verifyCrc8(const std::uint8_t* data, std::uint32_t length)
{
    return length > 2 && crc8Update(data, length - 1, CRC8_INIT) == data[length - 1];
}

// The length includes the CRC byte itself: with 6, the sum of bytes 0 to 4 goes into byte 5.
void appendCrc8(std::uint8_t* data, std::uint32_t length)
{
    if (length > 2)
        data[length - 1] = crc8Update(data, length - 1, CRC8_INIT);
}

std::uint16_t crc16Update(const std::uint8_t* data, std::uint32_t length, std::uint16_t init)
{
    // A full-width register keeps the loop free of 16-bit partial-register
    // operations; the value never leaves the low 16 bits.
    unsigned c = init;
    for (std::uint32_t i = 0; i < length; ++i)
        c = (c >> 8) ^ crc16Table[(c ^ data[i]) & 0xFF];
    return std::uint16_t(c);
}

bool verifyCrc16(const std::uint8_t* frame, std::uint32_t length)
{
    if (length <= 2)
        return false;
    // The low byte comes first: 0x34 followed by 0x12 reads as 0x1234.
    const std::uint16_t sent = std::uint16_t(frame[length - 2] | (frame[length - 1] << 8));
    return crc16Update(frame, length - 2, CRC16_INIT) == sent;
}

void appendCrc16(std::uint8_t* frame, std::uint32_t length)
{
    if (length > 2)
        putLittleEndian16(frame + length - 2, crc16Update(frame, length - 2, CRC16_INIT));
}

int findFrameStart(const std::uint8_t* buffer, std::uint32_t length)
{
    if (length < SHORT_FRAME_MIN_LENGTH)
        return -1;
    // Stopping where fewer than 8 bytes remain keeps the 6-byte header check, and extractFrame's
    // read of the length byte, inside the buffer.
    for (std::uint32_t i = 0; i + SHORT_FRAME_MIN_LENGTH <= length; ++i) {
        if (buffer[i] == FRAME_SOF && verifyCrc8(buffer + i, SHORT_HEADER_LENGTH))
            return int(i);
    }
    return -1;
}

std::uint32_t extractFrame(const std::uint8_t* buffer, std::uint32_t length,
                           std::uint8_t* frame, int* status)
{
    *status = FRAME_NONE;
    const int found = findFrameStart(buffer, length);
    if (found < 0)
        return 0;
    const std::uint32_t start = std::uint32_t(found);
    // The length byte counts data only. With a header at offset 3 and a length byte of 10 the
    // frame takes 18 bytes, so 21 must have arrived; until then 0 is returned and even the 3
    // leading bytes stay.
    const std::uint32_t frameLength = buffer[start + 1] + SHORT_FRAME_MIN_LENGTH;
    if (length - start < frameLength)
        return 0;
    if (verifyCrc16(buffer + start, frameLength)) {
        *status = FRAME_OK;
        std::memcpy(frame, buffer + start, frameLength);
    } else {
        *status = FRAME_BAD_CRC;
    }
    return start + frameLength;
}

std::uint32_t junkBytesToDrop(const std::uint8_t* buffer, std::uint32_t length)
{
    if (length <= RX_BUFFER_LIMIT || findFrameStart(buffer, length) >= 0)
        return 0;
    // Cannot wrap, since length is above 4096 here: of 5000 bytes 4737 go and the last 263 stay.
    return length - SHORT_FRAME_MAX_LENGTH;
}

std::uint32_t buildShortFrame(std::uint8_t* frame, std::uint8_t command, std::uint8_t address,
                              std::uint16_t sequence, const std::uint8_t* data,
                              std::uint32_t dataLength)
{
    if (dataLength > SHORT_FRAME_MAX_DATA)
        return 0;
    const std::uint32_t frameLength = dataLength + SHORT_FRAME_MIN_LENGTH;
    std::memset(frame, 0, frameLength);
    frame[0] = FRAME_SOF;
    frame[1] = std::uint8_t(dataLength);
    frame[2] = std::uint8_t(sequence & 0xFF);
    frame[3] = address;
    frame[4] = command;
    // Must precede appendCrc16, whose sum covers the header CRC as well.
    appendCrc8(frame, SHORT_HEADER_LENGTH);
    if (data && dataLength > 0)
        std::memcpy(frame + SHORT_HEADER_LENGTH, data, dataLength);
    appendCrc16(frame, frameLength);
    return frameLength;
}

std::uint32_t buildLongFrame(std::uint8_t* frame, std::uint16_t command, std::uint16_t sequence,
                             const std::uint8_t* data, std::uint32_t dataLength)
{
    if (dataLength > LONG_FRAME_MAX_DATA)
        return 0;
    const std::uint32_t frameLength = dataLength + LONG_FRAME_MIN_LENGTH;
    std::memset(frame, 0, frameLength);
    frame[0] = FRAME_SOF;
    // The four extra bytes are the sequence and the command, so 251 data bytes give 255, the most
    // this byte can hold.
    frame[1] = std::uint8_t(dataLength + 4);
    frame[2] = 1;
    // Covers bytes 0 to 2 only, so sequence and command may be written afterwards; the closing
    // CRC-16 includes them.
    appendCrc8(frame, 4);
    putLittleEndian16(frame + 4, sequence);
    putLittleEndian16(frame + 6, command);
    if (data && dataLength > 0)
        std::memcpy(frame + LONG_HEADER_LENGTH, data, dataLength);
    appendCrc16(frame, frameLength);
    return frameLength;
}
