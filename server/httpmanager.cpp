/*
 * Exchanges JSON with the competition server over HTTP: it lists divisions, logs in, fetches the
 * current game and posts hit-point and result reports. The order matters, since requestLogin needs
 * the divisions from queryDivisions and the other requests need the token from the login. Each
 * kind of request owns one entry in pReplies, filled by track. Finished replies come back through
 * onReplyFinished, which frees that entry and passes the body to the matching handler; outcomes
 * end up in the shared token, divisions and game data and in signals.
 */
#include "httpmanager.h"

#include "consoleprint.h"
#include "matchphase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSettings>
#include <QUrl>

namespace {

// A member that is missing or does not convert reads as 0 or as "".
int readInt(const QJsonObject& object, const char* key)
{
    // The detour through QVariant also converts numbers sent as strings: "7" reads as 7, where
    // QJsonValue::toInt would give 0.
    return object.value(QLatin1String(key)).toVariant().toInt();
}

QString readString(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toVariant().toString();
}

WebTeam readTeam(const QJsonObject& object)
{
    WebTeam team;
    team.id = readInt(object, "id");
    team.name = readString(object, "name");
    team.draw = readString(object, "draw");
    return team;
}

// Parses a reply body that must be a JSON object; on failure error holds the
// parser's text.
bool parseObject(const QByteArray& data, QJsonObject& object, QString& error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = parseError.errorString();
        return false;
    }
    if (!document.isObject()) {
        error = QStringLiteral("not an object");
        return false;
    }
    object = document.object();
    return true;
}

// Builds one side of the hit-point report. Red starts at index 0 and blue at ROBOTS_PER_TEAM, so
// role_1 is the robot at firstIndex. A stored 0xFFFF is sent as -1, whereas 300 goes out as 300.
QJsonObject teamData(int teamId, int baseHp, const GameStatusRecord& status, int firstIndex)
{
    QJsonObject team;
    team.insert(QStringLiteral("team_id"), teamId);
    team.insert(QStringLiteral("team_hp"), baseHp);
    for (int role = 0; role < ROBOTS_PER_TEAM; ++role) {
        const int index = firstIndex + role;
        QJsonObject robot;
        robot.insert(QStringLiteral("hp"), status.robotHp[index] == 0xFFFF ? -1 : int(status.robotHp[index]));
        robot.insert(QStringLiteral("type"), int(status.robotType[index]));
        team.insert(QStringLiteral("role_%1").arg(role + 1), robot);
    }
    return team;
}

// Preparation seconds left while preparing, else the clock itself.
qint64 gameCountdown(quint32 timeLeft)
{
    return isPreparation(timeLeft) ? qint64(preparationSecondsLeft(timeLeft)) : qint64(timeLeft);
}

} // namespace

HttpManager::HttpManager(QObject* parent)
    : QObject(parent)
{
    const QSettings settings(QStringLiteral("Karvona"), QStringLiteral("BrakkoServer"));
    host = settings.value(QStringLiteral("WebServerHost")).toString();
    if (host.isEmpty())
        printConsole(QStringLiteral("web server host not set (setting WebServerHost)\n"));
    baseUrl = QStringLiteral("http://") + host + QStringLiteral(":3000");
    connect(&networkManager, &QNetworkAccessManager::finished, this, &HttpManager::onReplyFinished);
}

HttpManager::~HttpManager()
{
    // Pending replies are children of the access manager, which outlives
    // this body: keep them from calling back into a half-destroyed object.
    networkManager.disconnect(this);
    for (QNetworkReply*& reply : pReplies) {
        if (reply) {
            // Removes the error connection made in track; abort would otherwise call
            // onNetworkError from inside the destructor.
            reply->disconnect(this);
            reply->abort();
            reply = nullptr;
        }
    }
}

QString HttpManager::gameStatusText() const
{
    switch (nGameStatus) {
    case GAME_STATUS_READY:
        return tr("Ready");
    case GAME_STATUS_PREPARING:
        return tr("Preparing");
    case GAME_STATUS_FIGHTING:
        return tr("Fighting");
    case GAME_STATUS_VALIDATING:
        return tr("Validating");
    case GAME_STATUS_REPLAY:
        return tr("Replay");
    default:
        return QString();
    }
}

