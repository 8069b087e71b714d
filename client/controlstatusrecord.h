#pragma once
// The control record written to the robot's controller every 10 ms: the
// latest mouse movement, the buttons, the keys held and the robot's own
// minimap position.

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

// 12 bytes, packed, little-endian, in wire order (the position's x before
// the buttons, its y last).
#pragma pack(push, 1)
struct ControlStatusRecord {
    std::int16_t mouseDX;     // latest raw movement in x; 0 after 10 ms without one
    std::int16_t mouseDY;
    std::uint16_t posX;       // own minimap x
    std::uint8_t leftButton;  // 1 while held, unless the weapon is overloaded
    std::uint8_t rightButton; // 1 while held
    std::uint16_t keys;       // ControlKey bits; bits 8-15 always 0
    std::uint16_t posY;       // own minimap y
};
#pragma pack(pop)

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the record is sent in host byte order");
static_assert(sizeof(ControlStatusRecord) == 12, "ControlStatusRecord must be 12 bytes");
static_assert(offsetof(ControlStatusRecord, mouseDX) == 0, "mouseDX at 0");
static_assert(offsetof(ControlStatusRecord, mouseDY) == 2, "mouseDY at 2");
static_assert(offsetof(ControlStatusRecord, posX) == 4, "posX at 4");
static_assert(offsetof(ControlStatusRecord, leftButton) == 6, "leftButton at 6");
static_assert(offsetof(ControlStatusRecord, rightButton) == 7, "rightButton at 7");
static_assert(offsetof(ControlStatusRecord, keys) == 8, "keys at 8");
static_assert(offsetof(ControlStatusRecord, posY) == 10, "posY at 10");

// Bits of ControlStatusRecord::keys.
enum ControlKey : std::uint16_t {
    CTRL_KEY_UP = 0x01,    // Up arrow or W
    CTRL_KEY_DOWN = 0x02,  // Down arrow or S
    CTRL_KEY_LEFT = 0x04,  // Left arrow or A
    CTRL_KEY_RIGHT = 0x08, // Right arrow or D
    CTRL_KEY_SHIFT = 0x10, // either Shift
    CTRL_KEY_CTRL = 0x20,  // either Ctrl
    CTRL_KEY_Q = 0x40,
    CTRL_KEY_E = 0x80,
};
