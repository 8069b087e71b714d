// The console's records at start-up: a match database or a log folder that
// cannot be used is told before a match is played, with its path and the
// cause; a result confirmed meanwhile is kept and stored once the database
// can be used.
#include "consolefixture.h"
#include "questionanswerer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QtTest>

class TestConsoleRecords : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void unusableDatabase_toldThenTheResultIsStoredOnceUsable_data();
    void unusableDatabase_toldThenTheResultIsStoredOnceUsable();
    void databaseMendedBeforeTheMatch_storedAtOnce();
    void logFolderNotWritable_toldAtStartup();
};

void TestConsoleRecords::cleanup()
{
    // Each test opens the database of its own console.
    delete DataManager::instance();
}

void TestConsoleRecords::unusableDatabase_toldThenTheResultIsStoredOnceUsable_data()
{
    QTest::addColumn<bool>("folder");  // a folder where the file should be, else a file that is not SQLite
    QTest::addColumn<QString>("cause");
    QTest::newRow("not SQLite") << false << "file is not a database";
    QTest::newRow("not a file") << true << "unable to open database file";
}

void TestConsoleRecords::unusableDatabase_toldThenTheResultIsStoredOnceUsable()
{
    QFETCH(bool, folder);
    QFETCH(QString, cause);
    QString path;
    QuestionAnswerer answers;
    ConsoleFixture fixture([&] {
        path = QDir::current().absoluteFilePath("databases/db.sqlite3");
        if (folder) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        }
        (new DataManager)->openDatabase("db");
    });

    const QString told = QString("The match database %1 cannot be used (%2").arg(path, cause);
    answers.enqueue({"OK"});
    QTRY_COMPARE(answers.pending(), 0);
    QVERIFY2(answers.questions().value(0).startsWith("Warning|" + told), qPrintable(answers.questions().value(0)));
    QCOMPARE(fixture.logLines().filter(told).size(), 1);

    // A match confirmed now: kept, told, waiting.
    fixture.click("BTN_START");
    fixture.runFor(20000);
    answers.enqueue({"Yes", "确认存储", "OK"});
    fixture.click("BTN_BLUE_WIN");
    QTRY_COMPARE(answers.pending(), 0);
    QVERIFY(answers.questions().last().startsWith("Warning|Result not stored yet: Blue team win,"));
    QVERIFY(answers.questions().last().contains(path));
    QCOMPARE(fixture.text("label_results_waiting"), QString("1 result waiting"));

    // The file mended: the kept result is stored by itself.
    if (folder)
        QVERIFY(QDir(path).removeRecursively());
    else
        QVERIFY(QFile::remove(path));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.logLines().filter("Result stored: Blue team win,").size(), 1, 20000);
    QCOMPARE(fixture.text("label_results_waiting"), QString());
    QSqlQuery query("select count(*) from Scores where Win_Basis like 'Blue team win,%'");
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 1);
}

// Told at start-up, then mended before the match (the file removed: the
// console makes a new one): the first result goes to the mended file at
// once, without telling that the database cannot be used.
void TestConsoleRecords::databaseMendedBeforeTheMatch_storedAtOnce()
{
    QString path;
    QuestionAnswerer answers;
    ConsoleFixture fixture([&] {
        path = QDir::current().absoluteFilePath("databases/db.sqlite3");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        (new DataManager)->openDatabase("db");
    });
    answers.enqueue({"OK"});
    QTRY_COMPARE(answers.pending(), 0);
    QVERIFY(QFile::remove(path));

    fixture.click("BTN_START");
    fixture.runFor(20000);
    answers.enqueue({"Yes", "确认存储"});
    fixture.click("BTN_BLUE_WIN");
    QTRY_COMPARE(answers.pending(), 0);
    QTRY_COMPARE(fixture.logLines().filter("Result stored: Blue team win,").size(), 1);
    QVERIFY(fixture.logLines().filter("Result not stored yet").isEmpty());
    QVERIFY(answers.questions().filter("Result not stored yet").isEmpty());
    QCOMPARE(fixture.text("label_results_waiting"), QString());
}

// The log folder beside the program, here taken by a file.
void TestConsoleRecords::logFolderNotWritable_toldAtStartup()
{
    const QString logs = QCoreApplication::applicationDirPath() + "/Logs";
    const QString aside = logs + ".aside";
    QDir(aside).removeRecursively();
    QVERIFY(!QFileInfo::exists(logs) || QDir().rename(logs, aside));
    {
        QFile blocker(logs);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    {
        QuestionAnswerer answers;
        ConsoleFixture fixture;
        answers.enqueue({"OK"});
        QTRY_COMPARE(answers.pending(), 0);
        const QString told = QString("The log folder %1 cannot be written (").arg(logs);
        QVERIFY2(answers.questions().value(0).startsWith("Warning|" + told), qPrintable(answers.questions().value(0)));
        QVERIFY(answers.questions().value(0).endsWith("): the console's lines are shown in the log window only."));
        QCOMPARE(fixture.logLines().filter(told).size(), 1);
        fixture.click("BTN_START");
        QVERIFY(fixture.logLines().contains("Start countdown..."));
    }
    QVERIFY(QFile::remove(logs));
    QVERIFY(!QFileInfo::exists(aside) || QDir().rename(aside, logs));
}

QTEST_MAIN(TestConsoleRecords)
#include "tst_consolerecords.moc"
