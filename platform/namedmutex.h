#pragma once

#include <string>

// A machine-wide named mutex: an exclusive flock on a lock file in /tmp named
// after the mutex. The lock is held until release() or the end of the process,
// so a crashed holder never leaves it taken.
class NamedMutex
{
public:
    // Result of acquire() when another process holds the mutex (the Win32
    // ERROR_ALREADY_EXISTS).
    static constexpr int kAlreadyExists = 183;

    explicit NamedMutex(const std::string& name);
    ~NamedMutex();

    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Takes the mutex for this process: 0 when taken, kAlreadyExists when
    // another process holds it, otherwise the errno of the failed open or lock.
    int acquire();
    void release();

    bool isHeld() const { return fd >= 0; }
    const std::string& lockFilePath() const { return path; }

private:
    std::string path;
    int fd = -1;
};