// Appends one encoded pair. Starting from an empty body, a with x&y gives a=x%26y, and b with 1
// then gives a=x%26y&b=1.
void HttpManager::appendFormField(QByteArray& body, const QString& key, const QString& value)
{
    if (!body.isEmpty())
        body += '&';
    body += QUrl::toPercentEncoding(key);
    body += '=';
    body += QUrl::toPercentEncoding(value);
}

// Clears the old list at once, so until the answer arrives requestLogin finds no division and
// sends nothing.
void HttpManager::queryDivisions()
{
    mapDivisions.clear();
    sendGet(REPLY_DIVISIONS, QStringLiteral("/divisions"));
}

// Drops the old token before anything else, which also blocks schedule and report requests until a
// login succeeds. An unknown division sends nothing and emits no signal.
void HttpManager::requestLogin(const QString& division, const QString& login, const QString& password)
{
    szToken.clear();
    if (!mapDivisions.contains(division))
        return;
    QJsonObject body;
    body.insert(QStringLiteral("login"), login);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("division_id"), mapDivisions.value(division));
    sendPost(REPLY_LOGIN, QStringLiteral("/user/login"), body);
}

void HttpManager::querySchedule()
{
    if (szToken.isEmpty())
        return;
    // The token is percent-encoded so that it cannot change the URL.
    sendGet(REPLY_SCHEDULE, QStringLiteral("/games/schedule?token=")
                                + QString::fromLatin1(QUrl::toPercentEncoding(szToken)));
}

// Reports the given hit points for the game last received by handleSchedule. A report still
// waiting for its answer is aborted by track in favour of the new one.
void HttpManager::postHpReport(const GameStatusRecord& status)
{
    if (szToken.isEmpty())
        return;
    QJsonObject body;
    body.insert(QStringLiteral("token"), szToken);
    body.insert(QStringLiteral("red_team_data"), teamData(webGame.red.id, status.redBaseHp, status, 0));
    body.insert(QStringLiteral("blue_team_data"),
                teamData(webGame.blue.id, status.blueBaseHp, status, ROBOTS_PER_TEAM));
    body.insert(QStringLiteral("game_countdown"), gameCountdown(status.timeLeft));
    body.insert(QStringLiteral("game_status"), nGameStatus);
    sendPost(REPLY_HP_REPORT, gamePath(webGame.gameId, "hpreport"), body);
}

// Unlike the other requests this one refuses while an earlier one is pending: replacing it would
// lose the answer for that game, and reportGameId can name only one. True means sent, not
// accepted; the outcome follows as resultReported, reportResultFailed or resultNotDelivered.
bool HttpManager::postResult(const ResultReport& report)
{
    if (szToken.isEmpty()) {
        printConsole(QStringLiteral("error:not login \n"));
        return false;
    }
    if (pReplies[REPLY_RESULT]) {
        printConsole(QStringLiteral("result report for game %1 not sent: game %2 awaits its answer\n")
                         .arg(report.gameId)
                         .arg(reportGameId));
        return false;
    }
    QJsonObject body;
    body.insert(QStringLiteral("token"), szToken);
    body.insert(QStringLiteral("winner_team_id"), report.winnerTeamId);
    body.insert(QStringLiteral("criterion"), report.criterion);
    body.insert(QStringLiteral("comment"), report.comment);
    reportGameId = report.gameId;
    sendPost(REPLY_RESULT, gamePath(report.gameId, "report_result"), body);
    return true;
}

QString HttpManager::gamePath(int gameId, const char* report)
{
    return QStringLiteral("/games/%1/").arg(gameId) + QLatin1String(report);
}

