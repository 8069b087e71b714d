#pragma once

#include <QString>

// One team of the game the competition web server has scheduled.
struct WebTeam {
    int id = 0;    // the database's TeamID numbering
    QString name;
    QString draw;  // the server's draw text, shown beside the name
};

// The game the competition web server has scheduled for this console.
struct WebGame {
    QString stage;
    int round = 0;
    int gameId = 0; // used in the report URLs
    WebTeam blue;
    WebTeam red;
};
