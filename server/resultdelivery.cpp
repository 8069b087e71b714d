/*
 * Carries confirmed results to the match database and to the web server, each side with its own
 * queue position, timer and delay. deliver() puts a result into the file-backed list;
 * storeWaiting() then stores in a loop until one fails, while reportNext() sends one report and
 * leaves the rest to the handler of whichever answer signal arrives. A failed store or a lost
 * report starts that side's timer, which enters the same method again. start() has to come before
 * the first deliver(), because loading replaces the list.
 */
#include "resultdelivery.h"

#include "datamanager.h"
#include "httpmanager.h"

#include <QEventLoop>

ResultDelivery::ResultDelivery(HttpManager& http, const QString& filePath, QObject* parent)
    : QObject(parent)
    , http(http)
    , pending(filePath)
{
    storeTimer.setSingleShot(true);
    connect(&storeTimer, &QTimer::timeout, this, &ResultDelivery::storeWaiting);
    reportTimer.setSingleShot(true);
    connect(&reportTimer, &QTimer::timeout, this, &ResultDelivery::reportNext);

    connect(&http, &HttpManager::resultReported, this, &ResultDelivery::onReported);
    connect(&http, &HttpManager::reportResultFailed, this, &ResultDelivery::onRefused);
    connect(&http, &HttpManager::resultNotDelivered, this, &ResultDelivery::onNotDelivered);
    // A successful login resumes a report that reportNext() left waiting for it.
    connect(&http, &HttpManager::loginResult, this, [this](int status) {
        if (status == 0)
            reportNext();
    });
}

void ResultDelivery::start()
{
    QString cause;
    // After a failed load the list is empty, and the console goes on with that.
    if (!pending.load(&cause))
        emit logLine(tr("The file of the results that wait, %1, cannot be read (%2): it is set aside as %3.")
                         .arg(pending.filePath(), cause, pending.unreadablePath()));
    if (pending.size() > 0)
        emit logLine(tr("Confirmed results that still wait from the last run: %1 (kept in %2).")
                         .arg(pending.size())
                         .arg(pending.filePath()));
    emit waitingChanged();
    storeWaiting();
    reportNext();
}

void ResultDelivery::deliver(const GameResult& result, int gameId, int criterion)
{
    // Written to the file before any attempt, so a crash during the store or report leaves the
    // result for the next start.
    pending.add(result, gameId, criterion);
    // Without a game there is nothing to report it under: no login, or a
    // login while the server had no game for this console.
    if (gameId == 0 && !http.isLoggedIn())
        emit logLine(tr("Result not reported to the web server: the match was played without a web game "
                        "(no web login)."));
    else if (gameId == 0)
        emit logLine(tr("Result not reported to the web server: the match was played without a web game "
                        "(the web server had no game scheduled for this console)."));
    changed();
    storeWaiting();
    reportNext();
}

QString ResultDelivery::describe(const PendingResult& result)
{
    return tr("%1 (started %2, game %3)").arg(result.result.result, result.result.startTime).arg(result.gameId);
}

QString ResultDelivery::waitingSummary() const
{
    QStringList lines;
    for (const PendingResult& result : pending.entries()) {
        const QString waitsFor = result.storeWaiting && result.reportWaiting
            ? tr("waits to be stored and reported")
            : result.storeWaiting ? tr("waits to be stored") : tr("waits to be reported");
        lines << describe(result) + QStringLiteral(": ") + waitsFor;
    }
    return lines.join(QLatin1Char('\n'));
}

// Every change is in the file at once; a file that cannot be written is
// told once, as a restart would then lose what waits.
void ResultDelivery::changed()
{
    const QString& failure = pending.writeFailure();
    // The same cause is told once. A successful write empties keepFailureTold, so a later failure
    // is told again.
    if (!failure.isEmpty() && failure != keepFailureTold)
        emit logLine(tr("The results that wait cannot be kept in %1 (%2): a restart now would lose them.")
                         .arg(pending.filePath(), failure));
    keepFailureTold = failure;
    emit waitingChanged();
}

void ResultDelivery::storeWaiting()
{
    // A direct call takes the place of the scheduled retry.
    storeTimer.stop();
    if (!pending.firstToStore())
        return;
    // Opened afresh for the stores: the file may have been replaced or its
    // folder mended since the last ones (a connection left open would still
    // hold the old file).
    DataManager* data = DataManager::instance();
    data->reopen();
    // The oldest is asked for afresh each round, since markStored() may erase the entry. The first
    // failure ends the loop, so results are stored in order of confirmation.
    while (PendingResult* next = pending.firstToStore()) {
        if (data->saveGameResult(next->result) != DataManager::DB_OK) {
            keepUnstored(*next);
            return;
        }
        storeFailing = false;
        storeDelay.reset();
        // Logged before markStored(), after which next may point to a removed entry.
        emit logLine(tr("Result stored: %1").arg(describe(*next)));
        pending.markStored(next->number);
        changed();
    }
}

void ResultDelivery::keepUnstored(const PendingResult& result)
{
    DataManager* data = DataManager::instance();
    QString cause;
    // A usable database that still returned an error turned down this result itself, so the cause
    // gets its own text.
    if (data->isUsable(&cause))
        cause = tr("the database refused the result");
    // Retries of the same result stay silent; its number remembers that it was told.
    if (storeFailureTold != result.number) {
        storeFailureTold = result.number;
        const QString text = tr("Result not stored yet: %1. The match database %2 cannot be used (%3): the "
                                "result is kept and stored once it can be used.")
                                 .arg(describe(result), data->filePath(), cause);
        if (storeFailing)
            emit logLine(text);
        else
            emit storeFailed(text);
    }
    storeFailing = true;
    storeTimer.start(storeDelay.next());
}

