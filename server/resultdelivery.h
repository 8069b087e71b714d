#pragma once

#include "pendingresults.h"
#include "retrydelay.h"

#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>

struct GameResult;
class HttpManager;

// Brings every confirmed result to the match database and to the web
// server, once each, in the order the results were confirmed. What still
// waits is kept in a file (PendingResults), so that a restart goes on with it.
// - Storing: oldest first; while the database cannot be used the results
//   are kept and the database is tried again, spaced.
// - Reporting: one report awaits its answer at a time, oldest first. One
//   lost on the network (server not reachable, no answer in time) is tried
//   again, spaced, until the server answers; one the server refuses with a
//   status is sent again at once five times, then shown as refused and
//   dropped. A match played without a web game (game 0) is not reported.
// The log gets the first failure and the outcome of each, not every try.
class ResultDelivery : public QObject
{
    Q_OBJECT
public:
    static constexpr int REFUSED_REPEATS = 5;

    ResultDelivery(HttpManager& http, const QString& filePath, QObject* parent = nullptr);

    // Goes on with the results the file holds from the last run.
    void start();
    // A result the referee has just confirmed, with the web game its match
    // was played in.
    void deliver(const GameResult& result, int gameId, int criterion);

    // The console quits: no further try starts, and the answer to a report
    // in flight is awaited (until its transfer gives up at the latest), so
    // that a report the server took is not sent again at the next start.
    void finishForQuit();
    // Whether the file holds what still waits, writing it again if the last
    // write failed; cause gets why it cannot.
    bool keptForNextStart(QString* cause);

    int waitingCount() const { return pending.size(); }
    // One line per waiting result: what it is and what it waits for.
    QString waitingSummary() const;
    const QString& filePath() const { return pending.filePath(); }

signals:
    void logLine(const QString& text);
    // In place of logLine, the first time in a row that a result cannot be
    // stored: a text for the log and a warning, naming the database file and
    // the cause.
    void storeFailed(const QString& text);
    void waitingChanged();

private:
    struct ReportProgress {
        quint64 number = 0; // the oldest result to report
        int refusedRepeatsLeft = REFUSED_REPEATS;
        bool failureTold = false;
    };

    void storeWaiting();
    void keepUnstored(const PendingResult& result);
    void reportNext();
    void onReported();
    void onRefused(int status);
    void onNotDelivered(QNetworkReply::NetworkError error);
    void settleReport(const QString& outcome);
    void changed();
    static QString describe(const PendingResult& result);

    HttpManager& http;
    PendingResults pending;
    QTimer storeTimer;
    RetryDelay storeDelay;
    bool storeFailing = false;
    quint64 storeFailureTold = 0; // the result whose failure to be stored is logged
    QTimer reportTimer;
    RetryDelay reportDelay;
    quint64 reportInFlight = 0;   // the result whose report awaits its answer
    ReportProgress progress;
    bool loginWaitTold = false;
    bool quitting = false;        // no try starts any more
    QString keepFailureTold;      // the last failure to write the file, once logged
};
