// The console's message walker with its TCP reassembly: a station connects
// to the console window on 127.0.0.1:5555 (inside the private network) and
// writes the input in several writes, each read by the console on its own.
// One connection serves the inputs until the console closes it.

#include "brakkoserver.h"
#include "datamanager.h"
#include "cutmessage.h"
#include "fuzzsplit.h"
#include "netprotocol.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <sys/ioctl.h>

struct BrakkoServerTestAccess {
    static QByteArray partial(BrakkoServer& w, QTcpSocket* socket)
    {
        return w.stationConnections.value(socket).partialMessage;
    }
};

namespace {

QApplication* application = nullptr;
BrakkoServer* console = nullptr;

// The console's end of a station's connection.
QTcpSocket* consoleSide(const QTcpSocket& station)
{
    for (QTcpSocket* socket : console->findChildren<QTcpSocket*>()) {
        if (socket->peerPort() == station.localPort() && socket->state() == QAbstractSocket::ConnectedState)
            return socket;
    }
    return nullptr;
}

// Runs the console's loop until it has read everything sent so far.
// The console deletes its end of a connection it closed: side may go.
bool waitUntilRead(const QPointer<QTcpSocket>& side)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!side || side->state() != QAbstractSocket::ConnectedState)
            return true;
        int queued = 0;
        if (ioctl(int(side->socketDescriptor()), FIONREAD, &queued) == 0 && queued == 0 && side->bytesAvailable() == 0)
            return true;
        if (waited.elapsed() > 5000)
            return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QTemporaryDir work;
    qputenv("XDG_CONFIG_HOME", (work.path() + "/config").toLocal8Bit());
    QDir(work.path()).mkdir("databases");
    QDir::setCurrent(work.path());
    application = new QApplication(*argc, *argv);
    console = new BrakkoServer;
    console->show();
    return 0;
}

// The station's connection, made again whenever the console closed it.
QTcpSocket* connectedStation(QPointer<QTcpSocket>& side)
{
    static QTcpSocket* station = nullptr;
    if (station && station->state() == QAbstractSocket::ConnectedState && side
        && side->state() == QAbstractSocket::ConnectedState)
        return station;
    delete station;
    station = new QTcpSocket;
    station->connectToHost(QHostAddress::LocalHost, SERVER_TCP_PORT);
    if (!station->waitForConnected(5000))
        std::abort();
    QElapsedTimer waited;
    waited.start();
    while (!(side = consoleSide(*station))) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (waited.elapsed() > 5000)
            std::abort();
    }
    return station;
}

void send(QTcpSocket* station, const QPointer<QTcpSocket>& side, const char* bytes, qint64 size)
{
    station->write(bytes, size);
    station->waitForBytesWritten(2000);
    if (!waitUntilRead(side))
        std::abort();
    if (side && BrakkoServerTestAccess::partial(*console, side).size() >= NET_MAX_MESSAGE)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QPointer<QTcpSocket> side;
    QTcpSocket* station = connectedStation(side);
    for (const FuzzPiece& piece : splitIntoReads(data, size, 8)) {
        if (!side || station->state() != QAbstractSocket::ConnectedState || side->state() != QAbstractSocket::ConnectedState)
            return 0;
        send(station, side, reinterpret_cast<const char*>(piece.data), qint64(piece.size));
    }
    // A message the input left cut is completed.
    for (int round = 0; round < 3 && side && side->state() == QAbstractSocket::ConnectedState; ++round) {
        const QByteArray cut = BrakkoServerTestAccess::partial(*console, side);
        if (cut.isEmpty())
            break;
        const QByteArray zeros = zerosToCompleteMessage(cut);
        send(station, side, zeros.constData(), zeros.size());
    }
    station->readAll();
    return 0;
}
