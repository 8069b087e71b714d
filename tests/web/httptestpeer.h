#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 standing in for the competition web
// server. It records every request and answers it through a handler, which
// can also hold a request unanswered or drop its connection.
class HttpTestPeer : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query, as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Reply {
        enum Action { Answer, Hold, Drop };
        Action action = Answer;
        int code = 200;
        QByteArray body;
        QByteArray location; // a Location header, for redirects
        int delayMs = 0;     // Answer: sent this long after the request came
        // Answer: called once the answer went out, not when the client left
        // before it.
        std::function<void()> answered;
    };
    using Handler = std::function<Reply(const Request&)>;

    static Reply answer(const QByteArray& body, int code = 200) { return {Reply::Answer, code, body}; }
    static Reply answerAfter(int delayMs, const QByteArray& body, int code = 200)
    {
        return {Reply::Answer, code, body, {}, delayMs};
    }
    static Reply hold() { return {Reply::Hold, 0, {}}; }
    static Reply drop() { return {Reply::Drop, 0, {}}; }

    explicit HttpTestPeer(QObject* parent = nullptr);
    ~HttpTestPeer() override;
    bool listen(quint16 port = 3000);
    void close(); // stops listening and drops every connection

    void setHandler(Handler handler) { this->handler = std::move(handler); }
    // Answers every request of this path (without query) with body.
    void route(const QByteArray& path, const QByteArray& body);
    // Answers the held requests in arrival order; returns how many were open.
    int answerHeld(const QByteArray& body);
    int heldCount() const { return held.size(); }

    QList<Request> requests;
    QList<Request> requestsTo(const QByteArray& path) const;

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    static void send(QTcpSocket* socket, int code, const QByteArray& body, const QByteArray& location = {});

    QTcpServer server;
    Handler handler;
    QMap<QByteArray, QByteArray> routes;
    QMap<QTcpSocket*, QByteArray> buffers;
    QList<QTcpSocket*> held;
};

QByteArray pathOf(const QByteArray& target);
