#pragma once

#include "gamestatusrecord.h"
#include "resultreport.h"
#include "webgame.h"

#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QString>

class QJsonObject;

// The match status reported to the web server as "game_status".
enum GameStatus {
    GAME_STATUS_READY = 0,
    GAME_STATUS_PREPARING = 1,
    GAME_STATUS_FIGHTING = 2,
    GAME_STATUS_VALIDATING = 3,
    GAME_STATUS_REPLAY = 4
};

// The console's client of the competition web server: divisions, login,
// the scheduled game, the live hit-point report and the result report, as
// HTTP requests with JSON bodies to http://<WebServerHost>:3000. Each kind
// of request has at most one reply pending; a newer request of the same kind
// aborts the older one (a result report waits for its answer instead), and
// every request gives up after a few seconds.
class HttpManager : public QObject
{
    Q_OBJECT
public:
    // The index of each kind of request in pReplies.
    enum ReplySlot {
        REPLY_DIVISIONS = 0,
        REPLY_LOGIN = 1,
        REPLY_SCHEDULE = 2,
        REPLY_HP_REPORT = 3,
        REPLY_RESULT = 4,
        REPLY_SLOT_COUNT = 5
    };
    // Carried by loginResult when the server gave no usable status of its
    // own: a login accepted without a token, or no answer at all (not
    // reachable, or the transfer timed out).
    static constexpr int STATUS_NO_TOKEN = -1;
    static constexpr int STATUS_NO_REPLY = -2;
    static constexpr int TRANSFER_TIMEOUT_MS = 5000;

    explicit HttpManager(QObject* parent = nullptr);
    ~HttpManager() override;

    void queryDivisions();
    void requestLogin(const QString& division, const QString& login, const QString& password);
    void querySchedule();
    void postHpReport(const GameStatusRecord& status);
    // Sends the report; false, sending nothing, when not logged in or while
    // the reply to an earlier report is awaited (never two at once).
    bool postResult(const ResultReport& report);

    const QMap<QString, int>& divisions() const { return mapDivisions; }
    const WebGame& currentGame() const { return webGame; }
    bool isLoggedIn() const { return !szToken.isEmpty(); }
    void setGameStatus(int status) { nGameStatus = status; }
    int gameStatus() const { return nGameStatus; }
    QString gameStatusText() const;
    // The configured host of the web server (setting WebServerHost), empty
    // when none is set.
    const QString& serverHost() const { return host; }

    // Appends key=value, both percent-encoded UTF-8, to a form body.
    static void appendFormField(QByteArray& body, const QString& key, const QString& value);

signals:
    void divisionsReply(bool bOK);
    // 0 logged in; else the server's status, the HTTP status of a refused
    // request, or one of the values above.
    void loginResult(int status);
    void gameStatusReplied();
    // The answer to a result report: taken (status 0, or an answer without
    // a status); refused with a status (the server's own, else the HTTP
    // status); or lost on the network (not reachable, no answer in time, a
    // gateway's 502-504 without the server's status), with the error: a
    // report that timed out may have reached the server.
    void resultReported();
    void reportResultFailed(int status);
    void resultNotDelivered(QNetworkReply::NetworkError error);
    // The divisions query got no usable reply: the server is not reachable,
    // refused it, or answered something else.
    void divisionsFailed();

private slots:
    void onReplyFinished(QNetworkReply* reply);
    void onNetworkError(QNetworkReply::NetworkError err);

private:
    QNetworkRequest request(const QString& path) const;
    void sendGet(ReplySlot slot, const QString& path);
    void sendPost(ReplySlot slot, const QString& path, const QJsonObject& body);
    void track(ReplySlot slot, QNetworkReply* reply);
    int slotOf(const QNetworkReply* reply) const;
    static QString gamePath(int gameId, const char* report);

    void handleDivisions(const QByteArray& data);
    void handleLogin(const QByteArray& data);
    void handleSchedule(const QByteArray& data);
    void handleHpReport(const QByteArray& data);
    void handleResult(const QByteArray& body, QNetworkReply::NetworkError error, int httpStatus);

    QNetworkAccessManager networkManager;
    QNetworkReply* pReplies[REPLY_SLOT_COUNT] = {};
    QMap<QString, int> mapDivisions;
    QString szToken;
    WebGame webGame;
    int reportGameId = 0; // the game of the result report sent last
    int nGameStatus = GAME_STATUS_READY;
    QString host;
    QString baseUrl;
    int nErrorCount = 0;
};
