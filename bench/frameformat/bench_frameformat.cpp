/*
 * Times the CRC over buffers of three sizes, beside Boost's CRC with the same parameters, and the
 * cutting of a stream of status frames into single frames. Inputs are made before the timed loops,
 * so only the checksum or the extraction is measured. A wrong result gives an error instead of a
 * figure: Boost must agree with crc16Update before its run, and each pass over the stream must
 * give back all its frames.
 */
#include "frameformat.h"

#include <benchmark/benchmark.h>
#include <boost/crc.hpp>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// The same CRC as crc16Update with CRC16_INIT. Boost takes the initial value
// unreflected: 0x4618 is 0x1862 with its 16 bits reversed.
using BoostCrc16 = boost::crc_optimal<16, 0x1021, 0x4618, 0, true, true>;

std::vector<std::uint8_t> randomBytes(std::size_t count)
{
    // The fixed seed gives the same bytes on each call, so for one size both CRC benchmarks work
    // on identical data.
    std::mt19937 generator(20240601);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& b : bytes)
        b = std::uint8_t(byte(generator));
    return bytes;
}

void crc16Table(benchmark::State& state)
{
    const std::vector<std::uint8_t> data = randomBytes(std::size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc16Update(data.data(), std::uint32_t(data.size()), CRC16_INIT));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void crc16Boost(benchmark::State& state)
{
    const std::vector<std::uint8_t> data = randomBytes(std::size_t(state.range(0)));
    // Compared once ahead of the timed loop, so the check costs the measurement nothing.
    BoostCrc16 check;
    check.process_bytes(data.data(), data.size());
    if (check.checksum() != crc16Update(data.data(), std::uint32_t(data.size()), CRC16_INIT)) {
        state.SkipWithError("Boost computes a different CRC");
        return;
    }
    for (auto _ : state) {
        BoostCrc16 crc;
        crc.process_bytes(data.data(), data.size());
        benchmark::DoNotOptimize(crc.checksum());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// A receive buffer full of 19-byte status frames (11 data bytes), extracted
// one after the other as a receiver does.
void extractStatusFrames(benchmark::State& state)
{
    constexpr std::uint32_t dataLength = 11;
    constexpr std::uint32_t frameLength = dataLength + SHORT_FRAME_MIN_LENGTH;
    // Must stay below 65,536 for the frame numbers to be distinct, since they are cut to 16 bits
    // below.
    constexpr int frameCount = 10000;
    const std::vector<std::uint8_t> payloads = randomBytes(dataLength * frameCount);
    std::vector<std::uint8_t> stream(frameLength * frameCount);
    for (int i = 0; i < frameCount; ++i) {
        buildShortFrame(stream.data() + i * frameLength, CMD_STATUS_REPORT,
                        makeRobotAddress(i % 10 + 1, 1), std::uint16_t(i),
                        payloads.data() + i * dataLength, dataLength);
    }

    std::uint8_t frame[SHORT_FRAME_MAX_LENGTH];
    // Extraction leaves the stream as it is and moves only unread and left, so each pass starts
    // again from the first frame.
    for (auto _ : state) {
        const std::uint8_t* unread = stream.data();
        std::uint32_t left = std::uint32_t(stream.size());
        int framesOk = 0;
        for (;;) {
            int status = FRAME_NONE;
            const std::uint32_t consumed = extractFrame(unread, left, frame, &status);
            if (status == FRAME_NONE)
                break;
            // Adds 1 for a good frame and 0 for a damaged one, which is stepped over and shows up
            // in the count below.
            framesOk += status == FRAME_OK;
            unread += consumed;
            left -= consumed;
        }
        benchmark::DoNotOptimize(frame);
        if (framesOk != frameCount) {
            state.SkipWithError("frames were lost");
            break;
        }
    }
    // Items are frames, so the reported rate is frames per second.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * frameCount);
}

} // namespace

BENCHMARK(crc16Table)->Arg(17)->Arg(263)->Arg(64 * 1024);
BENCHMARK(crc16Boost)->Arg(17)->Arg(263)->Arg(64 * 1024);
BENCHMARK(extractStatusFrames);

BENCHMARK_MAIN();