QNetworkRequest HttpManager::request(const QString& path) const
{
    QNetworkRequest request(QUrl(baseUrl + path));
    // A stalled transfer ends with an error after this time, so its slot is freed and a pending
    // result cannot block postResult for good.
    request.setTransferTimeout(TRANSFER_TIMEOUT_MS);
    // Requests carry the password and the token: never let a redirect take
    // them to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

void HttpManager::sendGet(ReplySlot slot, const QString& path)
{
    track(slot, networkManager.get(request(path)));
}

void HttpManager::sendPost(ReplySlot slot, const QString& path, const QJsonObject& body)
{
    QNetworkRequest post = request(path);
    // The content type the HTTP layer would choose by itself, set so that it
    // does not warn about it; the server has always been sent this one.
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    track(slot, networkManager.post(post, QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

void HttpManager::track(ReplySlot slot, QNetworkReply* reply)
{
    // A superseded reply is no longer waited for: it ends now and is dropped.
    QNetworkReply* superseded = pReplies[slot];
    // The new reply takes the slot before the old one is aborted. abort emits finished during the
    // call, and onReplyFinished must then find no slot for the old reply; in the opposite order it
    // would handle the abort as the answer to the current request.
    pReplies[slot] = reply;
    connect(reply, &QNetworkReply::errorOccurred, this, &HttpManager::onNetworkError);
    if (superseded)
        superseded->abort();
}

int HttpManager::slotOf(const QNetworkReply* reply) const
{
    for (int slot = 0; slot < REPLY_SLOT_COUNT; ++slot) {
        if (reply && pReplies[slot] == reply)
            return slot;
    }
    return -1;
}

void HttpManager::onNetworkError(QNetworkReply::NetworkError err)
{
    // sender() works only because this runs as a slot of the reply's own signal. The error comes
    // before finished, so the slot is still filled; -1 means a superseded reply.
    const int slot = slotOf(qobject_cast<QNetworkReply*>(sender()));
    printConsole(QStringLiteral("[%1\t]  Reply[%2] error:%3\r").arg(nErrorCount).arg(slot).arg(int(err)));
    ++nErrorCount;
}

void HttpManager::onReplyFinished(QNetworkReply* reply)
{
    const int slot = slotOf(reply);
    if (!reply)
        return;
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    // An HTTP status outside 2xx is a refusal like a network failure: its
    // body, whatever it holds, is not taken as the server's answer.
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Redirects are not followed, so a 302 arrives without a network error and only the status
    // check refuses it. Status 0 means that no HTTP answer came at all.
    const bool refused = reply->error() != QNetworkReply::NoError
        || (httpStatus != 0 && (httpStatus < 200 || httpStatus > 299));
    const QByteArray data = refused ? QByteArray() : body;
    // The reply is still in use by the signal being delivered, so it is deleted later from the
    // event loop rather than here.
    reply->deleteLater();
    if (slot < 0)
        return;

    // Freed before the handler runs, so that a receiver of its signals can send the next request
    // of that kind at once; postResult would refuse it otherwise.
    pReplies[slot] = nullptr;
    switch (slot) {
    case REPLY_DIVISIONS:
        handleDivisions(data);
        break;
    case REPLY_LOGIN:
        if (refused)
            emit loginResult(httpStatus != 0 ? httpStatus : STATUS_NO_REPLY);
        else
            handleLogin(data);
        break;
    case REPLY_SCHEDULE:
        handleSchedule(data);
        break;
    case REPLY_HP_REPORT:
        handleHpReport(data);
        break;
    case REPLY_RESULT:
        // Gets the raw body even on a refusal, because the server's own status may be inside it.
        handleResult(body, reply->error(), httpStatus);
        break;
    }
}

// A refused request arrives here as empty data and so ends in divisionsFailed. An answer with no
// entries is not a failure: it emits divisionsReply with false.
void HttpManager::handleDivisions(const QByteArray& data)
{
    if (data.size() < 5) {
        printConsole(QStringLiteral("divisions reply error!data size error\n"));
        emit divisionsFailed();
        return;
    }
    QJsonObject reply;
    QString error;
    if (!parseObject(data, reply, error)) {
        printConsole(QStringLiteral("divisions reply error!json parse error:%1\n").arg(error));
        emit divisionsFailed();
        return;
    }
    const QJsonArray divisions = reply.value(QLatin1String("divisions")).toArray();
    for (const QJsonValue& division : divisions) {
        const QJsonObject entry = division.toObject();
        mapDivisions[readString(entry, "name")] = readInt(entry, "id");
    }
    emit divisionsReply(!mapDivisions.isEmpty());
}

void HttpManager::handleLogin(const QByteArray& data)
{
    if (data.size() < 6 || data.size() > 63)
        return;
    QJsonObject reply;
    QString error;
    if (!parseObject(data, reply, error)) {
        printConsole(QStringLiteral("Login reply,json parse error = %1\n").arg(error));
        return;
    }
    const int status = readInt(reply, "status");
    if (status != 0) {
        printConsole(QStringLiteral("Login reply,status = %1\n").arg(status));
        emit loginResult(status);
        return;
    }
    // Status 0 without a token is reported as a failure, since schedule and report requests would
    // be dropped for lack of one.
    const QString token = readString(reply, "token");
    if (token.isEmpty()) {
        printConsole(QStringLiteral("Login reply without token\n"));
        emit loginResult(STATUS_NO_TOKEN);
        return;
    }
    // Stored before the signal, so that its receiver can query the schedule straight away.
    szToken = token;
    printConsole(QStringLiteral("Login OK\n"));
    emit loginResult(0);
}

void HttpManager::handleSchedule(const QByteArray& data)
{
    if (data.size() < 6)
        return;
    QJsonObject reply;
    QString error;
    if (!parseObject(data, reply, error)) {
        printConsole(QStringLiteral("Status reply,Json Parse Error:%1 \n").arg(error));
        return;
    }
    // A non-zero status resets the game and team ids, the round and the stage and emits nothing;
    // gameStatusReplied follows only a game that was read.
    if (readInt(reply, "status") != 0) {
        webGame.gameId = 0;
        webGame.round = 0;
        webGame.red.id = 0;
        webGame.blue.id = 0;
        webGame.stage.clear();
        return;
    }
    webGame.stage = readString(reply, "stage");
    webGame.round = readInt(reply, "round");
    webGame.gameId = readInt(reply, "game_id");
    webGame.red = readTeam(reply.value(QLatin1String("red_team")).toObject());
    webGame.blue = readTeam(reply.value(QLatin1String("blue_team")).toObject());
    emit gameStatusReplied();
}

void HttpManager::handleHpReport(const QByteArray& data)
{
    if (data.size() < 6)
        return;
    QJsonObject reply;
    QString error;
    if (!parseObject(data, reply, error)) {
        printConsole(QStringLiteral("hp report reply,json error = %1\n").arg(error));
        return;
    }
    // Rejected reports are only printed; no signal follows and nothing is sent again.
    const int status = readInt(reply, "status");
    if (status != 0)
        printConsole(QStringLiteral("hp report error,gameId = %1,status=%2\r").arg(webGame.gameId).arg(status));
}

// An answer with a status other than 0 is the server's refusal; no complete
// answer at all (not reachable, cut, timed out) is a loss on the network, and
// so is a gateway's error without the server's own status (502, 503, 504:
// the competition server behind it is down or busy, it has not refused).
void HttpManager::handleResult(const QByteArray& body, QNetworkReply::NetworkError error, int httpStatus)
{
    // A timeout gives resultNotDelivered. A 503 without a status does too, but a 503 carrying
    // {"status":4} gives reportResultFailed(4). A 404 without a status gives
    // reportResultFailed(404), and a 200 with status 0 gives resultReported.
    const bool httpRefusal = httpStatus != 0 && (httpStatus < 200 || httpStatus > 299);
    QJsonObject reply;
    QString parseError;
    const bool parsed = body.size() >= 6 && parseObject(body, reply, parseError);
    int status = parsed ? readInt(reply, "status") : 0;
    const bool gatewayError = httpStatus >= 502 && httpStatus <= 504 && status == 0;
    // With a network error, a 2xx status does not count as an answer: the reply may have been cut
    // after its headers arrived.
    if (error != QNetworkReply::NoError && (!httpRefusal || gatewayError)) {
        printConsole(QStringLiteral("Result not delivered,gameId = %1,network error %2,HTTP status %3\n")
                         .arg(reportGameId)
                         .arg(int(error))
                         .arg(httpStatus));
        emit resultNotDelivered(error);
        return;
    }
    // The server's own status when its answer carries one; an HTTP refusal
    // without one gives the HTTP status.
    if (httpRefusal && status == 0)
        status = httpStatus;
    if (status != 0) {
        printConsole(QStringLiteral("Result error,gameId = %1,HTTP status %2,status=%3\n")
                         .arg(reportGameId)
                         .arg(httpStatus)
                         .arg(status));
        emit reportResultFailed(status);
        return;
    }
    // Taken: an answer without a status reads as status 0.
    if (!parsed && !parseError.isEmpty())
        printConsole(QStringLiteral("Result reply,json error = %1\n").arg(parseError));
    printConsole(QStringLiteral("report result OK,gameId = %1\n").arg(reportGameId));
    emit resultReported();
}
