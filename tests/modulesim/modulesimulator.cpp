/*
 * Plays referee modules behind a pseudo-terminal: the console opens the slave end like a serial
 * port, while a thread at the master end reads commands, answers those about weak points and
 * writes status reports when they fall due. Test code calls the public methods from its own
 * thread, and these may write frames too. One mutex guards the modules, the lists and the
 * settings, and it also keeps frames from mixing on the line. Methods ending in Locked expect it
 * to be held already. An eventfd cuts the thread's sleep short when its schedule changes.
 */
#include "modulesimulator.h"

#include "frameformat.h"
#include "usbdeviceids.h"

#include <chrono>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

namespace {

// While nobody has the slave open the master reports a hang-up on every poll:
// look again this often instead of spinning.
constexpr int DETACHED_POLL_MS = 5;
// Upper limit for each sleep in run, so a change that nobody announced through wake is still
// noticed soon.
constexpr int IDLE_POLL_MS = 50;
// Longest single wait for room on a full line. The mutex is held meanwhile, so other calls wait as
// well.
constexpr int WRITE_RETRY_MS = 100;
constexpr std::int64_t NS_PER_MS = 1000000;
constexpr std::int64_t NS_PER_S = 1000000000;

// Junk that can never be taken for a frame start.
std::uint8_t garbageByte(int index)
{
    // The remainder runs from 0 to 63, so the bytes go from 0x11 to 0x50 and then start over.
    return std::uint8_t(0x11 + index % 0x40);
}

} // namespace

// If no pseudo-terminal can be had, the object stays without a thread and masterFd is -1.
ModuleSimulator::ModuleSimulator()
{
    termios raw {};
    // Raw mode passes binary frames unchanged. With echo left on, the reports written here would
    // come back as input.
    cfmakeraw(&raw);
    char name[64] = {};
    int slaveFd = -1;
    if (openpty(&masterFd, &slaveFd, name, &raw, nullptr) != 0) {
        masterFd = -1;
        return;
    }
    // The console opens the slave by its name; keeping it open here would
    // hide the console's open and close.
    close(slaveFd);
    // Non-blocking, so a full line returns control to writeBytesLocked, which limits its wait with
    // poll.
    fcntl(masterFd, F_SETFL, fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    // Turns "/dev/pts/7" into "pts/7", the form used in port names and simulated entries.
    slaveName = QString::fromLocal8Bit(name).mid(int(std::strlen("/dev/")));
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Started last, because run uses both descriptors at once.
    thread = std::thread(&ModuleSimulator::run, this);
}

// The thread has to be joined before the descriptors are closed, since it polls and reads them
// until it sees stopping.
ModuleSimulator::~ModuleSimulator()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake();
    if (thread.joinable())
        thread.join();
    if (busyFd >= 0)
        close(busyFd);
    if (wakeFd >= 0)
        close(wakeFd);
    if (masterFd >= 0)
        close(masterFd);
}

PortInfo ModuleSimulator::portInfo() const
{
    return PortInfo { slaveName, QStringLiteral("Referee module simulator"), LINK_USB_VID, LINK_USB_PID };
}

// Ids are padded to four hex digits, so 8 becomes 0008 and an entry looks like pts/7=fff0:0008.
QString ModuleSimulator::simulatedPortsEntry() const
{
    return QStringLiteral("%1=%2:%3")
        .arg(slaveName)
        .arg(LINK_USB_VID, 4, 16, QLatin1Char('0'))
        .arg(LINK_USB_PID, 4, 16, QLatin1Char('0'));
}

// An address already in use gets the new id, hit points and default weak points but keeps its
// other state, such as the sequence number. Add modules before startReporting, which spreads the
// report times over those present.
void ModuleSimulator::addModule(std::uint8_t address, std::uint32_t moduleId, std::uint16_t hp)
{
    std::lock_guard<std::mutex> lock(mutex);
    Module& module = modules[address];
    module.address = address;
    module.moduleId = moduleId;
    module.hp = hp;
    for (WeakpointEntry& entry : module.weakpoints)
        entry = WeakpointEntry { 10, 30, 60 };
}

void ModuleSimulator::setHp(std::uint8_t address, std::uint16_t hp)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (Module* module = moduleLocked(address))
        module->hp = hp;
}

