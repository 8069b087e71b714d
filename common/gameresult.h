#pragma once

#include "matchtypes.h"

#include <QString>

struct TeamInfo;

// The record of one finished match; lives in memory only.
struct GameResult {
    int no = 0;
    int round = 1;
    int redTeamId = 0;
    int blueTeamId = 0;
    int winnerTeamId = 0;
    QString result;
    QString startTime;
    int timeUsed = 0;
    int redBaseHp = 0;
    int blueBaseHp = 0;
    int robotHp[ROBOT_COUNT] = {};
    QString comment;
    TeamInfo* redTeam = nullptr;
    TeamInfo* blueTeam = nullptr;
};
