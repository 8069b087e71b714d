/*
 * Keeps teams, schedule and match results in one SQLite file and hides the SQL from its callers.
 * openDatabase sets up the default connection, opens the file and lets createTables run the
 * template script; reopen and the destructor act on that same connection. Reads copy rows into
 * cached containers and return references to them, so a later call can change what earlier holders
 * see. saveGameResult scores the round, then inserts the game and updates both teams inside one
 * transaction. Schedule and result writes report failure through a result code.
 */
#include "datamanager.h"

#include "consoleprint.h"
#include "dataprotection.h"
#include "matchtypes.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString kDatabaseFolder = QStringLiteral("databases");
// How long a statement waits for a lock another connection holds.
const int kBusyTimeoutMs = 100;
// The table whose fields and primary index the diagnostic dump shows.
const QString kDiagnosticTable = QStringLiteral("Diagnostics");

void printError(const QSqlError& error)
{
    printConsole(error.text() + QLatin1Char('\n'));
}

QString databasePassword(const QSettings& settings)
{
    const QString sealed = settings.value(QStringLiteral("DatabasePassword")).toString();
    if (sealed.isEmpty())
        return QString();
    QByteArray plain;
    if (!DataProtection::unprotect(sealed, plain)) {
        printConsole(QStringLiteral("DatabasePassword cannot be unprotected, using none\n"));
        return QString();
    }
    return QString::fromUtf8(plain);
}

// Round points of one saved game. A first round only records its winner
// side; a second round gives 3/0 to a side that won both, else 1/1.
struct RoundPoints {
    int red = 0;
    int blue = 0;
    int firstRoundWinner = 0;
};

// Red winning round 1 yields 0/0 and firstRoundWinner TEAM_RED. If red also wins round 2 the
// points are 3/0; if blue wins it they are 1/1. Any other round number scores nothing and passes
// the given winner through.
RoundPoints scoreRound(const GameResult& result, int firstRoundWinner)
{
    RoundPoints points;
    points.firstRoundWinner = firstRoundWinner;
    const int winnerSide = result.winnerTeamId == result.redTeamId ? TEAM_RED : TEAM_BLUE;
    if (result.round == 1) {
        points.firstRoundWinner = winnerSide;
    } else if (result.round == 2) {
        if (winnerSide == firstRoundWinner) {
            (winnerSide == TEAM_RED ? points.red : points.blue) = 3;
        } else {
            points.red = 1;
            points.blue = 1;
        }
    }
    return points;
}

} // namespace

DataManager::DataManager()
{
    Q_INIT_RESOURCE(db);
}

