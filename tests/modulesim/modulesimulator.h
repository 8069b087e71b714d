#pragma once

#include "modulepayloads.h"
#include "portenumerator.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Plays one USB serial link device and the referee modules behind it on a
// pseudo-terminal: the simulator holds the master side, the console opens the
// slave ("pts/N") as its serial port. The modules send status reports (on
// request or periodically), answer the weak-point commands, and every frame
// the console writes is recorded. Failure modes are switches, so that a test
// states what it breaks.
//
// Bytes written while no program has the slave open are lost, as on a real
// adapter whose port is closed.
class ModuleSimulator
{
public:
    struct ReceivedCommand {
        std::uint8_t sequence = 0;
        std::uint8_t address = 0;
        std::uint8_t command = 0;
        QByteArray data;
        QByteArray frame;
        std::int64_t receivedNs = 0;   // steady clock
    };
    struct WrittenReport {
        std::uint8_t address = 0;
        std::uint32_t number = 0;      // a numbered report's number; its low byte is the spare byte
        std::int64_t writtenNs = 0;    // steady clock
    };

    static constexpr std::uint8_t ACK_OK = 0x01;

    ModuleSimulator();
    ~ModuleSimulator();
    ModuleSimulator(const ModuleSimulator&) = delete;
    ModuleSimulator& operator=(const ModuleSimulator&) = delete;

    bool isOpen() const { return masterFd >= 0; }
    QString portName() const { return slaveName; }
    // The port as the enumerator reports a link device, and its entry for
    // KARVONA_SIMULATED_PORTS.
    PortInfo portInfo() const;
    QString simulatedPortsEntry() const;

    // Modules. A module reports with its own frame counter in `sequence`.
    void addModule(std::uint8_t address, std::uint32_t moduleId, std::uint16_t hp);
    void setHp(std::uint8_t address, std::uint16_t hp);
    void setWeakpointFlags(std::uint8_t address, std::uint32_t flags);
    // One status report of the module now; false when it was not written.
    bool sendReport(std::uint8_t address);
    // A hit: hit points minus damage (not below 0) on the armour position,
    // reported at once.
    bool hit(std::uint8_t address, int position, int damage);
    // Any short frame, and raw bytes, written as they are.
    bool writeFrame(std::uint8_t address, std::uint8_t command, const QByteArray& data);
    bool writeRaw(const QByteArray& bytes);

    // Every module reports this many times a second until stopped, the
    // modules spread evenly over the period.
    void startReporting(int framesPerSecond);
    void stopReporting();

    // Failure switches.
    void setSilent(std::uint8_t address, bool silent);     // no periodic reports
    void setGarbageBeforeFrames(int byteCount);            // junk (never 0x5A) before each frame
    void setDamageEvery(int n);                            // every n-th frame has a wrong CRC-16; 0 off
    void setWeakpointReplies(bool answer);                 // answer the weak-point commands
    void setShortReplies(bool truncated);                  // replies one byte short of their layout
    bool setBusy(bool busy);                               // another program holds the port exclusively
    // Takes no bytes from the console for a while, its receive queue full,
    // so that the console's writes wait; false when the queue could not be filled.
    bool stallReading(int milliseconds);
    // The spare byte carries the low byte of the report number, and every
    // report written is logged; the rest of the report stays as set, so that
    // the console shows what it would on match day.
    void setNumberedReports(bool numbered);

    // Whether a program has the slave open (a console attached).
    bool isAttached() const;
    bool waitForAttached(int timeoutMs) const;

    QList<ReceivedCommand> receivedCommands() const;
    bool waitForCommands(int count, int timeoutMs) const;
    void clearReceivedCommands();
    QVector<WrittenReport> writtenReports() const;
    int lostFrames() const;

    WeakpointEntry weakpoint(std::uint8_t address, int point) const;
    std::uint8_t threshold(std::uint8_t address) const;

private:
    struct Module {
        std::uint8_t address = 0;
        std::uint32_t moduleId = 0;
        std::uint16_t hp = 0;
        std::uint8_t hitPosition = 0;
        std::uint8_t spare = 0;
        std::uint32_t weakpointFlags = 0;
        std::uint16_t sequence = 0;
        std::uint32_t reportNumber = 0;
        bool silent = false;
        std::int64_t nextReportNs = 0;
        WeakpointEntry weakpoints[WEAKPOINT_COUNT] {};
        std::uint8_t threshold = 0;
    };

    void run();
    void wake();
    void readCommands();
    void handleCommand(const std::uint8_t* frame);
    void replyWeakpointCommand(Module& module, const std::uint8_t* frame);
    void writeDueReports(std::int64_t now);
    std::int64_t nextWakeNs() const;
    bool writeReportLocked(Module& module);
    bool writeFrameLocked(std::uint8_t address, std::uint8_t command, std::uint16_t sequence,
                          const std::uint8_t* data, int length);
    bool writeBytesLocked(const std::uint8_t* bytes, int length);
    bool hungUp() const;
    Module* moduleLocked(std::uint8_t address);
    static bool addressed(const Module& module, std::uint8_t address);
    static std::int64_t nowNs();

    int masterFd = -1;
    int wakeFd = -1;
    int busyFd = -1;
    QString slaveName;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::uint8_t, Module> modules;
    std::vector<std::uint8_t> rxBuffer;       // the simulator thread's own
    QList<ReceivedCommand> commands;
    QVector<WrittenReport> reports;
    std::int64_t reportIntervalNs = 0;
    int garbageBytes = 0;
    int damageEvery = 0;
    int framesWritten = 0;
    int framesLost = 0;
    bool answerWeakpoint = true;
    bool shortReplies = false;
    bool numberedReports = false;
    std::int64_t stalledUntilNs = 0;
    bool stallSeen = false;
    bool stopping = false;
    std::thread thread;
};
