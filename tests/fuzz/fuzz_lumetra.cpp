// Lumetra's receiver-reply path: the video receiver's bytes arrive on the
// pseudo-terminal that Lumetra opened as its saved port, in several reads,
// and every reply cut from them becomes a status row.

#include "fuzzsplit.h"
#include "lumetraconfig.h"
#include "ptypair.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QApplication* application = nullptr;
PtyPair* receiver = nullptr;
LumetraConfig* window = nullptr;
QLabel* byteCount = nullptr;
long long bytesSent = 0;

// Lumetra counts every byte it reads in its status label.
bool waitUntilRead()
{
    const QString expected = QString("%1 bytes received").arg(bytesSent);
    QElapsedTimer waited;
    waited.start();
    while (byteCount->text() != expected) {
        if (waited.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    application = new QApplication(*argc, *argv);
    receiver = new PtyPair;
    qputenv("KARVONA_SIMULATED_PORTS", (receiver->portName() + "=1a86:7523").toLocal8Bit());
    QSettings("Karvona", "LumetraConfig").setValue("portName", receiver->portName());
    window = new LumetraConfig;
    window->show();
    byteCount = window->findChild<QLabel*>("label_connect_status");
    if (!byteCount)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const FuzzPiece& piece : splitIntoReads(data, size, 6)) {
        if (!receiver->send(QByteArray(reinterpret_cast<const char*>(piece.data), qsizetype(piece.size))))
            std::abort();
        bytesSent += qsizetype(piece.size);
        if (!waitUntilRead())
            std::abort();
    }
    return 0;
}