DataManager::~DataManager()
{
    db.close();
    // The member must let go of the connection first: removeDatabase warns that the connection is
    // still in use while a QSqlDatabase handle refers to it.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

int DataManager::openDatabase(const QString& name)
{
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    // A missing folder would make every result of the day unstorable.
    QDir().mkpath(kDatabaseFolder);
    // Under the working folder of the start: a later open finds the same file.
    db.setDatabaseName(QDir(kDatabaseFolder).absoluteFilePath(name + QStringLiteral(".sqlite3")));

    const QSettings settings(QStringLiteral("Karvona"), QStringLiteral("BrakkoServer"));
    db.setUserName(settings.value(QStringLiteral("DatabaseUser"), QStringLiteral("norvalis")).toString());
    db.setPassword(databasePassword(settings));
    // A file another program holds locked fails at once, and the result is
    // kept and tried again, instead of holding up the match for seconds.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));

    if (db.open())
        printConsole(QStringLiteral("Create DB [") + name + QStringLiteral("] success!\n"));
    else
        printConsole(QStringLiteral("Create DB Error:") + db.lastError().text() + QLatin1Char('\n'));

    createTables();
    return DB_OK;
}

void DataManager::reopen()
{
    db.close();
    QDir().mkpath(QFileInfo(db.databaseName()).absolutePath());
    if (!db.open())
        printConsole(QStringLiteral("Open DB Error:") + db.lastError().text() + QLatin1Char('\n'));
    createTables();
}

bool DataManager::isUsable(QString* cause)
{
    if (!db.isOpen()) {
        *cause = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    bool usable = query.exec(QStringLiteral("select count(*) from Scores;"));
    // A failed read skips the write test. If usable is still true after this block, the
    // transaction itself could not start, so the cause then comes from the connection and not from
    // the query.
    if (usable && db.transaction()) {
        // Inserts a row with nothing but No, so the check passes only while the other Scores
        // columns can be left out. The rollback below removes the row again.
        usable = query.exec(QStringLiteral("insert into Scores (No) values (NULL);"));
        const QSqlError writeError = query.lastError();
        db.rollback();
        if (!usable)
            *cause = writeError.text();
        return usable;
    }
    *cause = usable ? db.lastError().text() : query.lastError().text();
    return false;
}

QString DataManager::filePath() const
{
    return db.databaseName();
}

int DataManager::createTables()
{
    if (!db.isOpen())
        return DB_OK;

    QFile templateFile(QStringLiteral(":/SQL/DBTemplate/db.sql"));
    if (!templateFile.open(QIODevice::ReadOnly | QIODevice::Text))
        return DB_OK;
    const QString script = QString::fromUtf8(templateFile.readAll());

    // On a file that has the tables already, each creation fails and the
    // stored rows stay as they are.
    QSqlQuery query(db);
    // The SQLite driver runs one statement per exec, so the script is cut at every semicolon. The
    // template therefore cannot hold a semicolon inside a literal, a comment or a trigger body.
    // Errors, including that of an empty last piece, are ignored.
    for (const QString& statement : script.split(QLatin1Char(';'), Qt::KeepEmptyParts))
        query.exec(statement);
    return DB_OK;
}

QVector<ScheduleEntry>& DataManager::loadSchedule()
{
    vecSchedule.clear();
    if (!db.isOpen()) {
        printConsole(QStringLiteral("DB not open!\n"));
        return vecSchedule;
    }

    // Ordered by schedule number, so that row r of the board is game r + 1.
    QSqlQuery query(db);
    query.exec(QStringLiteral("select * from Schedule order by No;"));
    while (query.next()) {
        ScheduleEntry entry;
        // Columns are read by position from select *, so their order in the Schedule table is part
        // of this code: changing it there shifts the fields here.
        entry.no = query.value(0).toInt();
        const int redTeamId = query.value(1).toInt();
        const int blueTeamId = query.value(2).toInt();
        entry.startTime = query.value(3).toString();
        entry.state = query.value(4).toInt();
        entry.round = QStringLiteral("%1/%2").arg(query.value(5).toInt()).arg(query.value(6).toInt());
        fillTeamSide(redTeamId, entry.redName, entry.redScore, entry.redMarginHp);
        fillTeamSide(blueTeamId, entry.blueName, entry.blueScore, entry.blueMarginHp);
        vecSchedule.append(entry);
    }
    return vecSchedule;
}

// Looks up one side of a game by team id. An unknown id or a failed query returns before any
// assignment, so the entry keeps the values it was created with.
void DataManager::fillTeamSide(int teamId, QString& name, int& score, int& marginHp)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("select * from UserInfo where TeamID = ?;"));
    query.addBindValue(teamId);
    if (!query.exec() || !query.next())
        return;
    name = query.value(1).toString();
    score = query.value(10).toInt();
    marginHp = query.value(11).toInt();
}

TeamInfo& DataManager::teamInfo(const QString& teamName)
{
    // Adds a default record for a name not seen before; a row found below overwrites the cached
    // one at each call. The reference stays valid while other teams are added, because QMap does
    // not move its nodes.
    TeamInfo& team = mapTeams[teamName];

    QSqlQuery query(db);
    query.prepare(QStringLiteral("select * from UserInfo where TeamName = ?;"));
    query.addBindValue(teamName);
    if (query.exec() && query.next()) {
        team.TeamID = query.value(0).toInt();
        team.TeamName = query.value(1).toString();
        team.Region = query.value(2).toString();
        team.School = query.value(3).toString();
        team.Captain = query.value(4).toString();
        for (int i = 0; i < 5; ++i)
            team.Member[i] = query.value(5 + i).toString();
        team.Score = query.value(10).toInt();
        team.Total_Margin_HP = query.value(11).toInt();
    }
    return team;
}

int DataManager::setScheduleState(int no, int state)
{
    return updateScheduleColumn(QStringLiteral("CurrentState"), no, state);
}

int DataManager::setScheduleRound(int no, int round)
{
    return updateScheduleColumn(QStringLiteral("CurrentRound"), no, round);
}

// column is one of the two fixed names above, never outside input.
int DataManager::updateScheduleColumn(const QString& column, int no, int value)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("update Schedule set %1 = ? where No = ?;").arg(column));
    query.addBindValue(value);
    query.addBindValue(no);
    if (!query.exec()) {
        printError(query.lastError());
        return DB_STATEMENT_FAILED;
    }
    return DB_OK;
}

