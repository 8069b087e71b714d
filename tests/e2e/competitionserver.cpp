/*
 * Plays the competition web server on top of an HTTP test peer. Each request reaches reply(),
 * where the path gives the body to send and the current mode decides whether a report is refused,
 * held or answered. A result report joins the taken list only when its answer's callback runs, so
 * the requests recorded by the peer can outnumber the accepted ones. Unreachable works one level
 * lower, by closing the listening peer.
 */
#include "competitionserver.h"

#include <QJsonDocument>

namespace {
const QByteArray STATUS_OK = R"({"status":0})";
const QByteArray STATUS_REFUSED = R"({"status":1})";
}

CompetitionServer::CompetitionServer(QObject* parent) : QObject(parent)
{
    peer.setHandler([this](const HttpTestPeer::Request& request) { return reply(request); });
}

bool CompetitionServer::start(quint16 listenPort)
{
    port = listenPort;
    return peer.listen(port);
}

void CompetitionServer::setMode(Mode mode, int delay)
{
    // The old mode is kept because only leaving Unreachable has to open the port again; between
    // the other modes the peer goes on listening.
    const Mode previous = currentMode;
    currentMode = mode;
    delayMs = delay;
    if (mode == Mode::Unreachable)
        peer.close();
    else if (previous == Mode::Unreachable)
        peer.listen(port);
}

void CompetitionServer::setGameId(int gameId)
{
    currentGameId = gameId;
}

QByteArray CompetitionServer::hpReportPath() const
{
    return "/games/" + QByteArray::number(currentGameId) + "/hpreport";
}

QByteArray CompetitionServer::resultPath(int gameId)
{
    return "/games/" + QByteArray::number(gameId) + "/report_result";
}

// The game of a result report's path, 0 for any other path.
int CompetitionServer::resultGameOf(const QByteArray& path)
{
    // "/games/42/report_result" splits into four parts, the first one empty because of the leading
    // slash, and gives 42. A game that is not a number converts to 0 and so counts as no result
    // report.
    const QList<QByteArray> parts = path.split('/');
    return parts.size() == 4 && parts[1] == "games" && parts[3] == "report_result" ? parts[2].toInt() : 0;
}

QList<QJsonObject> CompetitionServer::hpReports() const
{
    QList<QJsonObject> reports;
    for (const HttpTestPeer::Request& request : peer.requestsTo(hpReportPath()))
        reports << QJsonDocument::fromJson(request.body).object();
    return reports;
}

QList<QJsonObject> CompetitionServer::resultReports() const
{
    QList<QJsonObject> reports;
    for (const HttpTestPeer::Request& request : peer.requests) {
        if (resultGameOf(pathOf(request.target)) != 0)
            reports << QJsonDocument::fromJson(request.body).object();
    }
    return reports;
}

QByteArray CompetitionServer::answerFor(const QByteArray& path) const
{
    if (path == "/divisions")
        return QByteArray(R"({"status":0,"divisions":[{"id":7,"name":")") + DIVISION + R"("}]})";
    if (path == "/user/login")
        return R"({"status":0,"token":"rehearsal-token"})";
    if (path == "/games/schedule")
        return QByteArray(R"({"status":0,"stage":"Final","round":1,"game_id":)")
            + QByteArray::number(currentGameId) + R"(,"red_team":{"id":)" + QByteArray::number(RED_TEAM_ID)
            + R"(,"name":")" + RED_TEAM + R"(","draw":"A1"},"blue_team":{"id":)"
            + QByteArray::number(BLUE_TEAM_ID) + R"(,"name":")" + BLUE_TEAM + R"(","draw":"B1"}})";
    return STATUS_OK;
}

HttpTestPeer::Reply CompetitionServer::reply(const HttpTestPeer::Request& request)
{
    const QByteArray path = pathOf(request.target);
    const int resultGame = resultGameOf(path);
    // Hit-point reports count only for the current game, result reports for any. After setGameId()
    // an hpreport for the former game is answered like an ordinary request, even in Refusing or
    // Hanging.
    const bool report = path == hpReportPath() || resultGame != 0;
    if (report && currentMode == Mode::Refusing) {
        emit requestAnswered(path, 503);
        return HttpTestPeer::answer(STATUS_REFUSED, 503);
    }
    if (report && currentMode == Mode::Hanging)
        return HttpTestPeer::hold();
    HttpTestPeer::Reply answer = HttpTestPeer::answerAfter(currentMode == Mode::Slow ? delayMs : 0,
                                                           answerFor(path));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // The callback outlives this call, so it holds copies of the path and body, not the request
    // reference.
    answer.answered = [this, path, resultGame, body] {
        if (resultGame != 0)
            taken << TakenResult{resultGame, body};
        emit requestAnswered(path, 200);
    };
    return answer;
}
