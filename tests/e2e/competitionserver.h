#pragma once

// The competition web server as a match day needs it, on 127.0.0.1: one
// division, one login, the current game of two teams, and the hit-point and
// result reports of that game, each request recorded. Its modes are the
// faults a referee team meets: a server that refuses every report, one that
// cannot be reached, one that takes reports in and never answers, and one
// that answers only after a delay. The schedule can move on to another game.

#include "httptestpeer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>

class CompetitionServer : public QObject
{
    Q_OBJECT
public:
    enum class Mode { Answering, Refusing, Unreachable, Hanging, Slow };

    static constexpr int GAME_ID = 42;
    static constexpr int RED_TEAM_ID = 1;
    static constexpr int BLUE_TEAM_ID = 2;
    static constexpr const char* RED_TEAM = "Red Falcons";
    static constexpr const char* BLUE_TEAM = "Blue Sharks";
    static constexpr const char* DIVISION = "North";
    static constexpr const char* USER = "referee";
    static constexpr const char* PASSWORD = "rehearsal";

    // A result report the server took: the game it was posted to and its body.
    struct TakenResult {
        int gameId = 0;
        QJsonObject body;
    };

    explicit CompetitionServer(QObject* parent = nullptr);
    bool start(quint16 port = 3000);

    // Answering: every request answered at once with status 0. Refusing:
    // every report answered with a refusal (HTTP 503 and status 1).
    // Unreachable: nothing listens on the port. Hanging: reports are held
    // without an answer until the client gives up. Slow: answers after
    // delayMs. A report is taken only with the answer that says so.
    void setMode(Mode mode, int delayMs = 10000);
    Mode mode() const { return currentMode; }
    // The schedule moves on: the current game from now on.
    void setGameId(int gameId);
    int gameId() const { return currentGameId; }

    QList<HttpTestPeer::Request> requestsTo(const QByteArray& path) const { return peer.requestsTo(path); }
    QList<QJsonObject> hpReports() const;
    // Every result report that came, whatever became of it, for any game.
    QList<QJsonObject> resultReports() const;
    // The result reports the server took, in the order it took them.
    const QList<TakenResult>& takenResults() const { return taken; }
    int acceptedResults() const { return int(taken.size()); }

    QByteArray hpReportPath() const;
    static QByteArray resultPath(int gameId);

signals:
    void requestAnswered(const QByteArray& path, int code);

private:
    HttpTestPeer::Reply reply(const HttpTestPeer::Request& request);
    QByteArray answerFor(const QByteArray& path) const;
    static int resultGameOf(const QByteArray& path);

    HttpTestPeer peer;
    quint16 port = 3000;
    Mode currentMode = Mode::Answering;
    int delayMs = 0;
    int currentGameId = GAME_ID;
    QList<TakenResult> taken;
};
