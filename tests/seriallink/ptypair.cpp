/*
 * Opens a pseudo-terminal and keeps both ends: sending and receiving go through the master, while
 * waitQueued looks at the slave's input queue. The slave stays open here too, so the terminal
 * survives when the code under test closes its own handle. The master does not block, so poll and
 * the deadlines decide how long a call waits. After hangUp the master is gone for good, and the
 * destructor may call it again without harm.
 */
#include "ptypair.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

PtyPair::PtyPair()
{
    char path[128] = {};
    if (openpty(&masterFd, &slaveFd, path, nullptr, nullptr) < 0) {
        masterFd = slaveFd = -1;
        return;
    }
    fcntl(masterFd, F_SETFL, fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    // The size of the literal counts its closing zero, hence the 1: "/dev/pts/3" becomes "pts/3".
    name = QString::fromLocal8Bit(path).mid(int(sizeof("/dev/") - 1));
}

PtyPair::~PtyPair()
{
    hangUp();
    if (slaveFd >= 0)
        ::close(slaveFd);
}

std::wstring PtyPair::devicePath() const
{
    return L"\\\\.\\" + name.toStdWString();
}

bool PtyPair::send(const QByteArray& bytes, int timeoutMs)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(masterFd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        pollfd fd{masterFd, POLLOUT, 0};
        // EAGAIN means the terminal is full and worth waiting for; other errors end the call.
        if (n < 0 && errno != EAGAIN)
            return false;
        if (::poll(&fd, 1, timeoutMs) <= 0)
            return false;
    }
    return true;
}

bool PtyPair::waitQueued(int count, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        int queued = 0;
        if (ioctl(slaveFd, FIONREAD, &queued) == 0 && queued >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

QByteArray PtyPair::receive(int count, int timeoutMs)
{
    QByteArray result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    while (result.size() < count) {
        ssize_t n = ::read(masterFd, buffer, sizeof buffer);
        if (n > 0) {
            result.append(buffer, qsizetype(n));
            continue;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Checked only when a read gave nothing, so a time-out of 0 still collects what is queued.
        if (left.count() <= 0)
            break;
        pollfd fd{masterFd, POLLIN, 0};
        ::poll(&fd, 1, int(left.count()));
    }
    return result;
}

void PtyPair::drain()
{
    char buffer[4096];
    while (::read(masterFd, buffer, sizeof buffer) > 0) {
    }
}

void PtyPair::hangUp()
{
    if (masterFd >= 0) {
        ::close(masterFd);
        masterFd = -1;
    }
}