int DataManager::saveGameResult(const GameResult& gameResult)
{
    if (!db.isOpen())
        return DB_NOT_OPEN;

    if (!db.transaction()) {
        printError(db.lastError());
        return DB_STATEMENT_FAILED;
    }
    // The first round saved last counts; with none saved since the start,
    // the one stored last (a restart between the two rounds).
    int firstRoundWinner = nFirstRoundWinner;
    if (gameResult.round == 2 && firstRoundWinner == 0)
        firstRoundWinner = storedFirstRoundWinner();
    const RoundPoints points = scoreRound(gameResult, firstRoundWinner);
    // With red at 1500 and blue at 900 base hit points the margins are +600 and -600, so the two
    // cancel out.
    const int redMargin = gameResult.redBaseHp - gameResult.blueBaseHp;
    const int blueMargin = gameResult.blueBaseHp - gameResult.redBaseHp;
    const bool stored = insertScores(gameResult)
        && addToTeam(gameResult.redTeamId, points.red, redMargin) == DB_OK
        && addToTeam(gameResult.blueTeamId, points.blue, blueMargin) == DB_OK;
    if (!stored || !db.commit()) {
        if (stored)
            printError(db.lastError());
        db.rollback();
        return DB_STATEMENT_FAILED;
    }
    // Remembered only after the commit: a save that failed leaves the earlier winner in place for
    // the retry. After a second round this writes back the value used for scoring.
    nFirstRoundWinner = points.firstRoundWinner;
    return DB_OK;
}

int DataManager::storedFirstRoundWinner()
{
    QSqlQuery query(db);
    // The highest No is taken as the latest first round. The winner's side follows from comparing
    // the two stored team ids; a failed query and an empty table both give 0.
    if (!query.exec(QStringLiteral(
            "select R_TeamID, WinnerTeamID from Scores where Round = 1 order by No desc limit 1;"))
        || !query.next())
        return 0;
    return query.value(1).toInt() == query.value(0).toInt() ? TEAM_RED : TEAM_BLUE;
}

bool DataManager::insertScores(const GameResult& gameResult)
{
    QSqlQuery query(db);
    // Placeholders are filled strictly in order: nine match values, then one per robot, then the
    // comment. A changed robot count or Scores column needs the same change in this list, or the
    // insert fails.
    query.prepare(QStringLiteral(
        "insert into Scores values (NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"));
    query.addBindValue(gameResult.round);
    query.addBindValue(gameResult.redTeamId);
    query.addBindValue(gameResult.blueTeamId);
    query.addBindValue(gameResult.winnerTeamId);
    query.addBindValue(gameResult.result);
    query.addBindValue(gameResult.startTime);
    query.addBindValue(gameResult.timeUsed);
    query.addBindValue(gameResult.redBaseHp);
    query.addBindValue(gameResult.blueBaseHp);
    for (int hp : gameResult.robotHp)
        query.addBindValue(hp);
    query.addBindValue(gameResult.comment);
    if (!query.exec()) {
        printError(query.lastError());
        return false;
    }
    return true;
}

// Adds to the team's running totals, skipping the statement for a value of 0. saveGameResult calls
// it inside its transaction; called outside one, each update is committed by itself.
int DataManager::addToTeam(int teamId, int points, int marginHp)
{
    // ifnull starts an unset total at 0, since NULL plus a number stays NULL in SQL.
    if (points != 0
        && !runUpdate(QStringLiteral(
               "update UserInfo set Score = ifnull(Score, 0) + ? where TeamID = ?;"),
               teamId, points))
        return DB_STATEMENT_FAILED;
    if (marginHp != 0
        && !runUpdate(QStringLiteral("update UserInfo set Total_Margin_HP = "
                                     "ifnull(Total_Margin_HP, 0) + ? where TeamID = ?;"),
               teamId, marginHp))
        return DB_STATEMENT_FAILED;
    return DB_OK;
}

// Expects two placeholders, the value first and the team id second. An id that matches no team
// still returns true, because an update of zero rows is not an error.
bool DataManager::runUpdate(const QString& statement, int teamId, int value)
{
    QSqlQuery query(db);
    query.prepare(statement);
    query.addBindValue(value);
    query.addBindValue(teamId);
    if (!query.exec()) {
        printError(query.lastError());
        return false;
    }
    return true;
}

// Writes the connection's settings, the available drivers and tables and the layout of the
// diagnostic table to the Qt debug log. The password is left out.
void DataManager::dumpDatabaseInfo()
{
    qDebug() << "database's name is:" << db.databaseName();
    qDebug() << "database's hostname is:" << db.hostName();
    qDebug() << "database's port is" << db.port();
    qDebug() << "database's username is" << db.userName();
    qDebug() << "driver's name is:" << db.driverName();
    qDebug() << "connect option is:" << db.connectOptions();
    qDebug() << "connect name is:" << db.connectionName();
    qDebug() << "the useful driver as following:";
    for (const QString& driver : QSqlDatabase::drivers())
        qDebug() << driver;
    qDebug() << "the useful tables as following:";
    for (const QString& table : db.tables(QSql::Tables))
        qDebug() << table;
    qDebug() << "the fields in the record as following";
    const QSqlRecord record = db.record(kDiagnosticTable);
    for (int i = 0; i < record.count(); ++i)
        qDebug() << record.fieldName(i);
    qDebug() << db.primaryIndex(kDiagnosticTable).cursorName();
    qDebug() << "The numerical precision is:" << int(db.numericalPrecisionPolicy());
}
