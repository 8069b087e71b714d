// One console per machine: the named mutex, and a second start of the program
// that shows its error box and ends with 0 while the first runs on.
#include "gbk.h"
#include "namedmutex.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kConsoleMutex = "Global\\KarvonaServerInstance";

// The server log of a console run from programDir: its Logs folder holds
// no other, the program being a copy of its own.
QFileInfo serverLogOf(const QString& programDir)
{
    const QFileInfoList logs = QDir(programDir + "/Logs").entryInfoList({"*_server.log"}, QDir::Files);
    return logs.isEmpty() ? QFileInfo() : logs.first();
}

// Why this test cannot start a console of its own, or null when it can.
const char* whyNoConsoleCanStart(const QString& binDir)
{
    if (binDir.isEmpty() || !QFileInfo(binDir + "/BrakkoServer").isExecutable())
        return "BrakkoServer is not built";
    NamedMutex probe(kConsoleMutex);
    if (probe.acquire() == NamedMutex::kAlreadyExists)
        return "a console is already running on this machine";
    return nullptr;
}

// A copy of the built console in programDir: the console writes its logs
// beside its program (a symbolic link would resolve back to the build's
// folder), so each test reads only the logs of the console it started.
bool copyConsoleTo(const QString& programDir)
{
    const QString copy = programDir + "/BrakkoServer";
    return QFile::copy(qEnvironmentVariable("KARVONA_BIN_DIR") + "/BrakkoServer", copy)
           && QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
}

} // namespace

class TestConsoleInstance : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void mutexHeldByOneOwnerAtATime();
    void lockFileOfAnotherUserIsShared();
    void secondStartShowsErrorAndExitsZero();
    void quitsInOrderOnSignal_data();
    void quitsInOrderOnSignal();

private:
    QProcess* startConsole(const QString& programDir, const QString& workDir, bool autoCloseBox);
};

void TestConsoleInstance::mutexHeldByOneOwnerAtATime()
{
    const std::string name = "Global\\KarvonaTestMutex-" + std::to_string(::getpid());
    NamedMutex first(name);
    NamedMutex second(name);
    QCOMPARE(first.lockFilePath(),
             "/tmp/Global_KarvonaTestMutex-" + std::to_string(::getpid()) + ".lock");

    QCOMPARE(first.acquire(), 0);
    QCOMPARE(first.acquire(), 0);  // already the owner
    QCOMPARE(second.acquire(), NamedMutex::kAlreadyExists);
    QVERIFY(!second.isHeld());

    first.release();
    QCOMPARE(second.acquire(), 0);
    second.release();
    ::unlink(first.lockFilePath().c_str());
}

void TestConsoleInstance::lockFileOfAnotherUserIsShared()
{
    if (::geteuid() != 0)
        QSKIP("needs root to hand the lock file to another user");
    const std::string name = "Global\\KarvonaForeignMutex-" + std::to_string(::getpid());
    NamedMutex first(name);
    const std::string path = first.lockFilePath();
    const int file = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(file >= 0);
    ::close(file);
    QCOMPARE(::chown(path.c_str(), 65534, 65534), 0);  // nobody, as if left by another user

    QCOMPARE(first.acquire(), 0);
    NamedMutex second(name);
    QCOMPARE(second.acquire(), NamedMutex::kAlreadyExists);
    first.release();
    ::unlink(path.c_str());
}

// A console left running by a failed check must not outlive its test.
void TestConsoleInstance::cleanup()
{
    for (QProcess* process : findChildren<QProcess*>()) {
        process->kill();
        process->waitForFinished(5000);
        delete process;
    }
}

QProcess* TestConsoleInstance::startConsole(const QString& programDir, const QString& workDir, bool autoCloseBox)
{
    auto* process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (autoCloseBox)
        env.insert("KARVONA_AUTOCLOSE_ERROR_BOX_MS", "200");
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(workDir);
    process->setProcessChannelMode(autoCloseBox ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
    process->start(programDir + "/BrakkoServer", {});
    return process;
}

void TestConsoleInstance::secondStartShowsErrorAndExitsZero()
{
    const QString binDir = qEnvironmentVariable("KARVONA_BIN_DIR");
    if (const char* why = whyNoConsoleCanStart(binDir))
        QSKIP(why);

    QTemporaryDir workDir;
    QVERIFY(workDir.isValid());
    QVERIFY(QDir(workDir.path()).mkdir("databases"));
    QTemporaryDir firstProgram;
    QTemporaryDir secondProgram;
    QVERIFY(copyConsoleTo(firstProgram.path()) && copyConsoleTo(secondProgram.path()));

    // The first console holds the mutex once it has written its server log.
    QProcess* first = startConsole(firstProgram.path(), workDir.path(), false);
    QVERIFY(first->waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(serverLogOf(firstProgram.path()).exists() && first->state() == QProcess::Running,
                             10000);

    QProcess* second = startConsole(secondProgram.path(), workDir.path(), true);
    QVERIFY(second->waitForStarted(5000));
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    // It said so in its error box, and built no window.
    const QString shown = QString::fromUtf8(second->readAllStandardOutput());
    QVERIFY2(shown.contains("Closing the shown box \"Error\": Server Instance Already exists!")
                 || shown.contains(QString::fromUtf8("Closing the shown box \"错误\": 服务器实例已存在！")),
             qPrintable(shown));

    // The first is undisturbed and still owns the mutex; the second wrote no log.
    QTest::qWait(300);
    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(!serverLogOf(secondProgram.path()).exists());
    {
        NamedMutex probe(kConsoleMutex);
        QCOMPARE(probe.acquire(), NamedMutex::kAlreadyExists);
    }

    // The lock goes with its process, even when it ends abnormally.
    first->kill();
    QVERIFY(first->waitForFinished(5000));
    NamedMutex probe(kConsoleMutex);
    QCOMPARE(probe.acquire(), 0);
}

void TestConsoleInstance::quitsInOrderOnSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("Ctrl+C") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestConsoleInstance::quitsInOrderOnSignal()
{
    QFETCH(int, signalNumber);
    const QString binDir = qEnvironmentVariable("KARVONA_BIN_DIR");
    if (const char* why = whyNoConsoleCanStart(binDir))
        QSKIP(why);
    QTemporaryDir workDir;
    QVERIFY(QDir(workDir.path()).mkdir("databases"));
    QTemporaryDir program;
    QVERIFY(copyConsoleTo(program.path()));
    QProcess* console = startConsole(program.path(), workDir.path(), false);
    QVERIFY(console->waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(serverLogOf(program.path()).exists(), 10000);
    QTest::qWait(300);  // past the start of the event loop
    const QFileInfo serverLog = serverLogOf(program.path());

    QCOMPARE(::kill(pid_t(console->processId()), signalNumber), 0);
    QVERIFY(console->waitForFinished(10000));
    QCOMPARE(console->exitStatus(), QProcess::NormalExit);
    QCOMPARE(console->exitCode(), 0);

    // The window logged its close and its log files were finished: the
    // empty ones are gone.
    QFile log(serverLog.filePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString lines = fromGbk(log.readAll());
    QVERIFY2(lines.contains("Main window closed!") || lines.contains(QString::fromUtf8("主窗口已关闭！")),
             qPrintable(lines));
    const QString prefix = serverLog.filePath().chopped(int(qstrlen("_server.log")));
    QVERIFY(!QFileInfo::exists(prefix + "_server_433.log"));
    QVERIFY(!QFileInfo::exists(prefix + "_server_weakpoint.log"));
}

QTEST_MAIN(TestConsoleInstance)
#include "tst_instance.moc"