void ModuleSimulator::setWeakpointFlags(std::uint8_t address, std::uint32_t flags)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (Module* module = moduleLocked(address))
        module->weakpointFlags = flags;
}

bool ModuleSimulator::sendReport(std::uint8_t address)
{
    std::lock_guard<std::mutex> lock(mutex);
    Module* module = moduleLocked(address);
    return module && writeReportLocked(*module);
}

// Hit points stop at 0: 10 less a damage of 25 gives 0. Only the low four bits of the position are
// kept, so 0x13 becomes 3. Both values stay in the module and appear in later reports, even if
// this write fails.
bool ModuleSimulator::hit(std::uint8_t address, int position, int damage)
{
    std::lock_guard<std::mutex> lock(mutex);
    Module* module = moduleLocked(address);
    if (!module)
        return false;
    module->hp = std::uint16_t(qMax(0, module->hp - damage));
    module->hitPosition = std::uint8_t(position & 0x0F);
    return writeReportLocked(*module);
}

// An address without a module is allowed and goes out with sequence 0. For a known module the
// sequence moves on even when the write fails.
bool ModuleSimulator::writeFrame(std::uint8_t address, std::uint8_t command, const QByteArray& data)
{
    std::lock_guard<std::mutex> lock(mutex);
    Module* module = moduleLocked(address);
    const std::uint16_t sequence = module ? module->sequence++ : 0;
    return writeFrameLocked(address, command, sequence,
                            reinterpret_cast<const std::uint8_t*>(data.constData()), int(data.size()));
}

// Skips the framing, so the garbage and damage settings do not apply to these bytes.
bool ModuleSimulator::writeRaw(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(mutex);
    return writeBytesLocked(reinterpret_cast<const std::uint8_t*>(bytes.constData()), int(bytes.size()));
}

// A rate of 0 or less turns reporting off.
void ModuleSimulator::startReporting(int framesPerSecond)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        reportIntervalNs = framesPerSecond > 0 ? NS_PER_S / framesPerSecond : 0;
        const std::int64_t now = nowNs();
        std::int64_t offset = 0;
        // Spreads the modules over one interval so they do not all send at once: four modules at
        // 10 frames per second start 0, 25, 50 and 75 ms from now.
        const std::int64_t spread = modules.empty() ? 0 : reportIntervalNs / std::int64_t(modules.size());
        for (auto& entry : modules) {
            entry.second.nextReportNs = now + offset;
            offset += spread;
        }
    }
    wake();
}

// Needs no wake: writeDueReports checks the interval under the same mutex, so no scheduled report
// starts after this returns.
void ModuleSimulator::stopReporting()
{
    std::lock_guard<std::mutex> lock(mutex);
    reportIntervalNs = 0;
}

// Silences scheduled reports only; hit, sendReport and weak-point replies still go out.
void ModuleSimulator::setSilent(std::uint8_t address, bool silent)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (Module* module = moduleLocked(address))
        module->silent = silent;
}

void ModuleSimulator::setGarbageBeforeFrames(int byteCount)
{
    std::lock_guard<std::mutex> lock(mutex);
    garbageBytes = qMax(0, byteCount);
}

void ModuleSimulator::setDamageEvery(int n)
{
    std::lock_guard<std::mutex> lock(mutex);
    damageEvery = qMax(0, n);
}

void ModuleSimulator::setWeakpointReplies(bool answer)
{
    std::lock_guard<std::mutex> lock(mutex);
    answerWeakpoint = answer;
}

void ModuleSimulator::setShortReplies(bool truncated)
{
    std::lock_guard<std::mutex> lock(mutex);
    shortReplies = truncated;
}

// Occupies the port by opening the slave and locking it. While it is held the slave counts as
// open, so isAttached is true even without the console. Repeated calls change nothing.
bool ModuleSimulator::setBusy(bool busy)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!busy) {
        if (busyFd >= 0)
            close(busyFd);
        busyFd = -1;
        return true;
    }
    if (busyFd >= 0)
        return true;
    const QByteArray path = "/dev/" + slaveName.toLocal8Bit();
    busyFd = open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The lock belongs to this opening of the device, so it conflicts with another opening even
    // inside the same process. If someone else holds it already, the call gives up and returns
    // false.
    if (busyFd >= 0 && flock(busyFd, LOCK_EX | LOCK_NB) != 0) {
        close(busyFd);
        busyFd = -1;
    }
    return busyFd >= 0;
}

