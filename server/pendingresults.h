#pragma once

#include "gameresult.h"
#include "resultreport.h"

#include <QList>
#include <QString>

// A confirmed result that still waits to be stored in the match database or
// reported to the web server, with the web game it was played in.
struct PendingResult {
    quint64 number = 0;  // order of confirmation, from 1
    GameResult result;   // as the database stores it
    int gameId = 0;      // the web game of the match as played; 0: none
    int criterion = -1;  // GameOverReason, -1 for none
    bool storeWaiting = true;
    bool reportWaiting = true;

    ResultReport report() const;
};

// The confirmed results that still wait, oldest first, kept in a file so
// that a restart goes on with them. Every change is written through at once
// (replacing the file whole); the file is removed once nothing waits.
class PendingResults
{
public:
    explicit PendingResults(const QString& filePath);

    const QString& filePath() const { return path; }
    // Reads the file; a missing file holds nothing. A file that cannot be
    // read is set aside under unreadablePath() and false comes back with
    // the cause.
    bool load(QString* cause);
    QString unreadablePath() const;

    // A newly confirmed result, after every other.
    PendingResult& add(const GameResult& result, int gameId, int criterion);
    // The oldest result that waits to be stored or reported; null when none.
    PendingResult* firstToStore();
    PendingResult* firstToReport();
    // That result waits no more for this; it leaves once nothing waits.
    void markStored(quint64 number);
    void markReported(quint64 number);

    const QList<PendingResult>& entries() const { return results; }
    int size() const { return int(results.size()); }
    // Writes the file whole (every change above does); writeFailure() then
    // says why it failed, empty once the file holds the list.
    void save();
    const QString& writeFailure() const { return failure; }

private:
    PendingResult* find(quint64 number);
    void removeSettled();

    QString path;
    QList<PendingResult> results;
    quint64 lastNumber = 0;
    QString failure;
};
