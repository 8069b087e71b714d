// The announcement board on a real schedule in a temporary SQLite file,
// shown on the offscreen platform: table rows, game selection, the round
// and state written back, page switching and full screen.
#include "announcementdlg.h"
#include "datamanager.h"
#include "userconfig.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Drives one AnnouncementDlg per test against a fresh database and compares the widgets, found by
// object name, with what the tables hold. init() builds the folder, the DataManager, two teams,
// three games and then the board; the tests call the board's methods and read back cells, labels
// or Schedule rows. execSql() and scalar() go through the default database connection, so they are
// of use only after openDatabase(). The current directory is shared by the whole process: init()
// moves it into the temporary folder and cleanup() moves it back.
void execSql(const QString& sql)
{
    QSqlQuery query;
    QVERIFY2(query.exec(sql), qPrintable(sql));
}

// A failed statement and an empty result both give an invalid QVariant, whose toInt() is 0. A
// comparison with 0 therefore does not prove that the row exists.
QVariant scalar(const QString& sql)
{
    QSqlQuery query;
    if (!query.exec(sql) || !query.next())
        return QVariant();
    return query.value(0);
}

} // namespace

class TestAnnouncementDlg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stateTextsAndIcons_data();
    void stateTextsAndIcons();
    void startsEmptyWithFormTexts();
    void tableRowsShowTheSchedule();
    void selectingAGameFillsTheTeamPage();
    void rowsOutsideTheTableChangeNothing();
    void roundIsStoredForTheSelectedGame();
    void gameStatusIsStoredForTheSelectedGame();
    void scheduleNumbersWithGapsAreTheRowsOwn();
    void unknownTeamShowsEmptyPanel();
    void pagesAndFullScreenToggle();
    void closedDatabaseGivesEmptyTable();

private:
    // The name must be the widget's object name in the form. findChild() gives null for an unknown
    // one, and the tests dereference the result without a check.
    QLabel* label(const char* name) const { return board->findChild<QLabel*>(name); }
    QTableWidget* table() const { return board->findChild<QTableWidget*>("tableWidget"); }

    QTemporaryDir configDir;
    std::unique_ptr<QTemporaryDir> workDir;
    std::unique_ptr<DataManager> dataManager;
    // Declared after dataManager, so even without cleanup() the board is destroyed before the
    // DataManager.
    std::unique_ptr<AnnouncementDlg> board;
    QString originalDir;
};

void TestAnnouncementDlg::initTestCase()
{
    QVERIFY(configDir.isValid());
    isolateUserConfig(configDir.path());
    originalDir = QDir::currentPath();
    // QSignalSpy keeps signal arguments as QVariants, so TeamInfo must be known to the metatype
    // system before a spy records roundChanged.
    qRegisterMetaType<TeamInfo>();
}

void TestAnnouncementDlg::init()
{
    workDir = std::make_unique<QTemporaryDir>();
    // openDatabase() places its file relative to the current directory, so the move has to come
    // before it.
    QVERIFY(QDir::setCurrent(workDir->path()));
    dataManager = std::make_unique<DataManager>();
    dataManager->openDatabase(QStringLiteral("db"));
    // The last two values are Score and Total_Margin_HP. They differ between the teams, so swapped
    // sides show up in the table test.
    execSql("insert into UserInfo values (1, 'Red Lions', 'North', 'Lion School', 'Cap', "
            "'Ann', 'Ben', 'Cid', 'Dan', 'Eve', 4, 250);");
    execSql("insert into UserInfo values (2, 'Blue Sharks', 'South', 'Shark School', 'Cap', "
            "'Fay', 'Gus', 'Hal', 'Ivy', 'Jon', 1, -250);");
    // The values are number, red team, blue team, start time, state, current round, total rounds
    // and remarks.
    execSql("insert into Schedule values (1, 1, 2, '09:00', 4, 2, 2, '');");
    execSql("insert into Schedule values (2, 2, 1, '10:00', 2, 1, 2, '');");
    // No team has the id 99 and 7 is no known state, so this game covers the empty blue panel and
    // the empty state text.
    execSql("insert into Schedule values (3, 1, 99, '11:00', 7, 0, 2, '');");
    board = std::make_unique<AnnouncementDlg>();
    board->show();
}

