#pragma once

#include "matchtypes.h"

#include <QtGlobal>
#include <cstddef>
#include <cstdint>

// The live match status. Kept in memory in its wire layout and sent unchanged:
// 44 bytes, packed, little-endian (the host's own byte order).
#pragma pack(push, 1)
struct GameStatusRecord {
    std::uint32_t timeLeft;
    std::uint8_t reason;            // GameOverReason
    std::uint8_t winner;            // GameWinner
    std::uint32_t winnerTeamId;
    std::uint8_t robotType[ROBOT_COUNT]; // RobotType, 0 while the module is silent
    std::uint16_t robotHp[ROBOT_COUNT];  // 0xFFFF while the module is silent
    std::uint16_t redBaseHp;
    std::uint16_t blueBaseHp;

    // The value the console starts with: no decision, no module reporting.
    static GameStatusRecord initial()
    {
        GameStatusRecord record{};
        record.reason = REASON_NONE;
        record.winner = WINNER_NONE;
        for (std::uint16_t& hp : record.robotHp)
            hp = 0xFFFF;
        return record;
    }
};
#pragma pack(pop)

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the record is sent in host byte order");
static_assert(sizeof(GameStatusRecord) == 44, "GameStatusRecord must be 44 bytes");
static_assert(offsetof(GameStatusRecord, timeLeft) == 0, "timeLeft at 0");
static_assert(offsetof(GameStatusRecord, reason) == 4, "reason at 4");
static_assert(offsetof(GameStatusRecord, winner) == 5, "winner at 5");
static_assert(offsetof(GameStatusRecord, winnerTeamId) == 6, "winnerTeamId at 6");
static_assert(offsetof(GameStatusRecord, robotType) == 10, "robotType at 10");
static_assert(offsetof(GameStatusRecord, robotHp) == 20, "robotHp at 20");
static_assert(offsetof(GameStatusRecord, redBaseHp) == 40, "redBaseHp at 40");
static_assert(offsetof(GameStatusRecord, blueBaseHp) == 42, "blueBaseHp at 42");