// Stops the thread from reading, fills the line so the console's writes find no room, then lets
// the stall run for the given time. Returns false, with the stall lifted, if the line could not be
// filled. It needs the running thread, because the wait for stallSeen has no time limit.
bool ModuleSimulator::stallReading(int milliseconds)
{
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Stalled until the line is full; the stall's length counts from then.
        stalledUntilNs = std::numeric_limits<std::int64_t>::max();
        // Reset in the same locked section that sets the stall, so a true value can only come from
        // the thread seeing this stall and not an earlier one.
        stallSeen = false;
        wake();
        // Until the thread has seen the stall it may still read what comes.
        changed.wait(lock, [this] { return stallSeen; });
    }
    // Fill the console-to-module direction from a second opening of the slave.
    const QByteArray path = "/dev/" + slaveName.toLocal8Bit();
    const int fillFd = open(path.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fillFd < 0)
        return false;
    // The terminal layer moves bytes on behind the writer's back: fill until
    // it takes nothing more even after a pause.
    const std::vector<std::uint8_t> zeros(4096, 0);
    bool full = false;
    // Bounded to 100 rounds, so a line that keeps draining ends in a false result and not in an
    // endless loop.
    for (int round = 0; round < 100 && !full; ++round) {
        while (write(fillFd, zeros.data(), zeros.size()) > 0) {
        }
        usleep(2000);
        // One byte tried after the pause tells whether room has appeared: EAGAIN means the line is
        // still full, while success means another round of filling.
        full = write(fillFd, zeros.data(), 1) < 0 && errno == EAGAIN;
    }
    close(fillFd);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // 0 lies in the past, so it ends the stall at once.
        stalledUntilNs = full ? nowNs() + milliseconds * NS_PER_MS : 0;
    }
    wake();
    return full;
}

// Numbered reports carry the low 8 bits of their number in the spare byte, so number 256 shows as
// 0; the list of written reports keeps the full number.
void ModuleSimulator::setNumberedReports(bool numbered)
{
    std::lock_guard<std::mutex> lock(mutex);
    numberedReports = numbered;
}

bool ModuleSimulator::isAttached() const
{
    return isOpen() && !hungUp();
}

// The state is tested before the deadline, so a timeout of 0 still gives one real check.
bool ModuleSimulator::waitForAttached(int timeoutMs) const
{
    const std::int64_t deadline = nowNs() + timeoutMs * NS_PER_MS;
    while (!isAttached()) {
        if (nowNs() >= deadline)
            return false;
        usleep(1000);
    }
    return true;
}

QList<ModuleSimulator::ReceivedCommand> ModuleSimulator::receivedCommands() const
{
    // Deep copies: nothing is shared with the simulator thread's list.
    std::lock_guard<std::mutex> lock(mutex);
    QList<ReceivedCommand> copies;
    for (const ReceivedCommand& command : commands) {
        ReceivedCommand copy = command;
        // Building from pointer and size allocates new memory; the plain copy above still shares
        // its buffer with the list.
        copy.data = QByteArray(command.data.constData(), command.data.size());
        copy.frame = QByteArray(command.frame.constData(), command.frame.size());
        copies.append(copy);
    }
    return copies;
}

// Counts everything received since the last clear, so commands that came before the call count as
// well.
bool ModuleSimulator::waitForCommands(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return commands.size() >= count; });
}

void ModuleSimulator::clearReceivedCommands()
{
    std::lock_guard<std::mutex> lock(mutex);
    commands.clear();
}

QVector<ModuleSimulator::WrittenReport> ModuleSimulator::writtenReports() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return QVector<WrittenReport>(reports.cbegin(), reports.cend());
}

int ModuleSimulator::lostFrames() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return framesLost;
}

// An unknown address or a point out of range gives an all-zero entry, not an error.
WeakpointEntry ModuleSimulator::weakpoint(std::uint8_t address, int point) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = modules.find(address);
    if (found == modules.end() || point < 0 || point >= WEAKPOINT_COUNT)
        return WeakpointEntry {};
    return found->second.weakpoints[point];
}

std::uint8_t ModuleSimulator::threshold(std::uint8_t address) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = modules.find(address);
    return found == modules.end() ? 0 : found->second.threshold;
}

