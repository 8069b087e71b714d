// The match database on real SQLite files in a temporary folder: creation
// from the template, restarts, the schedule and team look-ups, result
// storage with round scoring, and all-or-nothing storage on failures.
#include "datamanager.h"
#include "dataprotection.h"
#include "userconfig.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Calls DataManager's public methods and checks them twice: by their return codes and look-ups,
// and by reading the tables over the same default connection. Each test starts in an empty folder
// with cleared settings and calls open() itself, which leaves room to write settings or block the
// folder first. game() pairs red team 1 with blue team 2, so the scoring tests need
// addStandardTeams() before saveGameResult(). Resetting dataManager and calling open() again in
// the same folder plays a restart of the console: the file stays, while what the object remembered
// is gone.
void execSql(const QString& sql)
{
    QSqlQuery query;
    // On failure QVERIFY2 marks the test as failed but returns from this helper only; the calling
    // test goes on.
    QVERIFY2(query.exec(sql), qPrintable(query.lastError().text() + " in " + sql));
}

QVariant scalar(const QString& sql)
{
    QSqlQuery query;
    if (!query.exec(sql) || !query.next())
        return QVariant();
    return query.value(0);
}

// Lists the names in table order. An unknown table gives an empty record and so an empty list,
// which fails the comparison.
QStringList columns(const QString& table)
{
    const QSqlRecord record = QSqlDatabase::database().record(table);
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    return names;
}

// Score and margin are pasted into the statement, so they must be SQL literals; that is how the
// default becomes a real NULL and not the text "NULL". Id and name are bound, so a name may
// contain quotes.
void addTeam(int id, const QString& name, const QString& score = QStringLiteral("NULL"),
             const QString& margin = QStringLiteral("NULL"))
{
    QSqlQuery query;
    query.prepare("insert into UserInfo values (?, ?, 'North', ?, 'Cap', 'm1', 'm2', 'm3', "
                  "'m4', 'm5', " + score + ", " + margin + ");");
    query.addBindValue(id);
    query.addBindValue(name);
    query.addBindValue(name + " School");
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
}

// The result text says red won whatever winnerTeamId is. The scoring cases with a blue winner
// still expect blue points, so scoring must go by the id and not by this text.
GameResult game(int round, int winnerTeamId, int redBaseHp = 1000, int blueBaseHp = 1000)
{
    GameResult result;
    result.round = round;
    result.redTeamId = 1;
    result.blueTeamId = 2;
    result.winnerTeamId = winnerTeamId;
    result.result = QStringLiteral("Red team win,Timeout");
    result.startTime = QStringLiteral("10:00:05");
    result.timeUsed = 300;
    result.redBaseHp = redBaseHp;
    result.blueBaseHp = blueBaseHp;
    // Ten different values, 0 to 900, so that two swapped robot columns are noticed.
    for (int i = 0; i < 10; ++i)
        result.robotHp[i] = 100 * i;
    return result;
}

struct TeamTotals {
    int score;
    int margin;
};

// NULL totals of a team that has not scored read as 0. A missing team or a failed query gives -1,
// a score no test expects.
TeamTotals totals(int teamId)
{
    QSqlQuery query;
    query.prepare("select ifnull(Score, 0), ifnull(Total_Margin_HP, 0) from UserInfo where TeamID = ?;");
    query.addBindValue(teamId);
    if (!query.exec() || !query.next())
        return {-1, -1};
    return {query.value(0).toInt(), query.value(1).toInt()};
}

} // namespace

// One step of a scoring scenario: a game to save or, when round is RESTART, a new start on the
// same file, for which the other fields are ignored.
struct SavedGame {
    int round;  // RESTART: the console starts again here
    // Must stay apart from the rounds 0 to 3 that the data rows really save.
    static constexpr int RESTART = -1;
    int winnerTeamId;
    int redBaseHp;
    int blueBaseHp;
};
// addColumn() and QFETCH carry the list in a QVariant, which needs its metatype. The macro
// specialises a Qt template and therefore stands outside any namespace.
Q_DECLARE_METATYPE(QList<SavedGame>)

class TestDataManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void instanceIsNullUntilBuilt();
    void firstStartCreatesFolderFileAndTables();
    void restartKeepsEveryRow();
    void credentialsComeFromSettings();
    void scheduleRowsInNumberOrder();
    void teamInfoMatchesNamesLiterally();
    void scheduleUpdatesBindTheirValues();
    void closedDatabaseReportsInsteadOfStoring();

    void scoresRowStoredExactly();
    void roundScoring_data();
    void roundScoring();
    void failedTeamUpdateStoresNothing();
    void failedInsertScoresNothing();

private:
    void open();
    void addStandardTeams();

    QTemporaryDir configDir;
    std::unique_ptr<QTemporaryDir> workDir;
    std::unique_ptr<DataManager> dataManager;
    QString originalDir;
};

void TestDataManager::initTestCase()
{
    QVERIFY(configDir.isValid());
    // Has to come before init(), which clears the settings: the clearing must hit those under
    // configDir.
    isolateUserConfig(configDir.path());
    originalDir = QDir::currentPath();
}

void TestDataManager::init()
{
    workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid());
    QVERIFY(QDir::setCurrent(workDir->path()));
    // configDir lasts for the whole run, so without both calls the user and password written by
    // credentialsComeFromSettings() would reach the tests after it.
    QSettings().clear();
    QSettings(QStringLiteral("Karvona"), QStringLiteral("BrakkoServer")).clear();
}

// The DataManager goes first, since its file lies in the folder removed last. Its end also sets
// the singleton pointer back to null, so the next test starts without an instance.
void TestDataManager::cleanup()
{
    dataManager.reset();
    QDir::setCurrent(originalDir);
    workDir.reset();
}

// A result of 0 does not mean that the database is open: closedDatabaseReportsInsteadOfStoring()
// passes here with a closed one. Reset dataManager before a second call, because the assignment
// builds the new object before it destroys the old one and two instances would overlap.
void TestDataManager::open()
{
    dataManager = std::make_unique<DataManager>();
    QCOMPARE(dataManager->openDatabase(QStringLiteral("db")), 0);
}

void TestDataManager::addStandardTeams()
{
    addTeam(1, QStringLiteral("Red Lions"));
    addTeam(2, QStringLiteral("Blue Sharks"));
}

void TestDataManager::instanceIsNullUntilBuilt()
{
    // Asking for the instance does not create one; the pointer is set while a DataManager lives
    // and is null before and after.
    QVERIFY(SingletonEx<DataManager>::instance() == nullptr);
    open();
    QCOMPARE(SingletonEx<DataManager>::instance(), dataManager.get());
    dataManager.reset();
    QVERIFY(SingletonEx<DataManager>::instance() == nullptr);
}

void TestDataManager::firstStartCreatesFolderFileAndTables()
{
    QVERIFY(!QDir(QStringLiteral("databases")).exists());
    open();
    QVERIFY(QFile::exists(QStringLiteral("databases/db.sqlite3")));
    QVERIFY(QSqlDatabase::database().isOpen());

    // The column order matters as much as the names: the tests insert rows by position, without a
    // column list.
    QCOMPARE(columns("UserInfo"),
             QStringList({"TeamID", "TeamName", "Region", "School", "Captain", "Member1", "Member2",
                          "Member3", "Member4", "Member5", "Score", "Total_Margin_HP"}));
    // The five red and then the five blue robot columns follow the order of robotHp[0] to
    // robotHp[9].
    QCOMPARE(columns("Scores"),
             QStringList({"No", "Round", "R_TeamID", "B_TeamID", "WinnerTeamID", "Win_Basis",
                          "StartTime", "TimeInterval", "Base_Red_HP", "Base_Blue_HP", "R_1_HP",
                          "R_2_HP", "R_3_HP", "R_4_HP", "R_5_HP", "B_1_HP", "B_2_HP", "B_3_HP",
                          "B_4_HP", "B_5_HP", "Remarks"}));
    QCOMPARE(columns("Schedule"),
             QStringList({"No", "R_TeamID", "B_TeamID", "StartTime", "CurrentState",
                          "CurrentRound", "TotalRound", "Remarks"}));
    QVERIFY(dataManager->loadSchedule().isEmpty());
}

