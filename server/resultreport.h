#pragma once

#include <QString>

// A confirmed result as reported to the competition web server.
struct ResultReport {
    int gameId = 0;     // the web server's game the result belongs to
    int winnerTeamId = 0;
    int criterion = -1; // GameOverReason, -1 for none
    QString comment;
};
