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
    const Mode previous = currentMode;
    currentMode = mode;
    delayMs = delay;
    if (mode == Mode::Unreachable)
        peer.close();
    else if (previous == Mode::Unreachable)
        peer.listen(port);
}

QByteArray CompetitionServer::hpReportPath()
{
    return "/games/" + QByteArray::number(GAME_ID) + "/hpreport";
}

QByteArray CompetitionServer::resultPath()
{
    return "/games/" + QByteArray::number(GAME_ID) + "/report_result";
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
    for (const HttpTestPeer::Request& request : peer.requestsTo(resultPath()))
        reports << QJsonDocument::fromJson(request.body).object();
    return reports;
}

QByteArray CompetitionServer::answerFor(const QByteArray& path) const
{
    if (path == "/divisions")
        return QByteArray(R"({"status":0,"divisions":[{"id":7,"name":")") + DIVISION + R"("}]})";
    if (path == "/user/login")
        return R"({"status":0,"token":"rehearsal-token"})";
    if (path == "/games/schedule")
        return QByteArray(R"({"status":0,"stage":"Final","round":1,"game_id":)") + QByteArray::number(GAME_ID)
            + R"(,"red_team":{"id":)" + QByteArray::number(RED_TEAM_ID) + R"(,"name":")" + RED_TEAM
            + R"(","draw":"A1"},"blue_team":{"id":)" + QByteArray::number(BLUE_TEAM_ID) + R"(,"name":")"
            + BLUE_TEAM + R"(","draw":"B1"}})";
    return STATUS_OK;
}

HttpTestPeer::Reply CompetitionServer::reply(const HttpTestPeer::Request& request)
{
    const QByteArray path = pathOf(request.target);
    const bool report = path == hpReportPath() || path == resultPath();
    if (currentMode == Mode::Refusing && report) {
        emit requestAnswered(path, 503);
        return HttpTestPeer::answer(STATUS_REFUSED, 503);
    }
    if (path == resultPath())
        ++accepted;
    emit requestAnswered(path, 200);
    if (currentMode == Mode::Slow)
        return HttpTestPeer::answerAfter(delayMs, answerFor(path));
    return HttpTestPeer::answer(answerFor(path));
}
