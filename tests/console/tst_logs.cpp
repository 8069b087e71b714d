// The console's three log files and its log window.
#include "brakkoserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Reaches the window's three log files for the tests. The pointers are used only while the window
// lives; tests that read a file afterwards copy its name first.
struct BrakkoServerTestAccess
{
    static QFile* serverLog(BrakkoServer& w) { return w.serverLog; }
    static QFile* moduleTimingLog(BrakkoServer& w) { return w.moduleTimingLog; }
    static QFile* weakpointLog(BrakkoServer& w) { return w.weakpointLog; }
};
using Access = BrakkoServerTestAccess;

namespace {

QString logFolder()
{
    return QCoreApplication::applicationDirPath() + "/Logs";
}

// Gives an empty array when the file cannot be opened, so a missing file fails the caller's
// comparison.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

// The file tests build a real BrakkoServer and then look at what it left on disk, while the last
// two use a LogsDlg alone. All windows run inside a temporary working directory set up once for
// the whole class.
class TestConsoleLogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void filesNamedByCreationTimeInLogsFolder();
    void serverLogLinesAreTimeStampedGbkWithCrLf();
    void emptyFilesRemovedWhenWindowDestroyed();
    void runsInTheSameSecondShareTheFiles();
    void appendLogLevels_data();
    void appendLogLevels();
    void logWindowKeepsTheLastLines();

private:
    // Deleted with the test object, after cleanupTestCase has moved the process out of it.
    QTemporaryDir workDir;
    QString previousDir;
};

void TestConsoleLogs::initTestCase()
{
    QVERIFY(workDir.isValid());
    QVERIFY(QDir(workDir.path()).mkdir("databases"));
    // Remembered before the change, since cleanupTestCase has to return there.
    previousDir = QDir::currentPath();
    QDir::setCurrent(workDir.path());
    // The folder is made by the window when missing.
    QDir(logFolder()).removeRecursively();
}

void TestConsoleLogs::cleanupTestCase()
{
    QDir::setCurrent(previousDir);
}

void TestConsoleLogs::filesNamedByCreationTimeInLogsFolder()
{
    // File names carry whole seconds, so the parsed time can lie up to a second before the real
    // one. A window built at 12:00:05.700 is stamped 12:00:05, earlier than an unshifted "before"
    // of 12:00:05.699.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    BrakkoServer window;
    const QDateTime after = QDateTime::currentDateTime();

    const QFileInfo server(Access::serverLog(window)->fileName());
    const QFileInfo timing(Access::moduleTimingLog(window)->fileName());
    const QFileInfo weakpoint(Access::weakpointLog(window)->fileName());
    QCOMPARE(server.absolutePath(), QFileInfo(logFolder()).absoluteFilePath());
    QVERIFY(server.exists() && timing.exists() && weakpoint.exists());

    const QRegularExpression pattern("^(\\d{14})_server\\.log$");
    const QRegularExpressionMatch match = pattern.match(server.fileName());
    QVERIFY2(match.hasMatch(), qPrintable(server.fileName()));
    const QString stamp = match.captured(1);
    const QDateTime created = QDateTime::fromString(stamp, "yyyyMMddhhmmss");
    QVERIFY(created >= before && created <= after);
    // All three names must share one stamp, which is how the files of one run are found together.
    QCOMPARE(timing.fileName(), stamp + "_server_433.log");
    QCOMPARE(weakpoint.fileName(), stamp + "_server_weakpoint.log");
}

void TestConsoleLogs::serverLogLinesAreTimeStampedGbkWithCrLf()
{
    auto window = std::make_unique<BrakkoServer>();
    const QString path = Access::serverLog(*window)->fileName();
    // Everything up to this size is skipped below. The count of five holds only if the lines from
    // construction have reached the disk by now.
    const qint64 start = QFileInfo(path).size();  // a run in the same second appends

    window->writeServerLog("Red base 红方基地 offline");
    window->showLog("Login OK");
    window->addLog("Client Message:[Red-1].hello", LOG_LEVEL_MESSAGE);  // a window line is written through too
    window->close();  // logs "Main window closed!"
    // The file is read only after the window is gone, so nothing can still wait in its write
    // buffer.
    window.reset();

    const QByteArray all = readAll(path);
    // The start line, then what construction itself logs (the listening port).
    QVERIFY(all.left(start).contains("]Server Started!\r\n"));
    // Splitting at LF leaves the CR at the end of each line, where the loop checks for it.
    const QList<QByteArray> lines = all.mid(start).split('\n');
    QCOMPARE(lines.size(), 5);  // four lines and the empty rest after the last LF
    QVERIFY(lines.last().isEmpty());
    const QRegularExpression stamp("^\\[\\d\\d:\\d\\d:\\d\\d\\]$");
    // "红方基地" in GBK.
    const QByteArray gbkText = "Red base \xBA\xEC\xB7\xBD\xBB\xF9\xB5\xD8 offline";
    const QByteArray texts[] = {gbkText, "Login OK", "Client Message:[Red-1].hello", "Main window closed!"};
    for (int i = 0; i < 4; ++i) {
        const QByteArray& line = lines[i];
        QVERIFY2(line.endsWith('\r'), line.constData());
        QVERIFY2(stamp.match(QString::fromLatin1(line.left(10))).hasMatch(), line.constData());
        // The stamp "[hh:mm:ss]" takes 10 bytes and the CR one, hence size less 11: the "Login OK"
        // line has 19 bytes and yields 8.
        QCOMPARE(line.mid(10, line.size() - 11), texts[i]);
    }
}

