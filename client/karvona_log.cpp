// The station's daily log file beside the program, in Logs/.
#include "karvona.h"

#include "gbk.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

void Karvona::openClientLog()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = QCoreApplication::applicationDirPath() + "/Logs";
    if (!QDir(folder).exists())
        QDir().mkdir(folder);
    // One file per day, continued by every start of that day.
    logFile = new QFile(folder + "/" + now.toString("yyyy-MM-dd") + "_client.log");
    // A log that cannot be opened only loses its lines.
    if (!logFile->open(QIODevice::ReadWrite | QIODevice::Append))
        return;
    logFile->write(toGbk("==========[" + now.toString("hh:mm:ss") + "]Client Started==========\r\n"));
    logFile->flush();
}

void Karvona::appendClientLog(const QString& text)
{
    // Flushed line by line: a station that crashes or loses power keeps its
    // log up to the last line.
    if (!logFile || !logFile->isOpen())
        return;
    logFile->write(toGbk("[" + QTime::currentTime().toString("hh:mm:ss") + "] " + text + "\r\n"));
    logFile->flush();
}

void Karvona::closeClientLog()
{
    logFile->close();
    if (logFile->size() == 0)
        logFile->remove();
    delete logFile;
    logFile = nullptr;
}