// Takes things down in reverse order: the board before the data it shows, then the DataManager
// before the folder with its file. The directory is left before it is deleted, because some
// platforms refuse to remove the current one.
void TestAnnouncementDlg::cleanup()
{
    board.reset();
    dataManager.reset();
    QDir::setCurrent(originalDir);
    workDir.reset();
}

void TestAnnouncementDlg::stateTextsAndIcons_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("queuing") << 0 << "Queuing";
    QTest::newRow("preparing") << 1 << "Preparing";
    QTest::newRow("fighting") << 2 << "Fighting";
    QTest::newRow("validating") << 3 << "Validating";
    QTest::newRow("finished") << 4 << "Finished";
    QTest::newRow("unknown") << 7 << "";
    QTest::newRow("negative") << -1 << "";
}

void TestAnnouncementDlg::stateTextsAndIcons()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QCOMPARE(AnnouncementDlg::stateText(state), text);
    // Text and icon must agree: a state outside 0 to 4 has neither.
    QCOMPARE(AnnouncementDlg::stateIcon(state).isNull(), text.isEmpty());
    // A QIcon made from a missing image file is still not null, so only a rendered pixmap shows
    // that the picture was found.
    if (!text.isEmpty())
        QVERIFY(!AnnouncementDlg::stateIcon(state).pixmap(32, 32).isNull());
}

void TestAnnouncementDlg::startsEmptyWithFormTexts()
{
    // The database already holds three games, but the board shows none of them until something
    // makes it load the schedule.
    QCOMPARE(table()->rowCount(), 0);
    QCOMPARE(table()->columnCount(), 10);
    QCOMPARE(table()->horizontalHeaderItem(9)->text(), QString("Current State"));
    QCOMPARE(label("label_no")->text(), QString("--"));
    QCOMPARE(label("label_countdown")->text(), QString("--:--"));
    QCOMPARE(label("label_team_a")->text(), QString("---"));
    QCOMPARE(board->findChild<QTabWidget*>("tabWidget")->currentIndex(), 0);
    QCOMPARE(board->size(), QSize(1920, 1080));
}

void TestAnnouncementDlg::tableRowsShowTheSchedule()
{
    board->reloadSchedule();
    QTableWidget* rows = table();
    QCOMPARE(rows->rowCount(), 3);
    // Columns 1 to 3 are the red team's name, score and margin, 4 to 6 the blue team's. Column 7
    // joins current and total round, here 2 and 2.
    const QStringList first = {"1", "Red Lions", "4", "250", "Blue Sharks", "1", "-250",
                               "2/2", "09:00", "Finished"};
    for (int column = 0; column < 10; ++column)
        QCOMPARE(rows->item(0, column)->text(), first[column]);
    QCOMPARE(rows->item(1, 0)->text(), QString("2"));
    QCOMPARE(rows->item(2, 0)->text(), QString("3"));
    QCOMPARE(rows->item(2, 9)->text(), QString()); // state 7
    QVERIFY(rows->item(2, 9)->icon().isNull());
    QVERIFY(!rows->item(0, 9)->icon().isNull());

    for (int row = 0; row < 3; ++row) {
        // Rows alternate by index: 0 and 2 are pale blue, 1 is light grey.
        const QColor expected = row % 2 ? QColor(Qt::lightGray) : QColor(222, 222, 255);
        for (int column = 0; column < 10; ++column) {
            QCOMPARE(rows->item(row, column)->background().color(), expected);
            QCOMPARE(rows->item(row, column)->font().family(), QString("Arial"));
            QVERIFY(rows->item(row, column)->font().bold());
        }
        QCOMPARE(rows->rowHeight(row), 40);
    }
    QCOMPARE(rows->item(0, 1)->foreground().color(), QColor(Qt::red));
    QCOMPARE(rows->item(0, 6)->foreground().color(), QColor(Qt::blue));

    // A reload rebuilds the table instead of adding to it.
    board->reloadSchedule();
    QCOMPARE(rows->rowCount(), 3);
}

