#pragma once

#include "scheduleentry.h"
#include "schedulestate.h"
#include "teaminfo.h"
#include "ui_announcementdlg.h"

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QMouseEvent;

// The public announcement board: a team page with the two teams of the
// selected game, its round, state and clock, and a page with the whole
// schedule. It reads the schedule and the teams from the match database and
// writes the round and state of the selected game back.
class AnnouncementDlg : public QWidget
{
    Q_OBJECT
public:
    explicit AnnouncementDlg(QWidget* parent = nullptr);

    void reloadSchedule();
    // Selects a table row; returns it, or 0 when it is outside the table.
    int selectGame(int row);
    void selectPreviousGame();
    void selectNextGame();
    void switchPage();
    // Stores the round for the selected game and shows it.
    void setCurrentRound(int round);
    void setCountdown(const QString& text);

    // side 1 red, 2 blue; texts: name, school and the five members.
    void showTeamInfo(int side, const QStringList& texts);
    void showRound(int round);
    void showState(int state);
    static QString stateText(int state);
    static QIcon stateIcon(int state);

    void insertScheduleRow(int row, const ScheduleEntry& entry);
    void appendScheduleRow(const ScheduleEntry& entry);

signals:
    void roundChanged(int no, TeamInfo redTeam, TeamInfo blueTeam);

public slots:
    // Stores a ScheduleState for the selected game and refreshes the board.
    void onGameStatusChanged(int status);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void initScheduleTable();
    int selectedScheduleNumber() const;
    void addGlow(QWidget* widget, int blurRadius);

    Ui::AnnouncementDlg ui;
    const QVector<ScheduleEntry>* schedule = nullptr; // DataManager's list
    int currentRow = -1;
    int currentRound = 0;
};
