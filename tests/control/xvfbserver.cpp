/*
 * Runs Xvfb as a child process and steers Qt to it through the environment, so start() must
 * succeed before QApplication is constructed. The destructor ends the child if it still runs.
 */
#include "xvfbserver.h"

#include <QStandardPaths>

#include <csignal>

XvfbServer::~XvfbServer()
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        // A server left stopped by pause() cannot act on the terminate signal, so after three
        // seconds it is killed.
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(1000);
    }
}

bool XvfbServer::start(const QString& screen)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        failure = QStringLiteral("Xvfb is not installed (tools/setup-debian installs it)");
        return false;
    }
    // -displayfd picks a free display number and writes it to standard output
    // once the server accepts connections.
    process.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray number;
    // The number may arrive in pieces, so reading goes on until the newline. Each wait lasts up to
    // ten seconds; a timeout or an early exit of Xvfb ends the loop without one.
    while (!number.endsWith('\n') && process.waitForReadyRead(10000))
        number += process.readAllStandardOutput();
    if (!number.endsWith('\n')) {
        failure = QStringLiteral("Xvfb did not come up: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    displayName = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    qputenv("DISPLAY", displayName.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

void XvfbServer::pause()
{
    ::kill(pid_t(process.processId()), SIGSTOP);
}

void XvfbServer::resume()
{
    ::kill(pid_t(process.processId()), SIGCONT);
}
