#pragma once

// The video receiver's channel commands. Requests go out as short frames with
// sequence 0 and address 0; a reply carries its request's command.

#include <cstdint>

constexpr int VIDEO_CHANNEL_COUNT = 10;  // channels 1-10

#pragma pack(push, 1)
// Data of CMD_SET_VIDEO_CHANNEL.
struct SetVideoChannelRequest {
    std::uint8_t lead0 = 0x01;
    std::uint8_t lead1 = 0x00;
    std::uint8_t channel = 1;
};

// Data of CMD_READ_VIDEO_CHANNEL.
struct ReadVideoChannelRequest {
    std::uint8_t lead0 = 0x01;
    std::uint8_t lead1 = 0x00;
    std::uint8_t spare0 = 0x00;
    std::uint8_t spare1 = 0x00;
};

// Data of a reply: byte 2 is the result of a set (0 success, else an error
// code) or the current channel of a read; the two bytes before it mean
// nothing to the tool.
struct VideoChannelReply {
    std::uint8_t lead0;
    std::uint8_t lead1;
    std::uint8_t value;
};
#pragma pack(pop)

static_assert(sizeof(SetVideoChannelRequest) == 3, "SetVideoChannelRequest is 3 bytes");
static_assert(sizeof(ReadVideoChannelRequest) == 4, "ReadVideoChannelRequest is 4 bytes");
static_assert(sizeof(VideoChannelReply) == 3, "VideoChannelReply is 3 bytes");