void ResultDelivery::reportNext()
{
    // One report at a time, and none while a retry is scheduled: a new result or a login does not
    // cut the delay short. The single-shot timer is no longer active when its own timeout calls
    // this.
    if (quitting || reportInFlight != 0 || reportTimer.isActive())
        return;
    PendingResult* next = pending.firstToReport();
    if (!next)
        return;
    // The repeat count and the told flag belong to one report: they survive its retries and start
    // anew with the next number.
    if (progress.number != next->number)
        progress = ReportProgress{next->number};
    if (!http.isLoggedIn()) {
        // The next login goes on with it.
        if (!loginWaitTold)
            emit logLine(tr("Result of game %1 waits for the web login to be reported.").arg(next->gameId));
        loginWaitTold = true;
        return;
    }
    loginWaitTold = false;
    // Logged in, so false means that an earlier report's answer is still awaited: try again later.
    if (!http.postResult(next->report())) {
        reportTimer.start(reportDelay.next());
        return;
    }
    // Numbers start at 1, which leaves 0 to mean that no report is under way.
    reportInFlight = next->number;
}

void ResultDelivery::onReported()
{
    if (reportInFlight == 0)
        return;
    settleReport(tr("reported"));
}

void ResultDelivery::onRefused(int status)
{
    if (reportInFlight == 0)
        return;
    // With two repeats left, the first two refusals send the report again and the third settles
    // it, so one refused result cannot block those behind it.
    if (progress.refusedRepeatsLeft == 0) {
        settleReport(tr("refused (status %1)").arg(status));
        return;
    }
    if (!progress.failureTold)
        emit logLine(tr("Result of game %1: refused (status %2), sent again up to %3 times.")
                         .arg(pending.firstToReport()->gameId)
                         .arg(status)
                         .arg(REFUSED_REPEATS));
    progress.failureTold = true;
    --progress.refusedRepeatsLeft;
    // Cleared first, or reportNext() would return without sending.
    reportInFlight = 0;
    reportNext();
}

void ResultDelivery::onNotDelivered(QNetworkReply::NetworkError error)
{
    if (reportInFlight == 0)
        return;
    // The entry keeps its waiting flag, and a lost report uses up none of the refusal repeats.
    reportInFlight = 0;
    if (!progress.failureTold) {
        // Qt reports an expired transfer timeout as a cancelled operation; 5000 ms shows as 5 s.
        const QString cause = error == QNetworkReply::OperationCanceledError
            ? tr("no answer within %1 s").arg(HttpManager::TRANSFER_TIMEOUT_MS / 1000)
            : tr("web server not reachable");
        emit logLine(tr("Result of game %1: not reported yet (%2), tried again until the web server answers.")
                         .arg(pending.firstToReport()->gameId)
                         .arg(cause));
    }
    progress.failureTold = true;
    reportTimer.start(reportDelay.next());
}

void ResultDelivery::finishForQuit()
{
    // Set before the wait below: the handlers that run in it call reportNext(), which must not
    // send another report now.
    quitting = true;
    storeTimer.stop();
    reportTimer.stop();
    if (reportInFlight == 0)
        return;
    emit logLine(tr("Result of game %1: waiting for the web server's answer before quitting.")
                     .arg(pending.firstToReport()->gameId));
    // The handlers above run first: they settle the report or keep it.
    QEventLoop answered;
    // Qt calls slots in the order they were connected, and the constructor connected the handlers
    // earlier.
    connect(&http, &HttpManager::resultReported, &answered, &QEventLoop::quit);
    connect(&http, &HttpManager::reportResultFailed, &answered, &QEventLoop::quit);
    connect(&http, &HttpManager::resultNotDelivered, &answered, &QEventLoop::quit);
    // The transfer gives up by itself; this only bounds a reply that never ends.
    QTimer::singleShot(HttpManager::TRANSFER_TIMEOUT_MS + 1000, &answered, &QEventLoop::quit);
    // User input is held back, so the operator cannot start anything during the wait. If no answer
    // comes, the entry stays in the file and is reported after the next start.
    answered.exec(QEventLoop::ExcludeUserInputEvents);
}

bool ResultDelivery::keptForNextStart(QString* cause)
{
    // One more attempt, as the cause of the last failed write may have gone.
    if (!pending.writeFailure().isEmpty())
        pending.save();
    *cause = pending.writeFailure();
    return cause->isEmpty();
}

// The report's final outcome: it leaves the queue, and the next one goes.
void ResultDelivery::settleReport(const QString& outcome)
{
    // Still the report in flight: new results join at the end, and only this method takes a report
    // off the queue.
    const PendingResult* result = pending.firstToReport();
    emit logLine(tr("Result of game %1: %2").arg(result->gameId).arg(outcome));
    pending.markReported(reportInFlight);
    reportInFlight = 0;
    // Taken or finally refused, the server did answer, so the next failure starts with a fresh
    // delay.
    reportDelay.reset();
    changed();
    reportNext();
}
