#pragma once

// The station's own program, BrakkoClient, as an operator starts it: from a
// folder of its own (a copy of the program with Pixolet beside it, so that
// its daily log is the test's alone), offscreen, with its settings folder
// and optionally its Controller Device. Each start runs in a process group
// of its own, which the Pixolet it starts joins; the destructor ends every
// group it started, so nothing outlives the test, not even the Pixolet of a
// station that was killed.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

// The live processes of a process group (zombies are gone already).
inline QList<qint64> processesInGroup(qint64 group)
{
    QList<qint64> members;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        QFile stat("/proc/" + entry + "/stat");
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold blanks.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[2].toLongLong() == group)
            members << pid;
    }
    return members;
}

class StationProgram {
public:
    explicit StationProgram(const QString& configFolder, const QString& controllerPort = QString())
    {
        const QString bin = qEnvironmentVariable("KARVONA_BIN_DIR");
        QFile::copy(bin + "/BrakkoClient", programPath());
        QFile::setPermissions(programPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::link(bin + "/Pixolet", folder.filePath("Pixolet"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", configFolder);
        if (!controllerPort.isEmpty())
            env.insert("KARVONA_SIMULATED_PORTS", controllerPort + "=fff0:0008");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
        QObject::connect(&process, &QProcess::readyRead, [this] { printed += process.readAll(); });
    }
    ~StationProgram()
    {
        for (qint64 group : groups)
            ::kill(pid_t(-group), SIGKILL);
        process.waitForFinished(5000);
        (void)QTest::qWaitFor([this] {
            for (qint64 group : groups) {
                if (!processesInGroup(group).isEmpty())
                    return false;
            }
            return true;
        }, 5000);
    }

    bool start()
    {
        process.start(programPath(), {});
        if (!process.waitForStarted(5000))
            return false;
        groups << process.processId();
        return true;
    }
    // The station alone, as a crash would end it: its Pixolet stays.
    void kill()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(5000);
    }
    void sendSignal(int signalNumber) { ::kill(pid_t(process.processId()), signalNumber); }

    QProcess& program() { return process; }
    // The processes of the group of the last start, the station's and Pixolet's.
    QList<qint64> group() const { return groups.isEmpty() ? QList<qint64>() : processesInGroup(groups.last()); }
    QString logsFolder() const { return folder.filePath("Logs"); }
    QByteArray output()
    {
        printed += process.readAll();
        return printed;
    }

private:
    QString programPath() const { return folder.filePath("BrakkoClient"); }

    QTemporaryDir folder;
    QProcess process;
    QList<qint64> groups;
    QByteArray printed;
};
