/*
 * Reads each link device on a thread of its own, cuts the bytes into frames and hands the good
 * ones to the thread this object lives in, which logs a line and multicasts a robot status
 * datagram for each. The hand-over blocks the reader until handleFrame returns, so the log, the
 * socket and the previous times need no lock. Beside this, a timer multicasts a 49-byte match
 * status every 50 ms, and stations are accepted and their bytes thrown away.
 */
#include "floorconsole.h"

#include "frameformat.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <chrono>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QHostAddress kStatusGroup(QStringLiteral("239.255.43.22"));
constexpr quint16 kStatusPort = 53628;

// Cut to 32 bits, the count wraps after about 49.7 days; unsigned subtraction still gives the
// right interval, for example 10 ms from 4294967290 to 4.
std::uint32_t nowMs()
{
    return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

} // namespace

FloorConsole::FloorConsole(const QStringList& portNames)
{
    timingLog.setFileName(QStringLiteral("floor_433.log"));
    timingLog.open(QIODevice::WriteOnly | QIODevice::Truncate);
    multicast.bind(QHostAddress::AnyIPv4, 0);
    multicast.setSocketOption(QAbstractSocket::MulticastTtlOption, 6);
    stations.listen(QHostAddress::AnyIPv4, 5555);
    connect(&stations, &QTcpServer::newConnection, this, &FloorConsole::acceptStation);
    connect(&statusTick, &QTimer::timeout, this, [this] {
        const QByteArray status(49, '\0');
        multicast.writeDatagram(status, kStatusGroup, kStatusPort);
    });
    statusTick.start(50);
    // The signal carries a pointer into the reader's stack, which stays valid only because the
    // emit waits for the slot. Emitting from this object's own thread would deadlock.
    connect(this, &FloorConsole::frameReceived, this, &FloorConsole::handleFrame, Qt::BlockingQueuedConnection);

    stopFd = eventfd(0, EFD_CLOEXEC);
    for (const QString& name : portNames) {
        const int fd = ::open(("/dev/" + name).toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(name));
            continue;
        }
        termios settings {};
        tcgetattr(fd, &settings);
        // Raw mode keeps the terminal from echoing or translating bytes, which would damage binary
        // frames.
        cfmakeraw(&settings);
        tcsetattr(fd, TCSANOW, &settings);
        links.push_back(fd);
        // Counted before the thread starts, so the destructor can't see zero while a reader is
        // still to run.
        ++runningThreads;
        threads.emplace_back([this, fd] {
            readLink(fd);
            --runningThreads;
        });
    }
}

FloorConsole::~FloorConsole()
{
    const std::uint64_t one = 1;
    // No reader takes the value out, so the one write stays readable and wakes them all.
    [[maybe_unused]] const ssize_t written = write(stopFd, &one, sizeof one);
    // A thread waiting in the hand-over would wait for an event loop that
    // has ended: its call is dropped, which lets it go, until all have ended.
    disconnect(this, &FloorConsole::frameReceived, this, &FloorConsole::handleFrame);
    while (runningThreads > 0) {
        // Repeated because a reader may post one more call just after a removal.
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (std::thread& thread : threads)
        thread.join();
    // Closed only after the joins, so no reader polls a descriptor that is gone or reused.
    for (const int fd : links)
        ::close(fd);
    ::close(stopFd);
}

void FloorConsole::readLink(int fd)
{
    std::vector<unsigned char> received;
    unsigned char chunk[4096];
    unsigned char frame[SHORT_FRAME_MAX_LENGTH];
    for (;;) {
        pollfd waited[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(waited, 2, -1) < 0 || (waited[1].revents & POLLIN) || (waited[0].revents & (POLLHUP | POLLERR)))
            return;
        const ssize_t read = ::read(fd, chunk, sizeof chunk);
        if (read <= 0)
            continue;
        received.insert(received.end(), chunk, chunk + read);
        int status = FRAME_BAD_CRC;
        // An incomplete tail stays in received for the next read: of 25 bytes holding one 19-byte
        // frame, 6 remain. Damaged frames are dropped and the loop goes on.
        while (status != FRAME_NONE && received.size() >= 11) {
            const std::uint32_t consumed = extractFrame(received.data(), std::uint32_t(received.size()), frame, &status);
            received.erase(received.begin(), received.begin() + consumed);
            if (status == FRAME_OK)
                emit frameReceived(frame);
        }
    }
}

// The timing-log line, flushed, and the robot status datagram: address,
// hpWord, spare, weak-point flags and the three map coordinates.
void FloorConsole::handleFrame(const unsigned char* frame)
{
    const std::uint8_t address = frame[3];
    const std::uint32_t now = nowMs();
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%d\t\t%u \r\n", address >> 4, now - previousMs[address]);
    previousMs[address] = now;
    timingLog.write(line, length);
    timingLog.flush();

    // The length, 20, stands low byte first and counts what follows the 5-byte header.
    unsigned char datagram[25] = {0, 255, 2, 20, 0};
    datagram[5] = address;
    // Two bytes of hpWord, the spare byte and four of flags; the 12 coordinate bytes stay zero.
    // The spare byte is what the benchmark's receiver matches reports by.
    std::memcpy(datagram + 6, frame + 6, 7);
    multicast.writeDatagram(reinterpret_cast<const char*>(datagram), sizeof datagram, kStatusGroup, kStatusPort);
}

void FloorConsole::acceptStation()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* station = stations.nextPendingConnection())
        connect(station, &QTcpSocket::readyRead, station, [station] { station->readAll(); });
}