// Each pass works out under the mutex how long it may sleep, then polls without it so that test
// calls can get in. Stalling stops only the reading; reports keep going out.
void ModuleSimulator::run()
{
    for (;;) {
        bool stalled = false;
        int timeoutMs = IDLE_POLL_MS;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                return;
            const std::int64_t now = nowNs();
            stalled = now < stalledUntilNs;
            // Tells stallReading that this thread is past its last read, so the line can be
            // filled.
            if (stalled && !stallSeen) {
                stallSeen = true;
                changed.notify_all();
            }
            std::int64_t wakeAt = nextWakeNs();
            if (stalled)
                wakeAt = wakeAt > 0 ? qMin(wakeAt, stalledUntilNs) : stalledUntilNs;
            if (wakeAt > 0) {
                const std::int64_t untilWake = wakeAt - now;
                // Rounds up to whole milliseconds: 1 ns gives 1 and 2500000 ns gives 3. Rounding
                // down would make poll return early and spin with a timeout of 0 until the time
                // came.
                const std::int64_t untilWakeMs = untilWake > 0 ? (untilWake - 1) / NS_PER_MS + 1 : 0;
                // Limited before the conversion, because an open-ended stall is far too long for
                // an int.
                timeoutMs = int(qMin(untilWakeMs, std::int64_t(IDLE_POLL_MS)));
            }
        }
        const bool detached = hungUp();
        if (detached)
            timeoutMs = qMin(timeoutMs, DETACHED_POLL_MS);
        // poll skips a negative descriptor. Left in, a detached master would report its hang-up at
        // once, and a stalled one its unread input, on every pass.
        pollfd fds[2] = { { wakeFd, POLLIN, 0 }, { (detached || stalled) ? -1 : masterFd, POLLIN, 0 } };
        poll(fds, 2, timeoutMs);
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            // Reading sets the counter back to 0, so several wakes become one; without it poll
            // would return at once from then on.
            [[maybe_unused]] const ssize_t drained = read(wakeFd, &count, sizeof count);
        }
        if (fds[1].revents & POLLIN)
            readCommands();
        writeDueReports(nowNs());
    }
}

// The counter stays readable until the thread drains it, so a wake sent while the thread is busy
// is not lost.
void ModuleSimulator::wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);
}

// Collects bytes in rxBuffer, which only this thread touches, and handles each complete frame. A
// command split over two reads stays there until its rest arrives.
void ModuleSimulator::readCommands()
{
    std::uint8_t chunk[4096];
    const ssize_t count = read(masterFd, chunk, sizeof chunk);
    if (count <= 0)
        return;
    rxBuffer.insert(rxBuffer.end(), chunk, chunk + count);
    std::uint8_t frame[SHORT_FRAME_MAX_LENGTH];
    while (rxBuffer.size() >= SHORT_FRAME_MIN_LENGTH) {
        int status = FRAME_NONE;
        const std::uint32_t consumed = extractFrame(rxBuffer.data(), std::uint32_t(rxBuffer.size()), frame, &status);
        // Dropped whatever the status, so bytes already judged are not looked at again.
        rxBuffer.erase(rxBuffer.begin(), rxBuffer.begin() + consumed);
        if (status == FRAME_OK)
            handleCommand(frame);
        // Any other status means the search got somewhere, and another frame may follow in the
        // same buffer.
        if (status != FRAME_NONE)
            continue;
        // No header in the buffer: a header may still begin in its last bytes.
        if (findFrameStart(rxBuffer.data(), std::uint32_t(rxBuffer.size())) < 0
            && rxBuffer.size() > SHORT_FRAME_MIN_LENGTH - 1)
            rxBuffer.erase(rxBuffer.begin(), rxBuffer.end() - (SHORT_FRAME_MIN_LENGTH - 1));
        break;
    }
}