void TestAnnouncementDlg::selectingAGameFillsTheTeamPage()
{
    board->reloadSchedule();
    // The spy must be connected before selectGame(), which emits the signal before it returns.
    QSignalSpy spy(board.get(), &AnnouncementDlg::roundChanged);
    QCOMPARE(board->selectGame(1), 1);
    QCOMPARE(table()->currentRow(), 1);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy[0][0].toInt(), 1);
    QCOMPARE(spy[0][1].value<TeamInfo>().TeamID, 2); // game 2: Blue Sharks play red
    QCOMPARE(spy[0][2].value<TeamInfo>().TeamName, QString("Red Lions"));

    QCOMPARE(label("label_team_a")->text(), QString("Blue Sharks"));
    QCOMPARE(label("label_school_red")->text(), QString("Shark School"));
    QCOMPARE(label("label_name_1")->text(), QString("Fay"));
    QCOMPARE(label("label_name_5")->text(), QString("Jon"));
    QCOMPARE(label("label_team_b")->text(), QString("Red Lions"));
    // Labels 1 to 5 hold the red members and 6 to 10 the blue ones, so number 10 is the fifth
    // member of Red Lions.
    QCOMPARE(label("label_name_10")->text(), QString("Eve"));
    QCOMPARE(label("label_state")->text(), QString("Fighting"));
    // Game 2 is stored with round 1 of 2, yet the label starts with 0: it shows the round given to
    // setCurrentRound(), and none has been given yet.
    QCOMPARE(label("label_no")->text(), QString("0/2"));

    board->setCountdown("04:59");
    QCOMPARE(label("label_countdown")->text(), QString("04:59"));
}

void TestAnnouncementDlg::rowsOutsideTheTableChangeNothing()
{
    QCOMPARE(board->selectGame(0), 0); // empty table
    board->reloadSchedule();
    QCOMPARE(board->selectGame(2), 2);
    // Connected after the valid selection, so the count of 0 below covers just the three refused
    // moves.
    QSignalSpy spy(board.get(), &AnnouncementDlg::roundChanged);
    QCOMPARE(board->selectGame(3), 0);
    QCOMPARE(board->selectGame(-1), 0);
    board->selectNextGame(); // past the last row
    QCOMPARE(spy.size(), 0);
    QCOMPARE(table()->currentRow(), 2);

    board->selectGame(0);
    board->selectPreviousGame(); // above the first row
    QCOMPARE(table()->currentRow(), 0);
    board->selectNextGame();
    QCOMPARE(table()->currentRow(), 1);
}

void TestAnnouncementDlg::roundIsStoredForTheSelectedGame()
{
    // With nothing selected the round goes to schedule number 0: no game.
    board->setCurrentRound(1);
    // The one match is game 2, which init() stored with round 1. A write to another game would
    // raise the count.
    QCOMPARE(scalar("select count(*) from Schedule where CurrentRound = 1;").toInt(), 1);
    // The table was never loaded in this test, so these rows show that setCurrentRound() reloads
    // the schedule itself.
    QCOMPARE(table()->rowCount(), 3);

    board->selectGame(1);
    board->setCurrentRound(2);
    QCOMPARE(scalar("select CurrentRound from Schedule where No = 2;").toInt(), 2);
    // Game 1 had round 2 from the start and game 3 had 0; both must be as init() left them.
    QCOMPARE(scalar("select CurrentRound from Schedule where No = 1;").toInt(), 2);
    QCOMPARE(scalar("select CurrentRound from Schedule where No = 3;").toInt(), 0);
    QCOMPARE(table()->item(1, 7)->text(), QString("2/2"));
    QCOMPARE(table()->currentRow(), 1);
    QCOMPARE(label("label_no")->text(), QString("2/2"));

    // The round shown stays until the console sets another one.
    board->selectGame(2);
    // Game 3 is stored with round 0, so a label taken from the row would read 0/2.
    QCOMPARE(label("label_no")->text(), QString("2/2"));
}

