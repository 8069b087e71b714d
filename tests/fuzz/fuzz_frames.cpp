// The serial frame extractor as every receiver uses it: bytes arrive in reads,
// frames are cut from the front of the buffer until none is complete.

#include "frameformat.h"
#include "fuzzsplit.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> buffer;
    std::uint8_t frame[SHORT_FRAME_MAX_LENGTH];
    for (const FuzzPiece& piece : splitIntoReads(data, size)) {
        buffer.insert(buffer.end(), piece.data, piece.data + piece.size);
        for (;;) {
            int status = -1;
            std::memset(frame, 0xEE, sizeof frame);
            const std::uint32_t consumed = extractFrame(buffer.data(), std::uint32_t(buffer.size()), frame, &status);
            if (consumed > buffer.size())
                std::abort();
            if (status == FRAME_OK) {
                const std::uint32_t length = frame[1] + SHORT_FRAME_MIN_LENGTH;
                if (frame[0] != FRAME_SOF || length > consumed || !verifyCrc8(frame, SHORT_HEADER_LENGTH)
                    || !verifyCrc16(frame, length))
                    std::abort();
            } else if (status != FRAME_BAD_CRC && (status != FRAME_NONE || consumed != 0)) {
                std::abort();
            }
            if (consumed == 0)
                break;
            buffer.erase(buffer.begin(), buffer.begin() + consumed);
        }
        buffer.erase(buffer.begin(),
                     buffer.begin() + junkBytesToDrop(buffer.data(), std::uint32_t(buffer.size())));
        // Junk before a frame header is dropped once the buffer is full of it.
        if (buffer.size() > 2 * RX_BUFFER_LIMIT)
            std::abort();
    }
    return 0;
}