// Records every valid command, also those it does not answer, and wakes waitForCommands. The mutex
// stays held through the replies, so a waiting test sees the command only after they were
// attempted.
void ModuleSimulator::handleCommand(const std::uint8_t* frame)
{
    const auto* header = reinterpret_cast<const CommonHeader*>(frame);
    ReceivedCommand received;
    received.sequence = header->sequence;
    received.address = header->address;
    received.command = header->command;
    received.data = QByteArray(reinterpret_cast<const char*>(frame + SHORT_HEADER_LENGTH), header->dataLength);
    // The minimum length is that of a frame without data, so adding the data length gives the
    // whole frame.
    received.frame = QByteArray(reinterpret_cast<const char*>(frame), int(header->dataLength + SHORT_FRAME_MIN_LENGTH));
    received.receivedNs = nowNs();

    std::lock_guard<std::mutex> lock(mutex);
    commands.append(received);
    changed.notify_all();
    const bool weakpointCommand = header->command == CMD_SET_WEAKPOINT_PARAMS
        || header->command == CMD_READ_WEAKPOINT_PARAMS || header->command == CMD_WEAKPOINT_THRESHOLD;
    if (!weakpointCommand || !answerWeakpoint)
        return;
    // An address can match several modules, and each of them sends its own reply.
    for (auto& entry : modules) {
        if (addressed(entry.second, header->address))
            replyWeakpointCommand(entry.second, frame);
    }
}

// Carries out one weak-point command for one module and replies under the same command code. The
// caller holds the mutex.
void ModuleSimulator::replyWeakpointCommand(Module& module, const std::uint8_t* frame)
{
    const auto* header = reinterpret_cast<const CommonHeader*>(frame);
    const std::uint8_t* data = frame + SHORT_HEADER_LENGTH;
    std::uint8_t reply[READ_WEAKPOINT_REPLY_LENGTH] = {};
    int length = 0;
    switch (header->command) {
    case CMD_SET_WEAKPOINT_PARAMS:
        // Data that is too short changes no point but is still acknowledged.
        if (header->dataLength >= sizeof(WeakpointParams)) {
            WeakpointParams params;
            // Copied because the data inside a frame need not be aligned for the struct.
            std::memcpy(&params, data, sizeof params);
            for (int point = 0; point < WEAKPOINT_COUNT; ++point) {
                // Each mask bit selects one point: 0x0005 sets points 0 and 2 and leaves the
                // others.
                if (params.pointMask & (1u << point))
                    module.weakpoints[point] = WeakpointEntry { params.k, params.min, params.max };
            }
        }
        reply[0] = ACK_OK;
        length = SET_WEAKPOINT_REPLY_LENGTH;
        break;
    case CMD_READ_WEAKPOINT_PARAMS:
        std::memcpy(reply, module.weakpoints, READ_WEAKPOINT_REPLY_LENGTH);
        length = READ_WEAKPOINT_REPLY_LENGTH;
        break;
    // Only the threshold command gets here, since handleCommand lets just three commands through.
    default: {
        // Without data the threshold stays as it is, and the reply reports the current one.
        if (header->dataLength >= 1)
            module.threshold = data[0];
        // The high half of the address is the id: 0x73 answers with 7.
        const ThresholdReply answer { ACK_OK, std::uint8_t(module.address >> 4), module.threshold };
        std::memcpy(reply, &answer, sizeof answer);
        length = int(sizeof answer);
        break;
    }
    }
    // The frame is built around the shortened data, so it is still a valid frame and only its
    // content is one byte too small.
    if (shortReplies)
        --length;
    writeFrameLocked(module.address, header->command, module.sequence++, reply, length);
}

void ModuleSimulator::writeDueReports(std::int64_t now)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (reportIntervalNs <= 0)
        return;
    for (auto& entry : modules) {
        Module& module = entry.second;
        if (module.nextReportNs > now)
            continue;
        // A silent module's schedule still moves on, so it does not send a burst of old reports
        // when it speaks again.
        if (!module.silent)
            writeReportLocked(module);
        // Counted from the due time and not from now, so delays do not add up: due at 100 ms with
        // a 20 ms interval but written at 103, the next is due at 120. Reports missed within the
        // last second are made up one per pass.
        module.nextReportNs += reportIntervalNs;
        // Far behind (the machine stalled): pick the rhythm up again from now.
        if (module.nextReportNs < now - NS_PER_S)
            module.nextReportNs = now + reportIntervalNs;
    }
}

// Earliest due time of all modules, silent ones included; 0 stands for nothing scheduled. The
// caller holds the mutex.
std::int64_t ModuleSimulator::nextWakeNs() const
{
    if (reportIntervalNs <= 0)
        return 0;
    std::int64_t next = 0;
    for (const auto& entry : modules) {
        if (next == 0 || entry.second.nextReportNs < next)
            next = entry.second.nextReportNs;
    }
    return next;
}