void TestDataManager::restartKeepsEveryRow()
{
    open();
    addStandardTeams();
    execSql("insert into Schedule values (1, 1, 2, '09:00', 4, 2, 2, 'final');");
    QCOMPARE(dataManager->saveGameResult(game(1, 1, 1500, 300)), 0);
    dataManager.reset();

    open();
    QCOMPARE(scalar("select count(*) from UserInfo;").toInt(), 2);
    QCOMPARE(scalar("select count(*) from Scores;").toInt(), 1);
    QCOMPARE(scalar("select Remarks from Schedule where No = 1;").toString(), QString("final"));
    // 1500 - 300 = 1200 from the game saved before the restart.
    QCOMPARE(totals(1).margin, 1200);
    const QVector<ScheduleEntry>& schedule = dataManager->loadSchedule();
    QCOMPARE(schedule.size(), 1);
    QCOMPARE(schedule[0].round, QString("2/2"));
}

void TestDataManager::credentialsComeFromSettings()
{
    open();
    QCOMPARE(QSqlDatabase::database().userName(), QString("norvalis"));
    QVERIFY(QSqlDatabase::database().password().isEmpty());
    // The user name and password are taken up when the database is opened, so new settings need a
    // new DataManager.
    dataManager.reset();

    QSettings settings(QStringLiteral("Karvona"), QStringLiteral("BrakkoServer"));
    settings.setValue("DatabaseUser", "keeper");
    // The setting holds the protected form while the connection must end up with the plain text,
    // so opening the database has to reverse protect().
    settings.setValue("DatabasePassword", DataProtection::protect("db-pass"));
    settings.sync();
    open();
    QCOMPARE(QSqlDatabase::database().userName(), QString("keeper"));
    QCOMPARE(QSqlDatabase::database().password(), QString("db-pass"));
}

void TestDataManager::scheduleRowsInNumberOrder()
{
    open();
    addTeam(1, "Red Lions", "4", "-150");
    addTeam(2, "Blue Sharks", "1", "150");
    // Inserted as 3, 1, 2, so the order checked below can only come from the number and not from
    // the order of insertion.
    execSql("insert into Schedule values (3, 2, 1, '11:00', 0, 1, 2, '');");
    execSql("insert into Schedule values (1, 1, 2, '09:00', 4, 2, 2, '');");
    execSql("insert into Schedule values (2, 1, 99, '10:00', 2, NULL, NULL, '');");

    const QVector<ScheduleEntry>& schedule = dataManager->loadSchedule();
    QCOMPARE(schedule.size(), 3);
    QCOMPARE(schedule[0].startTime, QString("09:00"));
    QCOMPARE(schedule[0].redName, QString("Red Lions"));
    QCOMPARE(schedule[0].redScore, 4);
    QCOMPARE(schedule[0].redMarginHp, -150);
    QCOMPARE(schedule[0].blueName, QString("Blue Sharks"));
    QCOMPARE(schedule[0].blueScore, 1);
    QCOMPARE(schedule[0].blueMarginHp, 150);
    QCOMPARE(schedule[0].state, 4);
    // NULL rounds read 0/0; an unknown team leaves its side empty.
    QCOMPARE(schedule[1].round, QString("0/0"));
    QCOMPARE(schedule[1].blueName, QString());
    QCOMPARE(schedule[1].blueScore, 0);
    QCOMPARE(schedule[2].startTime, QString("11:00"));
    QCOMPARE(schedule[2].redName, QString("Blue Sharks"));

    // The reference follows every reload.
    execSql("delete from Schedule where No = 3;");
    dataManager->loadSchedule();
    QCOMPARE(schedule.size(), 2);
}