void TestAnnouncementDlg::gameStatusIsStoredForTheSelectedGame()
{
    board->reloadSchedule();
    board->selectGame(2);
    board->onGameStatusChanged(SCHEDULE_VALIDATING);
    QCOMPARE(scalar("select CurrentState from Schedule where No = 3;").toInt(), 3);
    QCOMPARE(table()->item(2, 9)->text(), QString("Validating"));
    QCOMPARE(label("label_state")->text(), QString("Validating"));
    QCOMPARE(table()->currentRow(), 2);
}

// Round and state go to the selected row's own schedule number, not to
// row + 1, when the numbers have gaps.
void TestAnnouncementDlg::scheduleNumbersWithGapsAreTheRowsOwn()
{
    // Rows 0 and 1 now carry the numbers 4 and 9. A write to row + 1 would look for game 2, find
    // none and leave game 9 at 0.
    execSql("delete from Schedule;");
    execSql("insert into Schedule values (4, 1, 2, '09:00', 0, 0, 2, '');");
    execSql("insert into Schedule values (9, 2, 1, '10:00', 0, 0, 2, '');");
    board->reloadSchedule();
    board->selectGame(1);
    board->setCurrentRound(2);
    board->onGameStatusChanged(SCHEDULE_FIGHTING);

    QCOMPARE(scalar("select CurrentRound from Schedule where No = 9;").toInt(), 2);
    QCOMPARE(scalar("select CurrentState from Schedule where No = 9;").toInt(), int(SCHEDULE_FIGHTING));
    QCOMPARE(scalar("select CurrentRound from Schedule where No = 4;").toInt(), 0);
    QCOMPARE(scalar("select CurrentState from Schedule where No = 4;").toInt(), 0);
    QCOMPARE(table()->currentRow(), 1);
    QCOMPARE(table()->item(1, 7)->text(), QString("2/2"));
}

void TestAnnouncementDlg::unknownTeamShowsEmptyPanel()
{
    board->reloadSchedule();
    board->selectGame(2); // blue team id 99 has no row
    QCOMPARE(label("label_team_a")->text(), QString("Red Lions"));
    QCOMPARE(label("label_team_b")->text(), QString());
    QCOMPARE(label("label_name_6")->text(), QString());

    // Panels take exactly seven texts and side 1 or 2.
    board->showTeamInfo(1, {"only", "two"});
    board->showTeamInfo(3, {"a", "b", "c", "d", "e", "f", "g"});
    QCOMPARE(label("label_team_a")->text(), QString("Red Lions"));
}

void TestAnnouncementDlg::pagesAndFullScreenToggle()
{
    auto* tabs = board->findChild<QTabWidget*>("tabWidget");
    board->switchPage();
    // Two calls lead back to the first page, so switchPage() toggles between pages 0 and 1.
    QCOMPARE(tabs->currentIndex(), 1);
    board->switchPage();
    QCOMPARE(tabs->currentIndex(), 0);

    // The event goes straight to the board and not to a child widget lying at its centre.
    QTest::mouseDClick(board.get(), Qt::LeftButton);
    QVERIFY(board->isFullScreen());
    QTest::mouseDClick(board.get(), Qt::LeftButton);
    QVERIFY(!board->isFullScreen());
}

void TestAnnouncementDlg::closedDatabaseGivesEmptyTable()
{
    board->reloadSchedule();
    QCOMPARE(table()->rowCount(), 3);
    // QSqlDatabase objects of one connection share it, so this closes the connection the
    // DataManager opened and not a copy.
    QSqlDatabase::database().close();
    board->reloadSchedule();
    QCOMPARE(table()->rowCount(), 0);
    board->setCurrentRound(2); // nothing to write to, nothing breaks
    QCOMPARE(table()->rowCount(), 0);
}

// Creates the QApplication that widgets need. The class with Q_OBJECT is defined in a .cpp, so
// moc's output has to be included after it.
QTEST_MAIN(TestAnnouncementDlg)
#include "tst_announcementdlg.moc"
