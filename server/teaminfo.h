#pragma once

#include <QMetaType>
#include <QString>

// One team row of the match database (table UserInfo).
struct TeamInfo {
    int TeamID = 0;
    QString TeamName;
    QString Region;
    QString School;
    QString Captain;
    QString Member[5];
    int Score = 0;           // points
    int Total_Margin_HP = 0; // sum of its base hit-point margins
};

Q_DECLARE_METATYPE(TeamInfo)
