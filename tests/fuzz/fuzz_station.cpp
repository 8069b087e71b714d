// The station's message walker with its TCP reassembly and its slices: a
// console stand-in on 127.0.0.1:5555 (inside the private network) writes the
// input to the logged-in station in several writes, each read on its own;
// the same bytes then go through the station's datagram path as one datagram.

#include "cutmessage.h"
#include "fuzzsplit.h"
#include "karvonaaccess.h"

#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>

namespace {

QApplication* application = nullptr;
Karvona* station = nullptr;
QTcpServer* console = nullptr;
QTcpSocket* link = nullptr;
int inputsSinceClear = 0;

// The capture preview is not beside the fuzzer: its error box is answered.
void answerBoxes()
{
    auto* timer = new QTimer(application);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    timer->start(5);
}

// Logs the station in again whenever the link went down.
void ensureLoggedIn()
{
    if (link && link->state() == QAbstractSocket::ConnectedState && Access::connected(*station))
        return;
    delete link;
    link = nullptr;
    Access::loginRequest(*station, 0);
    if (!console->waitForNewConnection(5000))
        std::abort();
    link = console->nextPendingConnection();
    if (!link)
        std::abort();
}

void writeToStation(const char* bytes, qint64 size)
{
    link->write(bytes, size);
    if (!link->waitForBytesWritten(2000))
        std::abort();
    Access::tcpSocket(*station)->waitForReadyRead(50);
    if (Access::tcpBacklog(*station).size() > NET_MAX_MESSAGE)
        std::abort();
}

// The slices of a long read that are still queued are walked.
void walkQueuedSlices()
{
    NetMessage message;
    for (int round = 0; round < 1000 && NetMessageWalker(Access::tcpBacklog(*station)).next(message); ++round)
        QCoreApplication::processEvents();
}

// A message that the previous input left cut is completed.
void finishCutMessage()
{
    walkQueuedSlices();
    for (int round = 0; round < 3 && !Access::tcpBacklog(*station).isEmpty(); ++round) {
        const QByteArray zeros = zerosToCompleteMessage(Access::tcpBacklog(*station));
        writeToStation(zeros.constData(), zeros.size());
        walkQueuedSlices();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    application = new QApplication(*argc, *argv);
    QSettings settings("Karvona", "BrakkoClient");
    settings.setValue("ServerAddress", "127.0.0.1");
    settings.setValue("RobotName", "Fuzz");
    settings.setValue("RobotId", "2");
    settings.setValue("Team", 0);
    settings.sync();
    console = new QTcpServer;
    if (!console->listen(QHostAddress::LocalHost, SERVER_TCP_PORT))
        std::abort();
    answerBoxes();
    station = new Karvona;
    Access::stopWatchdog(*station);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ensureLoggedIn();
    for (const FuzzPiece& piece : splitIntoReads(data, size, 8))
        writeToStation(reinterpret_cast<const char*>(piece.data), qint64(piece.size));
    finishCutMessage();
    link->readAll();
    Access::parse(*station, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Let the HUD's timers, fades and deferred deletes run; the message
    // panel is cleared now and then, as a match start does.
    QCoreApplication::processEvents();
    if (++inputsSinceClear == 500) {
        inputsSinceClear = 0;
        station->findChild<QTextEdit*>("messagePanel")->clear();
    }
    return 0;
}
