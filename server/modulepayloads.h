#pragma once

// Data of the serial frames exchanged with the referee modules: status
// reports, robot control commands and the weak-point commands. Packed,
// little-endian (the host's own byte order).

#include <QtGlobal>
#include <cstddef>
#include <cstdint>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the payloads are read in host byte order");

#pragma pack(push, 1)
// CMD_STATUS_REPORT, module to console.
struct StatusReport {
    std::uint16_t hpWord;          // bits 0-11 hit points, bits 12-15 armour position of the last hit
    std::uint8_t spare;
    std::uint32_t weakpointFlags;
    std::uint32_t moduleId;
};

// CMD_ROBOT_CONTROL, console to modules.
struct RobotControlData {
    std::uint16_t code;            // RobotControlCode
    std::uint16_t value;
};

// CMD_SET_WEAKPOINT_PARAMS, console to a module.
struct WeakpointParams {
    std::uint16_t pointMask;       // bit i: weak point i
    std::uint16_t k;
    std::uint8_t min;
    std::uint8_t max;
};

// One weak point in the reply to CMD_READ_WEAKPOINT_PARAMS (16 of them).
struct WeakpointEntry {
    std::uint16_t k;
    std::uint8_t min;
    std::uint8_t max;
};

// Reply to CMD_WEAKPOINT_THRESHOLD.
struct ThresholdReply {
    std::uint8_t ack;
    std::uint8_t id;
    std::uint8_t value;
};
#pragma pack(pop)

enum RobotControlCode : std::uint16_t {
    ROBOT_CTRL_KILL = 2,
    ROBOT_CTRL_RESET = 3,
    ROBOT_CTRL_BASE_DEDUCT = 6
};

constexpr int STATUS_HP_MASK = 0x0FFF;
constexpr int STATUS_HIT_SHIFT = 12;
constexpr int WEAKPOINT_COUNT = 16;
constexpr int SET_WEAKPOINT_REPLY_LENGTH = 1;
constexpr int READ_WEAKPOINT_REPLY_LENGTH = WEAKPOINT_COUNT * 4;

static_assert(sizeof(StatusReport) == 11, "StatusReport must be 11 bytes");
static_assert(offsetof(StatusReport, weakpointFlags) == 3, "weakpointFlags at 3");
static_assert(offsetof(StatusReport, moduleId) == 7, "moduleId at 7");
static_assert(sizeof(RobotControlData) == 4, "RobotControlData must be 4 bytes");
static_assert(sizeof(WeakpointParams) == 6, "WeakpointParams must be 6 bytes");
static_assert(sizeof(WeakpointEntry) == 4, "WeakpointEntry must be 4 bytes");
static_assert(sizeof(ThresholdReply) == 3, "ThresholdReply must be 3 bytes");
static_assert(READ_WEAKPOINT_REPLY_LENGTH == WEAKPOINT_COUNT * sizeof(WeakpointEntry), "16 entries");