// The sequence and the report number advance even if the write fails, so a lost report shows as a
// gap.
bool ModuleSimulator::writeReportLocked(Module& module)
{
    StatusReport report;
    // The mask keeps the hit points from spilling into the bits that hold the hit position.
    report.hpWord = std::uint16_t((module.hp & STATUS_HP_MASK) | (module.hitPosition << STATUS_HIT_SHIFT));
    report.spare = numberedReports ? std::uint8_t(module.reportNumber) : module.spare;
    report.weakpointFlags = module.weakpointFlags;
    report.moduleId = module.moduleId;
    // Taken before the write: the console may have handled the frame before the write returns.
    const std::int64_t writtenNs = nowNs();
    const bool written = writeFrameLocked(module.address, CMD_STATUS_REPORT, module.sequence++,
                                          reinterpret_cast<const std::uint8_t*>(&report), int(sizeof report));
    if (written && numberedReports)
        reports.append(WrittenReport { module.address, module.reportNumber, writtenNs });
    ++module.reportNumber;
    return written;
}

// Puts garbage and frame into one buffer and one write call. Returns false if no frame could be
// built or the line did not take it all; a frame damaged on purpose still counts as written.
bool ModuleSimulator::writeFrameLocked(std::uint8_t address, std::uint8_t command, std::uint16_t sequence,
                                       const std::uint8_t* data, int length)
{
    std::vector<std::uint8_t> bytes(std::size_t(garbageBytes) + SHORT_FRAME_MAX_LENGTH);
    for (int i = 0; i < garbageBytes; ++i)
        bytes[std::size_t(i)] = garbageByte(i);
    std::uint8_t* frame = bytes.data() + garbageBytes;
    const std::uint32_t frameLength = buildShortFrame(frame, command, address, sequence, data, std::uint32_t(length));
    if (frameLength == 0)
        return false;
    // With a setting of 3 the 3rd, 6th and 9th frames are damaged. Frames are counted only while
    // the setting is on, and inverting the last byte changes it whatever its value.
    if (damageEvery > 0 && ++framesWritten % damageEvery == 0)
        frame[frameLength - 1] ^= 0xFF;
    return writeBytesLocked(bytes.data(), garbageBytes + int(frameLength));
}

// Writes everything or reports a loss. A failure partway can leave the start of a frame on the
// line, and raw writes count as lost frames too.
bool ModuleSimulator::writeBytesLocked(const std::uint8_t* bytes, int length)
{
    if (!isOpen() || hungUp()) {
        ++framesLost;
        return false;
    }
    int done = 0;
    while (done < length) {
        // The line may take only part of the bytes; the loop goes on from where it stopped.
        const ssize_t count = write(masterFd, bytes + done, std::size_t(length - done));
        if (count > 0) {
            done += int(count);
            continue;
        }
        pollfd out { masterFd, POLLOUT, 0 };
        if (poll(&out, 1, WRITE_RETRY_MS) <= 0 || (out.revents & POLLHUP)) {
            ++framesLost;
            return false;
        }
    }
    return true;
}

// Asks for no events, since poll reports a hang-up anyway, and returns at once because the timeout
// is 0.
bool ModuleSimulator::hungUp() const
{
    pollfd state { masterFd, 0, 0 };
    return poll(&state, 1, 0) > 0 && (state.revents & POLLHUP);
}

// The pointer leads into the shared map, so use it only while the mutex is held.
ModuleSimulator::Module* ModuleSimulator::moduleLocked(std::uint8_t address)
{
    const auto found = modules.find(address);
    return found == modules.end() ? nullptr : &found->second;
}

// The low half of an address is the type and the high half the id, and 0 in either matches all.
// 0x03 reaches 0x13 and 0x73, 0x70 reaches id 7 of every type, and 0x00 reaches every module.
bool ModuleSimulator::addressed(const Module& module, std::uint8_t address)
{
    const int type = address & 0x0F;
    const int id = address >> 4;
    return (type == 0 || type == (module.address & 0x0F)) && (id == 0 || id == (module.address >> 4));
}

// The steady clock does not jump when the system time is set, so deadlines and report times stay
// valid.
std::int64_t ModuleSimulator::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
