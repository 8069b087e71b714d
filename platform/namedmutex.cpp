#include "namedmutex.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// "Global\KarvonaServerInstance" -> "/tmp/Global_KarvonaServerInstance.lock"
std::string lockFileFor(const std::string& name)
{
    std::string file = name;
    for (char& c : file) {
        if (c == '\\' || c == '/')
            c = '_';
    }
    return "/tmp/" + file + ".lock";
}

// Opens the lock file read-only, creating it when missing. An existing file
// is opened without O_CREAT: in the sticky /tmp the kernel refuses O_CREAT on
// another user's file (fs.protected_regular), and a second user's console
// would then start beside the first.
int openLockFile(const std::string& path)
{
    for (;;) {
        int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file >= 0 || errno != ENOENT)
            return file;
        file = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file >= 0 || errno != EEXIST)
            return file;
    }
}

} // namespace

NamedMutex::NamedMutex(const std::string& name)
    : path(lockFileFor(name))
{
}

NamedMutex::~NamedMutex()
{
    release();
}

int NamedMutex::acquire()
{
    if (fd >= 0)
        return 0;
    // Read-only is enough for flock, and lets every user open the one file.
    const int file = openLockFile(path);
    if (file < 0)
        return errno;
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(file);
        return error == EWOULDBLOCK ? kAlreadyExists : error;
    }
    fd = file;
    return 0;
}

void NamedMutex::release()
{
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
}
