/*
 * Holds confirmed results in a list and mirrors it to a JSON file, so that an entry outlives the
 * process until it is both stored and reported. load() fills the list; add() and the two mark
 * methods change it and end in save(). An entry's number identifies it across these calls, while
 * its place in the list decides which one is handed out first. A write error is kept in failure
 * instead of being returned, so a caller has to look there after a change.
 */
#include "pendingresults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {

// The keys must match those fromJson() reads. The team pointers are left out, as they mean nothing
// in another process; the team ids stand for them.
QJsonObject toJson(const PendingResult& pending)
{
    const GameResult& r = pending.result;
    QJsonArray robotHp;
    for (int hp : r.robotHp)
        robotHp.append(hp);
    return QJsonObject{
        {"number", qint64(pending.number)},
        {"storeWaiting", pending.storeWaiting},
        {"reportWaiting", pending.reportWaiting},
        {"gameId", pending.gameId},
        {"criterion", pending.criterion},
        {"no", r.no},
        {"round", r.round},
        {"redTeamId", r.redTeamId},
        {"blueTeamId", r.blueTeamId},
        {"winnerTeamId", r.winnerTeamId},
        {"result", r.result},
        {"startTime", r.startTime},
        {"timeUsed", r.timeUsed},
        {"redBaseHp", r.redBaseHp},
        {"blueBaseHp", r.blueBaseHp},
        {"robotHp", robotHp},
        {"comment", r.comment},
    };
}

PendingResult fromJson(const QJsonObject& object)
{
    PendingResult pending;
    GameResult& r = pending.result;
    pending.number = quint64(object.value("number").toInteger());
    // A missing flag reads as false, and load() drops an entry that has neither flag set.
    pending.storeWaiting = object.value("storeWaiting").toBool();
    pending.reportWaiting = object.value("reportWaiting").toBool();
    pending.gameId = object.value("gameId").toInt();
    // A missing criterion must read as -1, the value for none; toInt() alone would give 0.
    pending.criterion = object.value("criterion").toInt(-1);
    r.no = object.value("no").toInt();
    r.round = object.value("round").toInt();
    r.redTeamId = object.value("redTeamId").toInt();
    r.blueTeamId = object.value("blueTeamId").toInt();
    r.winnerTeamId = object.value("winnerTeamId").toInt();
    r.result = object.value("result").toString();
    r.startTime = object.value("startTime").toString();
    r.timeUsed = object.value("timeUsed").toInt();
    r.redBaseHp = object.value("redBaseHp").toInt();
    r.blueBaseHp = object.value("blueBaseHp").toInt();
    const QJsonArray robotHp = object.value("robotHp").toArray();
    // Reading past the end of a QJsonArray gives an undefined value, so a short list leaves 0 for
    // the remaining robots.
    for (int index = 0; index < ROBOT_COUNT; ++index)
        r.robotHp[index] = robotHp.at(index).toInt();
    r.comment = object.value("comment").toString();
    return pending;
}

} // namespace

ResultReport PendingResult::report() const
{
    ResultReport report;
    report.gameId = gameId;
    report.winnerTeamId = result.winnerTeamId;
    report.criterion = criterion;
    report.comment = result.comment;
    return report;
}

PendingResults::PendingResults(const QString& filePath)
    : path(filePath)
{
}

QString PendingResults::unreadablePath() const
{
    return path + QStringLiteral(".unreadable");
}

bool PendingResults::load(QString* cause)
{
    results.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    QJsonParseError error{};
    QJsonDocument document;
    if (file.open(QIODevice::ReadOnly))
        document = QJsonDocument::fromJson(file.readAll(), &error);
    // A failed open never reaches the parser and leaves error at NoError, so the file's own error
    // is tested too.
    const bool readable = file.error() == QFileDevice::NoError && error.error == QJsonParseError::NoError
        && document.isObject();
    file.close();
    if (!readable) {
        *cause = file.error() != QFileDevice::NoError ? file.errorString() : error.errorString();
        // QFile::rename() does not overwrite: a file set aside earlier has to go first, and just
        // the latest one is kept.
        QFile::remove(unreadablePath());
        QFile::rename(path, unreadablePath());
        return false;
    }
    for (const QJsonValue& value : document.object().value("results").toArray()) {
        PendingResult pending = fromJson(value.toObject());
        // Counted before the entry may be dropped, so that add() goes on above the highest number
        // in the file: after 4 and 7 comes 8.
        lastNumber = std::max(lastNumber, pending.number);
        if (pending.storeWaiting || pending.reportWaiting)
            results.append(pending);
    }
    return true;
}

// The reference points into the list: use it before the next add or mark, which may move or remove
// the entry.
PendingResult& PendingResults::add(const GameResult& result, int gameId, int criterion)
{
    PendingResult pending;
    pending.number = ++lastNumber;
    pending.result = result;
    // An entry may outlive whatever these pointers refer to, so it keeps just the ids.
    pending.result.redTeam = nullptr;
    pending.result.blueTeam = nullptr;
    pending.gameId = gameId;
    pending.criterion = criterion;
    // A match without a web game has nothing to report.
    pending.reportWaiting = gameId != 0;
    results.append(pending);
    save();
    return results.last();
}

PendingResult* PendingResults::firstToStore()
{
    auto found = std::find_if(results.begin(), results.end(),
                              [](const PendingResult& pending) { return pending.storeWaiting; });
    return found == results.end() ? nullptr : &*found;
}

PendingResult* PendingResults::firstToReport()
{
    auto found = std::find_if(results.begin(), results.end(),
                              [](const PendingResult& pending) { return pending.reportWaiting; });
    return found == results.end() ? nullptr : &*found;
}

PendingResult* PendingResults::find(quint64 number)
{
    auto found = std::find_if(results.begin(), results.end(),
                              [number](const PendingResult& pending) { return pending.number == number; });
    return found == results.end() ? nullptr : &*found;
}

void PendingResults::markStored(quint64 number)
{
    // An unknown number changes no flag, but the list is still written.
    if (PendingResult* pending = find(number))
        pending->storeWaiting = false;
    // This may erase the entry at once, for example one with gameId 0, which had only its store to
    // wait for. Pointers taken from the list earlier must not be used afterwards.
    removeSettled();
    save();
}

void PendingResults::markReported(quint64 number)
{
    if (PendingResult* pending = find(number))
        pending->reportWaiting = false;
    removeSettled();
    save();
}

void PendingResults::removeSettled()
{
    results.erase(std::remove_if(results.begin(), results.end(),
                                 [](const PendingResult& pending) {
                                     return !pending.storeWaiting && !pending.reportWaiting;
                                 }),
                  results.end());
}

void PendingResults::save()
{
    failure.clear();
    // An empty list is stored as no file at all, which load() reads as nothing waiting.
    if (results.isEmpty()) {
        QFile file(path);
        if (file.exists() && !file.remove())
            failure = file.errorString();
        return;
    }
    QJsonArray list;
    for (const PendingResult& pending : results)
        list.append(toJson(pending));
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written whole under another name, then put in place: a crash leaves
    // either the old list or the new one, never half of one.
    QSaveFile file(path);
    // The order matters: commit() is reached only after a successful open and write. On an earlier
    // failure the temporary file is discarded and the old list stays in place.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(QJsonObject{{"results", list}}).toJson()) < 0 || !file.commit())
        failure = file.errorString();
}