void TestConsoleLogs::emptyFilesRemovedWhenWindowDestroyed()
{
    QString server, timing, weakpoint;
    {
        BrakkoServer window;
        server = Access::serverLog(window)->fileName();
        timing = Access::moduleTimingLog(window)->fileName();
        weakpoint = Access::weakpointLog(window)->fileName();
        // Something reported: the weak-point log keeps its line.
        Access::weakpointLog(window)->write("3\t\t5\t\t50\t\t17\r\n");
    }
    // The start line keeps the server log, whereas the timing log received nothing and has to go.
    QVERIFY(QFile::exists(server));
    QVERIFY(!QFile::exists(timing));
    QVERIFY(QFile::exists(weakpoint));
    QCOMPARE(readAll(weakpoint).right(16), QByteArray("3\t\t5\t\t50\t\t17\r\n"));
}

void TestConsoleLogs::runsInTheSameSecondShareTheFiles()
{
    // Two windows built within one second share their file names and both
    // append to them. Retry when a second boundary fell in between.
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto first = std::make_unique<BrakkoServer>();
        auto second = std::make_unique<BrakkoServer>();
        const QString path = Access::serverLog(*first)->fileName();
        // Differing names mean the second changed between the two constructions; both windows are
        // destroyed before the next attempt.
        if (path != Access::serverLog(*second)->fileName())
            continue;
        second.reset();
        first.reset();
        // At least 2 rather than exactly 2, because a window of an earlier test may have written
        // to the same file within that second.
        QVERIFY(readAll(path).count("Server Started!\r\n") >= 2);
        return;
    }
    QFAIL("no two windows were built within one second");
}

void TestConsoleLogs::appendLogLevels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QColor>("colour");  // invalid: the list's default
    QTest::addColumn<bool>("hasIcon");
    QTest::newRow("system") << int(LOG_LEVEL_SYSTEM) << QColor(Qt::black) << true;
    QTest::newRow("user") << int(LOG_LEVEL_USER) << QColor(Qt::red) << true;
    QTest::newRow("message") << int(LOG_LEVEL_MESSAGE) << QColor(Qt::blue) << true;
    // A level outside the three known ones is still listed, but without colour or icon.
    QTest::newRow("other") << 5 << QColor() << false;
}

void TestConsoleLogs::appendLogLevels()
{
    QFETCH(int, level);
    QFETCH(QColor, colour);
    QFETCH(bool, hasIcon);

    LogsDlg logs;
    auto* list = logs.findChild<QListWidget*>("listWidget");
    QVERIFY(list);
    // Puts the line under test at index 1, which also shows that new lines go to the end.
    logs.appendLog("first", LOG_LEVEL_SYSTEM);
    logs.appendLog("Robot 3 连接", level);

    QCOMPARE(list->count(), 2);
    const QListWidgetItem* item = list->item(1);
    const QRegularExpression format(
        "^\\[ \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]\\tRobot 3 连接$");
    QVERIFY2(format.match(item->text()).hasMatch(), qPrintable(item->text()));
    // An item whose foreground was never set returns a default brush, whose style is NoBrush.
    if (colour.isValid())
        QCOMPARE(item->foreground().color(), colour);
    else
        QCOMPARE(item->foreground().style(), Qt::NoBrush);
    QCOMPARE(!item->icon().isNull(), hasIcon);
}

// The window drops its oldest lines, so that a line costs it the same
// however long the console has run; each line has one line's height.
void TestConsoleLogs::logWindowKeepsTheLastLines()
{
    LogsDlg logs;
    for (int i = 0; i < LogsDlg::MAX_LINES + 10; ++i)
        logs.appendLog(QString("line %1").arg(i), LOG_LEVEL_SYSTEM);
    // The line break has to become a space, since a two-line item would break the equal heights.
    logs.appendLog("two\nlines", LOG_LEVEL_MESSAGE);
    auto* list = logs.findChild<QListWidget*>("listWidget");
    QCOMPARE(list->count(), LogsDlg::MAX_LINES);
    // Section 1 is the text after the tab, without the time stamp.
    QCOMPARE(list->item(0)->text().section('\t', 1), QString("line 11"));
    QCOMPARE(list->item(list->count() - 1)->text().section('\t', 1), QString("two lines"));
    // With this set the view takes one item's height for all of them instead of measuring each.
    QVERIFY(list->uniformItemSizes());
}

QTEST_MAIN(TestConsoleLogs)
#include "tst_logs.moc"
