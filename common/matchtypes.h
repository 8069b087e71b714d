#pragma once

#include <QString>
#include <cstdint>

// Robot type; the low nibble of a robot address. In an address 0 means any
// type, in the match status it means that no module reports for the robot.
enum RobotType : std::uint8_t {
    ROBOT_TYPE_NONE = 0,
    ROBOT_TYPE_SHOOTER = 1,
    ROBOT_TYPE_GUN = 2,
    ROBOT_TYPE_INFANTRY = 3,
    ROBOT_TYPE_BASE = 10
};

// Team; also the high nibble of a base's robot address.
enum TeamSide : std::uint8_t {
    TEAM_RED = 1,
    TEAM_BLUE = 2
};

enum GameWinner : std::uint8_t {
    WINNER_DRAW = 0,
    WINNER_RED = 1,
    WINNER_BLUE = 2,
    WINNER_NONE = 0xFF
};

enum GameOverReason : std::uint8_t {
    REASON_BASE_DESTROYED = 1,
    REASON_TIMEOUT = 2,
    REASON_JUDGED = 3,
    REASON_ALL_ROBOTS_DEAD = 4,
    REASON_NONE = 0xFF
};

// Robot ids run 1-10: 1-5 red, 6-10 blue. The index 0-9 (id - 1) addresses
// the per-robot arrays.
constexpr int ROBOT_COUNT = 10;
constexpr int ROBOTS_PER_TEAM = 5;

constexpr bool isRobotId(int id) { return id >= 1 && id <= ROBOT_COUNT; }
constexpr int robotIndexFromId(int id) { return id - 1; }
constexpr int robotIdFromIndex(int index) { return index + 1; }
constexpr TeamSide teamOfRobotId(int id) { return id <= ROBOTS_PER_TEAM ? TEAM_RED : TEAM_BLUE; }
// The number shown to people: "RED 1" to "RED 5", "BLUE 1" to "BLUE 5".
constexpr int shownRobotNumber(int id) { return id <= ROBOTS_PER_TEAM ? id : id - ROBOTS_PER_TEAM; }
constexpr int firstRobotIndexOfTeam(int team) { return (team - 1) * ROBOTS_PER_TEAM; }

// Translated in the general QObject context.
QString robotTypeText(int type);
QString gameOverReasonText(int reason);

// Maximum hit points of a robot type: the range of every hit-point bar.
int maxHpForType(int type);