void TestDataManager::teamInfoMatchesNamesLiterally()
{
    open();
    addTeam(7, "O'Brien's \"Bots\"");
    // Pasted unescaped into a statement, this name would turn the condition into one that is true
    // for every row.
    addTeam(8, "x' OR '1'='1");
    const TeamInfo& quoted = dataManager->teamInfo("O'Brien's \"Bots\"");
    QCOMPARE(quoted.TeamID, 7);
    QCOMPARE(quoted.School, QString("O'Brien's \"Bots\" School"));
    QCOMPARE(quoted.Region, QString("North"));
    QCOMPARE(quoted.Captain, QString("Cap"));
    QCOMPARE(quoted.Member[4], QString("m5"));

    // With pasted text the trailing -- would also comment out the closing quote and the look-up
    // would find some team. TeamID 0, the mark of an unknown team, shows that the name is compared
    // as plain text.
    TeamInfo& unknown = dataManager->teamInfo("x' OR '1'='1'--");
    QCOMPARE(unknown.TeamID, 0);
    // Asking again for the same unknown name gives the same object, not a new one.
    QCOMPARE(&dataManager->teamInfo("x' OR '1'='1'--"), &unknown);
    QVERIFY(unknown.TeamName.isEmpty());

    // A found entry keeps its values when the team is gone later.
    execSql("delete from UserInfo where TeamID = 7;");
    QCOMPARE(dataManager->teamInfo("O'Brien's \"Bots\"").TeamID, 7);
}

void TestDataManager::scheduleUpdatesBindTheirValues()
{
    open();
    addStandardTeams();
    execSql("insert into Schedule values (1, 1, 2, '09:00', 0, 1, 2, '');");
    execSql("insert into Schedule values (2, 2, 1, '10:00', 0, 1, 2, '');");

    QCOMPARE(dataManager->setScheduleState(2, 3), 0);
    QCOMPARE(dataManager->setScheduleRound(2, 2), 0);
    // 0 says that the statement ran, not that a game was changed.
    QCOMPARE(dataManager->setScheduleState(9, 4), 0); // no such game: nothing changes
    // The announcement board makes this call when a round is set with no game selected.
    QCOMPARE(dataManager->setScheduleRound(0, 2), 0);
    const QVector<ScheduleEntry>& schedule = dataManager->loadSchedule();
    QCOMPARE(schedule[0].state, 0);
    QCOMPARE(schedule[0].round, QString("1/2"));
    QCOMPARE(schedule[1].state, 3);
    QCOMPARE(schedule[1].round, QString("2/2"));
}

