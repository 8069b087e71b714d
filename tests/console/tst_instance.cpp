// One console per machine: the named mutex, and a second start of the program
// that shows its error box and ends with 0 while the first runs on.
#include "namedmutex.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kConsoleMutex = "Global\\KarvonaServerInstance";

// Newest change of a server log in the program's Logs folder.
QDateTime lastServerLogChange(const QString& binDir)
{
    QDateTime newest;
    const QFileInfoList logs =
        QDir(binDir + "/Logs").entryInfoList({"*_server.log"}, QDir::Files);
    for (const QFileInfo& log : logs)
        newest = qMax(newest, log.lastModified());
    return newest;
}

} // namespace

class TestConsoleInstance : public QObject
{
    Q_OBJECT

private slots:
    void mutexHeldByOneOwnerAtATime();
    void lockFileOfAnotherUserIsShared();
    void secondStartShowsErrorAndExitsZero();

private:
    QProcess* startConsole(const QString& workDir, bool autoCloseBox);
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

QProcess* TestConsoleInstance::startConsole(const QString& workDir, bool autoCloseBox)
{
    auto* process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (autoCloseBox)
        env.insert("KARVONA_AUTOCLOSE_ERROR_BOX_MS", "200");
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(workDir);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(qEnvironmentVariable("KARVONA_BIN_DIR") + "/BrakkoServer", {});
    return process;
}

void TestConsoleInstance::secondStartShowsErrorAndExitsZero()
{
    const QString binDir = qEnvironmentVariable("KARVONA_BIN_DIR");
    if (binDir.isEmpty() || !QFileInfo(binDir + "/BrakkoServer").isExecutable())
        QSKIP("BrakkoServer is not built");
    {
        NamedMutex probe(kConsoleMutex);
        if (probe.acquire() == NamedMutex::kAlreadyExists)
            QSKIP("a console is already running on this machine");
    }

    QTemporaryDir workDir;
    QVERIFY(workDir.isValid());
    QVERIFY(QDir(workDir.path()).mkdir("databases"));

    // The first console holds the mutex once it has written its server log.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QProcess* first = startConsole(workDir.path(), false);
    QVERIFY(first->waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(lastServerLogChange(binDir) >= before
                                 && first->state() == QProcess::Running,
                             10000);

    QProcess* second = startConsole(workDir.path(), true);
    QVERIFY(second->waitForStarted(5000));
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);

    // The first is undisturbed and still owns the mutex.
    QTest::qWait(300);
    QCOMPARE(first->state(), QProcess::Running);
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

QTEST_MAIN(TestConsoleInstance)
#include "tst_instance.moc"
