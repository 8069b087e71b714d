#pragma once

// Cuts a fuzz input into the pieces that successive reads hand over: the
// first byte seeds the cut lengths, so that one input always gives the same
// reads and every cut point can be reached.

#include <cstddef>
#include <cstdint>
#include <vector>

struct FuzzPiece {
    const std::uint8_t* data;
    std::size_t size;
};

// At most `readsAtMost` reads: the last one takes what is left.
inline std::vector<FuzzPiece> splitIntoReads(const std::uint8_t* data, std::size_t size,
                                             std::size_t readsAtMost = SIZE_MAX)
{
    std::vector<FuzzPiece> pieces;
    if (size == 0)
        return pieces;
    std::uint32_t seed = data[0] | 1u;
    ++data;
    --size;
    while (size > 0) {
        seed = seed * 1103515245u + 12345u;
        // Mostly short reads, now and then a long one.
        const std::size_t wanted = (seed >> 16) % 8 == 0 ? 1 + (seed >> 8) % 300 : 1 + (seed >> 8) % 24;
        const std::size_t length = wanted < size && pieces.size() + 1 < readsAtMost ? wanted : size;
        pieces.push_back({data, length});
        data += length;
        size -= length;
    }
    return pieces;
}
