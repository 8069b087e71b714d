#pragma once

#include "gameresult.h"
#include "scheduleentry.h"
#include "singletonex.h"
#include "teaminfo.h"

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

// The console's store of teams, the match schedule and saved results: one
// SQLite file on the default connection, created from the template resource.
// Every operation runs on the GUI thread.
class DataManager : public SingletonEx<DataManager>
{
public:
    // Result codes of the operations.
    enum Result { DB_OK = 0, DB_NOT_OPEN = 1, DB_STATEMENT_FAILED = 2 };

    DataManager();
    ~DataManager() override;

    // Opens databases/<name>.sqlite3 under the working directory and creates
    // the tables a new file lacks. Always 0; a failure is printed.
    int openDatabase(const QString& name);
    int createTables();
    // Closes the database file and opens it again (a file replaced or a
    // folder made writable meanwhile), creating the tables a new file lacks.
    void reopen();
    // Whether the database can really be read and written: a read of the
    // Scores table and a write inside a transaction that is rolled back
    // (opening alone succeeds on a file that is not SQLite). cause gets the
    // driver's text when it cannot.
    bool isUsable(QString* cause);
    // The database file, with its whole path.
    QString filePath() const;

    // The schedule in schedule-number order, rebuilt at each call; holders of
    // the reference see every later reload.
    QVector<ScheduleEntry>& loadSchedule();
    // The team of that exact name; an empty record for an unknown name.
    TeamInfo& teamInfo(const QString& teamName);
    int setScheduleState(int no, int state);
    int setScheduleRound(int no, int round);

    // Stores a confirmed game and adds its round points and base hit-point
    // margins to both teams, all in one transaction: either everything is
    // stored (0) or nothing (1 database not open, 2 a statement failed).
    int saveGameResult(const GameResult& gameResult);
    int addToTeam(int teamId, int points, int marginHp);

    void dumpDatabaseInfo();

private:
    int updateScheduleColumn(const QString& column, int no, int value);
    void fillTeamSide(int teamId, QString& name, int& score, int& marginHp);
    bool insertScores(const GameResult& gameResult);
    // TeamSide of the first round stored last, 0 when none is stored.
    int storedFirstRoundWinner();
    bool runUpdate(const QString& statement, int teamId, int value);

    QSqlDatabase db;
    QVector<ScheduleEntry> vecSchedule;
    QMap<QString, TeamInfo> mapTeams;
    int nFirstRoundWinner = 0; // TeamSide of the first round saved last since the start
};
