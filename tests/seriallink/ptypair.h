#pragma once
// A pseudo-terminal pair standing in for a USB serial adapter: the test holds
// the master side and plays the device; the code under test opens the slave
// through its device path "\\.\pts/N".

#include <QByteArray>
#include <QString>

#include <string>

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isOpen() const { return masterFd >= 0; }
    QString portName() const { return name; } // "pts/N"
    std::wstring devicePath() const;          // L"\\.\pts/N"
    int slave() const { return slaveFd; }

    // Writes to the master, as the device sends; true when all went out
    // before the terminal stayed full for timeoutMs.
    bool send(const QByteArray& bytes, int timeoutMs = 2000);
    // Waits until the slave side has at least `count` bytes queued for reading.
    bool waitQueued(int count, int timeoutMs = 2000) const;
    // Reads what the code under test wrote, until `count` bytes came or the
    // time-out passed.
    QByteArray receive(int count, int timeoutMs = 2000);
    // Reads and drops everything the slave side has written so far.
    void drain();
    // Closes the master: the device is unplugged.
    void hangUp();

private:
    int masterFd = -1;
    int slaveFd = -1;
    QString name;
};
