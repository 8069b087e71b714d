#pragma once

// The competition web server as a match day needs it, on 127.0.0.1: one
// division, one login, the current game of two teams, and the hit-point and
// result reports of that game, each request recorded. Its modes are the
// faults a referee team meets: a server that refuses every report, one that
// cannot be reached, and one that answers only after a delay.

#include "httptestpeer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>

class CompetitionServer : public QObject
{
    Q_OBJECT
public:
    enum class Mode { Answering, Refusing, Unreachable, Slow };

    static constexpr int GAME_ID = 42;
    static constexpr int RED_TEAM_ID = 1;
    static constexpr int BLUE_TEAM_ID = 2;
    static constexpr const char* RED_TEAM = "Red Falcons";
    static constexpr const char* BLUE_TEAM = "Blue Sharks";
    static constexpr const char* DIVISION = "North";
    static constexpr const char* USER = "referee";
    static constexpr const char* PASSWORD = "rehearsal";

    explicit CompetitionServer(QObject* parent = nullptr);
    bool start(quint16 port = 3000);

    // Answering: every request answered at once with status 0. Refusing:
    // every report answered with a refusal (HTTP 503 and status 1).
    // Unreachable: nothing listens on the port. Slow: answers after delayMs.
    void setMode(Mode mode, int delayMs = 10000);
    Mode mode() const { return currentMode; }

    QList<HttpTestPeer::Request> requestsTo(const QByteArray& path) const { return peer.requestsTo(path); }
    QList<QJsonObject> hpReports() const;
    QList<QJsonObject> resultReports() const;
    // Result reports that the server accepted (a slow server's counted when
    // it takes them in).
    int acceptedResults() const { return accepted; }

    static QByteArray hpReportPath();
    static QByteArray resultPath();

signals:
    void requestAnswered(const QByteArray& path, int code);

private:
    HttpTestPeer::Reply reply(const HttpTestPeer::Request& request);
    QByteArray answerFor(const QByteArray& path) const;

    HttpTestPeer peer;
    quint16 port = 3000;
    Mode currentMode = Mode::Answering;
    int delayMs = 0;
    int accepted = 0;
};
