#pragma once

#include <cstdint>

// The time left of the match status also carries the phase of the match:
//   above 306   the preparation: its seconds left + 306
//   306         a preparation that ran out without an automatic start
//   305 to 300  the start countdown: its digit + 300
//   299 to 0    the fight: its seconds left
constexpr std::uint32_t FIGHT_SECONDS = 300;
constexpr std::uint32_t COUNTDOWN_SECONDS = 5;
constexpr std::uint32_t PREPARATION_BASE = FIGHT_SECONDS + COUNTDOWN_SECONDS + 1;
// The time left the start writes: the countdown's first digit, 5.
constexpr std::uint32_t COUNTDOWN_START = PREPARATION_BASE - 1;

constexpr bool isPreparation(std::uint32_t timeLeft) { return timeLeft >= PREPARATION_BASE; }
constexpr bool isCountdown(std::uint32_t timeLeft)
{
    return timeLeft >= FIGHT_SECONDS && timeLeft < PREPARATION_BASE;
}
constexpr bool isFight(std::uint32_t timeLeft) { return timeLeft < FIGHT_SECONDS; }

// The time left of a preparation with that many seconds to go, and back.
constexpr std::uint32_t preparationTimeLeft(std::uint32_t seconds) { return seconds + PREPARATION_BASE; }
constexpr std::uint32_t preparationSecondsLeft(std::uint32_t timeLeft) { return timeLeft - PREPARATION_BASE; }
// The digit shown in the start countdown, 5 down to 0.
constexpr std::uint32_t countdownDigit(std::uint32_t timeLeft) { return timeLeft - FIGHT_SECONDS; }
