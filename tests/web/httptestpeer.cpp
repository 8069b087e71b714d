/*
 * Accepts loopback connections, cuts the bytes of each into HTTP requests, records them and lets a
 * replaceable handler choose the reply. Bytes gather in one buffer per socket until a whole
 * request is there; the handler's Reply is then sent at once or after a delay, parks the socket in
 * held, or aborts the connection. The connection stays open after an answer, so one socket can
 * carry several requests in turn.
 */
#include "httptestpeer.h"

#include <QTcpSocket>
#include <QTimer>

QByteArray pathOf(const QByteArray& target)
{
    const int query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

HttpTestPeer::HttpTestPeer(QObject* parent)
    : QObject(parent)
{
    connect(&server, &QTcpServer::newConnection, this, &HttpTestPeer::onNewConnection);
    // Routes are looked up when a request comes, so route() can change an answer while the peer
    // runs. Once setHandler() has replaced this lambda, the routes no longer matter.
    handler = [this](const Request& request) {
        const QByteArray path = pathOf(request.target);
        if (routes.contains(path))
            return answer(routes.value(path));
        return answer(R"({"status":404})", 404);
    };
}

HttpTestPeer::~HttpTestPeer()
{
    // The sockets die with the server, after these members: detach them first.
    for (QTcpSocket* socket : buffers.keys())
        socket->disconnect(this);
}

bool HttpTestPeer::listen(quint16 port)
{
    return server.listen(QHostAddress::LocalHost, port);
}

void HttpTestPeer::close()
{
    server.close();
    // abort() emits disconnected at once and that slot removes the socket from buffers; keys() is
    // a copy, so the loop survives it.
    for (QTcpSocket* socket : buffers.keys())
        socket->abort();
    held.clear();
}

void HttpTestPeer::route(const QByteArray& path, const QByteArray& body)
{
    routes.insert(path, body);
}

int HttpTestPeer::answerHeld(const QByteArray& body)
{
    int answered = 0;
    // Taken out of held before anything is sent, so no request is answered twice.
    const QList<QTcpSocket*> waiting = held;
    held.clear();
    for (QTcpSocket* socket : waiting) {
        if (socket->state() == QAbstractSocket::ConnectedState) {
            send(socket, 200, body);
            ++answered;
        }
    }
    return answered;
}

QList<HttpTestPeer::Request> HttpTestPeer::requestsTo(const QByteArray& path) const
{
    QList<Request> matching;
    for (const Request& request : requests) {
        if (pathOf(request.target) == path)
            matching << request;
    }
    return matching;
}

void HttpTestPeer::onNewConnection()
{
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers.remove(socket);
            held.removeAll(socket);
            socket->deleteLater();
        });
    }
}

void HttpTestPeer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length", "0").toInt();
        // The body is incomplete: the buffer stays as it is and the next readyRead parses the
        // header again. With headerEnd 100 and a length of 20, 124 bytes are needed.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        // Removed before the handler runs, so a following request in the same read starts at index
        // 0 in the next round.
        buffer.remove(0, headerEnd + 4 + length);
        requests << request;

        const Reply reply = handler(request);
        if (reply.action == Reply::Hold) {
            held << socket;
        } else if (reply.action == Reply::Drop) {
            socket->abort();
            // The abort has already removed this socket's entry from buffers, so the buffer
            // reference is dead and the loop must not go on.
            return;
        } else if (reply.delayMs > 0) {
            // With the socket as context the timer dies with it; the state check covers a client
            // that left while the socket object still exists.
            QTimer::singleShot(reply.delayMs, socket, [socket, reply] {
                if (socket->state() != QAbstractSocket::ConnectedState)
                    return;
                send(socket, reply.code, reply.body, reply.location);
                if (reply.answered)
                    reply.answered();
            });
        } else {
            send(socket, reply.code, reply.body, reply.location);
            if (reply.answered)
                reply.answered();
        }
    }
}

void HttpTestPeer::send(QTcpSocket* socket, int code, const QByteArray& body, const QByteArray& location)
{
    // The connection is not closed after the reply, so the client finds the end of the body by
    // Content-Length.
    QByteArray response = "HTTP/1.1 " + QByteArray::number(code) + (code == 200 ? " OK" : " Error")
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size());
    if (!location.isEmpty())
        response += "\r\nLocation: " + location;
    response += "\r\n\r\n" + body;
    socket->write(response);
}