void TestDataManager::closedDatabaseReportsInsteadOfStoring()
{
    // A file where the folder should be: the database cannot be opened.
    QFile blocker(QStringLiteral("databases"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    open();
    QVERIFY(!QSqlDatabase::database().isOpen());
    QVERIFY(dataManager->loadSchedule().isEmpty());
    QCOMPARE(dataManager->teamInfo("Red Lions").TeamID, 0);
    QCOMPARE(dataManager->setScheduleState(1, 2), 2);
    QCOMPARE(dataManager->setScheduleRound(1, 2), 2);
    // saveGameResult() answers 1 when there is no open database and 2 when a statement is refused,
    // as the trigger tests show. The two schedule setters answer 2 for a closed database.
    QCOMPARE(dataManager->saveGameResult(game(1, 1)), 1);
}

void TestDataManager::scoresRowStoredExactly()
{
    open();
    addStandardTeams();
    GameResult result = game(2, 2, 0, 1750);
    result.result = QStringLiteral("Blue team win,Base Destoryed");
    // The largest 16-bit value must come back as 65535 and not as -1. Index 3 is the fourth red
    // robot.
    result.robotHp[3] = 0xFFFF;
    // Quotes and a second statement would break pasted SQL, %1 and %2 would be replaced if the
    // text passed through QString::arg(), and the last word tests characters outside ASCII.
    result.comment = QStringLiteral("it's \"fine\"; drop table Scores; -- %1 %2 裁判");
    QCOMPARE(dataManager->saveGameResult(result), 0);
    QCOMPARE(dataManager->saveGameResult(game(3, 1)), 0);

    QSqlQuery query;
    QVERIFY(query.exec("select * from Scores order by No;"));
    QVERIFY(query.next());
    // In table order. The leading 1 is the row number, which the database assigns; the next result
    // gets 2.
    const QVariantList expected = {1, 2, 1, 2, 2, "Blue team win,Base Destoryed", "10:00:05", 300,
                                   0, 1750, 0, 100, 200, 65535, 400, 500, 600, 700, 800, 900,
                                   result.comment};
    // Compared as strings, so it does not matter whether SQLite returns a number or a text.
    for (int column = 0; column < expected.size(); ++column)
        QCOMPARE(query.value(column).toString(), expected[column].toString());
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 2);
    QCOMPARE(query.value(1).toInt(), 3);
}

// Points are given when round 2 is saved: 3 to a team that won both rounds, otherwise 1 to each.
// Margins grow with every saved game by the team's own base HP minus the opponent's.
void TestDataManager::roundScoring_data()
{
    QTest::addColumn<QList<SavedGame>>("games");
    QTest::addColumn<int>("redScore");
    QTest::addColumn<int>("blueScore");
    QTest::addColumn<int>("redMargin");
    QTest::addColumn<int>("blueMargin");

    // winner 1 is the red team's id, 2 the blue team's.
    QTest::newRow("red wins both: 3/0") << QList<SavedGame>{{1, 1, 1000, 1000}, {2, 1, 1000, 1000}}
                                        << 3 << 0 << 0 << 0;
    QTest::newRow("blue wins both: 0/3") << QList<SavedGame>{{1, 2, 1000, 1000}, {2, 2, 1000, 1000}}
                                         << 0 << 3 << 0 << 0;
    QTest::newRow("one each: 1/1") << QList<SavedGame>{{1, 1, 1000, 1000}, {2, 2, 1000, 1000}}
                                   << 1 << 1 << 0 << 0;
    // No first round is known, in memory or in the file, so it cannot count as won twice.
    QTest::newRow("second round alone: 1/1") << QList<SavedGame>{{2, 1, 1000, 1000}}
                                             << 1 << 1 << 0 << 0;
    QTest::newRow("first round replayed: later counts")
        << QList<SavedGame>{{1, 2, 1000, 1000}, {1, 1, 1000, 1000}, {2, 1, 1000, 1000}}
        << 3 << 0 << 0 << 0;
    // 77 is not the red team's id, so round 1 goes to blue; with blue's win in round 2 that makes
    // 3 points.
    QTest::newRow("unknown winner id is a blue win")
        << QList<SavedGame>{{1, 77, 1000, 1000}, {2, 2, 1000, 1000}} << 0 << 3 << 0 << 0;
    // Red's margin is (1200 - 1000) + (1000 - 900) = 300, and blue's is the negative of it.
    QTest::newRow("round 0 and 3: margins only")
        << QList<SavedGame>{{0, 1, 1200, 1000}, {3, 1, 1000, 900}} << 0 << 0 << 300 << -300;
    // Blue's win in round 0 must not replace red's win in round 1, or the result would be 1/1.
    QTest::newRow("round 0 keeps first winner")
        << QList<SavedGame>{{1, 1, 1000, 1000}, {0, 2, 1000, 1000}, {2, 1, 1000, 1000}}
        << 3 << 0 << 0 << 0;
    QTest::newRow("first round margin 1500/300") << QList<SavedGame>{{1, 1, 1500, 300}}
                                                 << 0 << 0 << 1200 << -1200;
    // Red's margin is (200 - 2000) + (900 - 100) = -1800 + 800 = -1000.
    QTest::newRow("margins add up over games")
        << QList<SavedGame>{{1, 2, 200, 2000}, {2, 1, 900, 100}} << 1 << 1 << -1000 << 1000;
    // With no first round saved since it started, the console reads the
    // stored one: the Round 1 row with the highest No.
    const SavedGame restart = {SavedGame::RESTART, 0, 0, 0};
    QTest::newRow("restart between the rounds: 3/0")
        << QList<SavedGame>{{1, 1, 1000, 1000}, restart, {2, 1, 1000, 1000}} << 3 << 0 << 0 << 0;
    QTest::newRow("restart, other winner: 1/1")
        << QList<SavedGame>{{1, 2, 1000, 1000}, restart, {2, 1, 1000, 1000}} << 1 << 1 << 0 << 0;
    // Row 2 is the last one with round 1 and names blue. Row 3 has a higher number but round 0, so
    // it is passed over, and blue's win in round 2 completes the 3 points.
    QTest::newRow("restart: the first round stored last counts")
        << QList<SavedGame>{{1, 1, 1000, 1000}, {1, 2, 1000, 1000}, {0, 1, 1000, 1000}, restart,
                            {2, 2, 1000, 1000}}
        << 0 << 3 << 0 << 0;
    // The stored blue win would give 1/1; red's win saved after the restart takes its place.
    QTest::newRow("restart: a first round saved since counts")
        << QList<SavedGame>{{1, 2, 1000, 1000}, restart, {1, 1, 1000, 1000}, {2, 1, 1000, 1000}}
        << 3 << 0 << 0 << 0;
}

void TestDataManager::roundScoring()
{
    QFETCH(QList<SavedGame>, games);
    QFETCH(int, redScore);
    QFETCH(int, blueScore);
    QFETCH(int, redMargin);
    QFETCH(int, blueMargin);

    open();
    addStandardTeams();
    int stored = 0;
    for (const SavedGame& saved : games) {
        if (saved.round == SavedGame::RESTART) {
            // Drops the remembered first round together with the object, so the next save has only
            // the file to go by.
            dataManager.reset();
            open();
            continue;
        }
        QCOMPARE(dataManager->saveGameResult(
                     game(saved.round, saved.winnerTeamId, saved.redBaseHp, saved.blueBaseHp)),
                 0);
        // Restarts are skipped above, so this counts the saved games, and each must have added
        // exactly one Scores row.
        ++stored;
    }
    QCOMPARE(totals(1).score, redScore);
    QCOMPARE(totals(2).score, blueScore);
    QCOMPARE(totals(1).margin, redMargin);
    QCOMPARE(totals(2).margin, blueMargin);
    QCOMPARE(scalar("select count(*) from Scores;").toInt(), stored);
}

void TestDataManager::failedTeamUpdateStoresNothing()
{
    open();
    addStandardTeams();
    QCOMPARE(dataManager->saveGameResult(game(1, 2, 1000, 1000)), 0); // blue won round 1
    // The trigger refuses changes to blue's row only, so the save fails part way, after other
    // writes may already have succeeded.
    execSql("create trigger refuse_blue before update on UserInfo when old.TeamID = 2 "
            "begin select raise(abort, 'refused'); end;");

    // Red wins round 1 again, but the blue team's margin cannot be written.
    QCOMPARE(dataManager->saveGameResult(game(1, 1, 1500, 300)), 2);
    QCOMPARE(scalar("select count(*) from Scores;").toInt(), 1);
    // Red would have gained 1200; 0 shows that its part was undone or never written.
    QCOMPARE(totals(1).margin, 0);

    // The refused game did not become the first round: blue's win still counts.
    execSql("drop trigger refuse_blue;");
    QCOMPARE(dataManager->saveGameResult(game(2, 2, 1000, 1000)), 0);
    // Had red's refused win been remembered, the rounds would be split and both teams would have 1
    // point.
    QCOMPARE(totals(2).score, 3);
    QCOMPARE(totals(1).score, 0);
}

void TestDataManager::failedInsertScoresNothing()
{
    open();
    addStandardTeams();
    execSql("create trigger refuse_scores before insert on Scores "
            "begin select raise(abort, 'disk full'); end;");
    // Stored normally, this game would give 1 point to each team and red a margin of 1200.
    QCOMPARE(dataManager->saveGameResult(game(2, 1, 1500, 300)), 2);
    QCOMPARE(totals(1).score, 0);
    QCOMPARE(totals(1).margin, 0);
    QCOMPARE(totals(2).score, 0);
}

// Only the database is used here, so a QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(TestDataManager)
#include "tst_datamanager.moc"
