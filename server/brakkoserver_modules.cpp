#include "brakkoserver.h"
#include "commandmanager.h"
#include "confirmdlg.h"
#include "consoleprint.h"
#include "eventthreadcontrol.h"
#include "gbk.h"
#include "modulepayloads.h"
#include "netprotocol.h"
#include "tickcount.h"
#include "usbdeviceids.h"
#include "weakpointconfig.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// Intervals from this long up count as a module's first frame.
constexpr quint32 kTimingLogMaxInterval = 888889;
// Robot addresses carry a type nibble up to this; 10 is a base.
constexpr int kMaxRobotType = 4;
const QString kDevicePathPrefix = QStringLiteral("\\\\.\\");
const QString kNoValue = QStringLiteral("--");

bool isLinkDevice(const PortInfo& info)
{
    return info.productID == LINK_USB_PID && info.vendorID == LINK_USB_VID && !info.portName.isEmpty();
}

// "<font color=green><b>04-03-02-01</b></font> / 0x0000abcd": the module id
// from its most significant byte down, then the weak-point flags.
QString moduleLabelText(const StatusReport& report)
{
    char text[80];
    const int length = std::snprintf(text, sizeof text, "<font color=green><b>%02x-%02x-%02x-%02x</b></font> / 0x%08x",
                                     unsigned(report.moduleId >> 24) & 0xFF, unsigned(report.moduleId >> 16) & 0xFF,
                                     unsigned(report.moduleId >> 8) & 0xFF, unsigned(report.moduleId) & 0xFF,
                                     unsigned(report.weakpointFlags));
    return QString::fromLatin1(text, length);
}

// "%1\t\t%2 \r\n" with the log index and the interval: ASCII only, which is
// its own GBK, so the line is built as bytes without a conversion (it is
// written for every status frame). Returns its length.
int timingLine(char (&line)[32], int logIndex, quint32 interval)
{
    // At most 11 characters for the index, 2 tabs, 10 digits and 3 more.
    char* end = std::to_chars(line, line + 11, logIndex).ptr;
    end = std::copy_n("\t\t", 2, end);
    end = std::to_chars(end, end + 10, interval).ptr;
    return int(std::copy_n(" \r\n", 3, end) - line);
}

// The blocking queued call ends on a semaphore inside Qt that the thread
// sanitizer cannot see: tell it that the hand-over orders the frame's uses.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
void frameAcquired(const void* frame)
{
    __tsan_acquire(const_cast<void*>(frame));
}
void frameReleased(const void* frame)
{
    __tsan_release(const_cast<void*>(frame));
}
#else
void frameAcquired(const void*)
{
}
void frameReleased(const void*)
{
}
#endif

// The GUI thread's use of a handed-over frame, from the slot's start to its end.
class FrameInUse
{
public:
    explicit FrameInUse(const void* frame) : frame(frame) { frameAcquired(frame); }
    ~FrameInUse() { frameReleased(frame); }
    FrameInUse(const FrameInUse&) = delete;
    FrameInUse& operator=(const FrameInUse&) = delete;

private:
    const void* frame;
};

} // namespace

// Device arrival and removal

void BrakkoServer::onDeviceConnected(const PortInfo& info)
{
    if (!isLinkDevice(info) || mapDevices.count(info.portName) != 0)
        return;
    printConsole(QString("Device connected:%1 \n").arg(info.portName));

    auto* link = new CommandManager;
    mapDevices[info.portName] = link;
    link->setCallBack(this);
    const std::wstring path = (kDevicePathPrefix + info.portName).toStdWString();
    const LONG result = link->openPort(path.c_str(), 0, 0, false);
    if (result != 0) {
        printConsole(QString("Device Open Error:%1 \n").arg(result));
        addLog(tr("Device Open Error:%1").arg(result), LOG_LEVEL_SYSTEM);
    }
    // A device whose open failed stays entered, closed, until it is unplugged.
    if (link->isPortOpen()) {
        link->clearReceiveBuffer();
        printConsole(QString("Device Open Success: %1\n").arg(info.portName));
        addLog(tr("Device Open Success"), LOG_LEVEL_SYSTEM);
        addLog(tr("Active Com Port Count = %1").arg(mapDevices.size()), LOG_LEVEL_SYSTEM);
    }
}

void BrakkoServer::onDeviceRemoved(const PortInfo& info)
{
    if (!isLinkDevice(info))
        return;
    const auto found = mapDevices.find(info.portName);
    if (found != mapDevices.end()) {
        CommandManager* link = found->second;
        const bool wasOpen = link->isPortOpen();
        mapDevices.erase(found);
        // Returns at once even when the event thread waits in the hand-over
        // for this very thread: its frame is then dropped, not handled.
        closeLink(link);
        delete link;
        if (wasOpen) {
            printConsole(QString("Device disconnected:%1 \n").arg(info.portName));
            addLog(tr("Device Device disconnected"), LOG_LEVEL_SYSTEM);
            addLog(tr("Active Com Port Count = %1").arg(mapDevices.size()), LOG_LEVEL_SYSTEM);
        }
    }
    if (mapDevices.empty()) {
        clearRowsWithoutLinks();
        logNoLinkDevice();
    }
}

// Only the bases' warning icons would hint that no module can be heard.
void BrakkoServer::logNoLinkDevice()
{
    showLog(tr("No link device is plugged in (USB vendor id 0x%1, product id 0x%2): no referee module is heard")
                .arg(LINK_USB_VID, 4, 16, QLatin1Char('0'))
                .arg(LINK_USB_PID, 4, 16, QLatin1Char('0')));
}

void BrakkoServer::clearRowsWithoutLinks()
{
    for (RobotRow* row : robotRows) {
        row->nameLabel->setText(kNoValue);
        row->moduleLabel->setText(kNoValue);
        row->typeLabel->setText(kNoValue);
        row->hpBar->setValue(0);
    }
    ui.pb_base_A->setValue(0);
    ui.pb_base_B->setValue(0);
    redBaseUnheard = blueBaseUnheard = true;
    // With no link no module is heard: a station's suicide is refused, not
    // logged as a kill that no device could carry.
    std::fill(std::begin(moduleAddresses), std::end(moduleAddresses), 0);
}

void BrakkoServer::closeLink(CommandManager* link)
{
    if (auto thread = link->eventThread())
        closedLinkThreads.push_back(std::move(thread));
    link->closePort();
    pruneEndedLinkThreads();
}

void BrakkoServer::pruneEndedLinkThreads()
{
    const auto ended = [](const std::shared_ptr<const EventThreadControl>& thread) {
        return thread->waitUntilEnded(0);
    };
    closedLinkThreads.erase(std::remove_if(closedLinkThreads.begin(), closedLinkThreads.end(), ended),
                            closedLinkThreads.end());
}

void BrakkoServer::closeSerialLinks()
{
    for (auto& entry : mapDevices)
        closeLink(entry.second);
    // An event thread still inside the hand-over touches this window until it
    // returns. Frames still waiting for this thread will not be handled: drop
    // them, which lets their threads go, until every thread has ended. A
    // thread may post its frame after a drop, hence the loop.
    while (!closedLinkThreads.empty()) {
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
        closedLinkThreads.front()->waitUntilEnded(5);
        pruneEndedLinkThreads();
    }
    for (auto& entry : mapDevices)
        delete entry.second;
    mapDevices.clear();
}

// The frame hand-over

// Every event thread passes here for every frame: the lock is held for a
// few moves of a short list (one entry per link at most), nothing allocated.
void BrakkoServer::onFrameReceived(const unsigned char* frame)
{
    std::shared_ptr<const EventThreadControl> thread = CSerialEx::currentEventThread();
    {
        std::lock_guard<std::mutex> lock(handOverLock);
        handOvers.push_back({frame, std::move(thread)});
    }
    frameReleased(frame);
    emit robotCmdReceived(reinterpret_cast<const CommonHeader*>(frame));
    frameAcquired(frame);
    std::lock_guard<std::mutex> lock(handOverLock);
    const auto handed = std::find_if(handOvers.begin(), handOvers.end(),
                                     [frame](const HandOver& handOver) { return handOver.frame == frame; });
    thread = std::move(handed->thread);
    *handed = std::move(handOvers.back());
    handOvers.pop_back();
}

void BrakkoServer::onWriteTimeout()
{
}

void BrakkoServer::onLinkStopped(long error)
{
    // On the event thread: the link is dropped on the GUI thread.
    QMetaObject::invokeMethod(
        this, [this, thread = CSerialEx::currentEventThread(), error] { dropStoppedLink(thread, error); },
        Qt::QueuedConnection);
}

// A link whose event thread ended by itself hears nothing more: the referee
// is told, and the link is dropped so that its device opens afresh when it
// is plugged in again.
void BrakkoServer::dropStoppedLink(const std::shared_ptr<const EventThreadControl>& thread, long error)
{
    const auto found = std::find_if(mapDevices.begin(), mapDevices.end(), [&thread](const auto& entry) {
        return thread && entry.second->eventThread() == thread;
    });
    if (found == mapDevices.end())
        return;  // already removed
    const QString name = found->first;
    CommandManager* link = found->second;
    mapDevices.erase(found);
    closeLink(link);
    delete link;
    printConsole(QString("Device stopped:%1, error %2 \n").arg(name).arg(error));
    showLog(tr("Link %1 stopped (error %2); it opens again when its device is plugged in again")
                .arg(name)
                .arg(error));
    addLog(tr("Active Com Port Count = %1").arg(mapDevices.size()), LOG_LEVEL_SYSTEM);
    if (mapDevices.empty())
        clearRowsWithoutLinks();
}

// A frame whose link was closed while it waited is not handled: its device is gone.
bool BrakkoServer::handOverAbandoned(const CommonHeader* frame)
{
    std::lock_guard<std::mutex> lock(handOverLock);
    const auto found = std::find_if(handOvers.begin(), handOvers.end(), [frame](const HandOver& handOver) {
        return handOver.frame == reinterpret_cast<const unsigned char*>(frame);
    });
    return found != handOvers.end() && found->thread && found->thread->stopRequested();
}

void BrakkoServer::onRobotCmdReceived(const CommonHeader* pkg_hdr)
{
    const FrameInUse frameInUse(pkg_hdr);
    if (handOverAbandoned(pkg_hdr))
        return;
    if (pkg_hdr->command != CMD_STATUS_REPORT) {
        weakpointWnd->handleRobotReply(reinterpret_cast<const unsigned char*>(pkg_hdr));
        return;
    }
    // Nothing is read beyond the frame received.
    if (pkg_hdr->dataLength < sizeof(StatusReport)) {
        printConsole(QString("Status frame of %1 data bytes skipped\n").arg(pkg_hdr->dataLength));
        return;
    }
    handleStatusReport(pkg_hdr);
}

// Status reports

void BrakkoServer::handleStatusReport(const CommonHeader* frame)
{
    const auto* data = reinterpret_cast<const unsigned char*>(frame) + sizeof(CommonHeader);
    StatusReport report;
    std::memcpy(&report, data, sizeof report);
    const int type = robotAddressType(frame->address);
    const int id = robotAddressId(frame->address);
    if (type <= kMaxRobotType && isRobotId(id))
        handleRobotReport(frame, report);
    else if (type == ROBOT_TYPE_BASE && (id == TEAM_RED || id == TEAM_BLUE))
        handleBaseReport(frame, report);
    else if (type != ROBOT_TYPE_BASE)
        return;  // nobody's address
    forwardRobotStatus(frame);
    checkGameOver();
}

// A module reports the same type, module id and flags frame after frame:
// the label texts are built again only when a value changes (a label ignores
// the text it already shows, and takes it again after the row was cleared),
// and the bar's range and format are set only when the type's maximum changes.
void BrakkoServer::handleRobotReport(const CommonHeader* frame, const StatusReport& report)
{
    const auto* data = reinterpret_cast<const unsigned char*>(frame) + sizeof(CommonHeader);
    const int type = robotAddressType(frame->address);
    const int id = robotAddressId(frame->address);
    const int index = robotIndexFromId(id);
    const int hp = report.hpWord & STATUS_HP_MASK;
    const int hit = report.hpWord >> STATUS_HIT_SHIFT;
    RobotRow* row = robotRows[index];
    const int damage = row->hpBar->value() - hp;

    ModuleLabelTexts& texts = moduleLabelTexts[index];
    if (texts.type != type) {
        texts.type = type;
        texts.typeText = robotTypeText(type);
    }
    if (texts.moduleText.isEmpty() || texts.moduleId != report.moduleId
        || texts.weakpointFlags != report.weakpointFlags) {
        texts.moduleId = report.moduleId;
        texts.weakpointFlags = report.weakpointFlags;
        texts.moduleText = moduleLabelText(report);
    }
    row->typeLabel->setText(texts.typeText);
    row->moduleLabel->setText(texts.moduleText);
    const int maxHp = maxHpForType(type);
    if (row->hpBar->maximum() != maxHp) {
        row->hpBar->setRange(0, maxHp);
        row->hpBar->setFormat(tr("%v/%1").arg(maxHp));
    }
    // A bar refuses a value above its range and would keep a stale one, which
    // the end-of-match decision reads: show such a report as full.
    row->hpBar->setValue(std::min(hp, maxHp));
    // Restyling costs a repolish: only a bar still in its offline look needs it.
    if (!row->hpBar->styleSheet().isEmpty())
        row->hpBar->setStyleSheet(QString());
    moduleSilence[index] = 0;
    moduleAddresses[index] = frame->address;
    checkModuleId(id, data);
    if (statusRecordWritable()) {
        gameStatusRecord.robotHp[index] = std::uint16_t(hp);
        gameStatusRecord.robotType[index] = std::uint8_t(type);
        confirmDlg->setRobotType(std::uint8_t(index), std::uint8_t(type));
    }
    logModuleInterval(index, id);
    if (damage > 0)
        writeModuleLogLine(weakpointLog,
                           QString("%1\t\t%2\t\t%3\t\t%4\r\n").arg(id).arg(hit).arg(damage).arg(frame->sequence));
}

void BrakkoServer::handleBaseReport(const CommonHeader* frame, const StatusReport& report)
{
    const int side = robotAddressId(frame->address);
    const int hp = report.hpWord & STATUS_HP_MASK;
    const int hit = report.hpWord >> STATUS_HIT_SHIFT;
    const bool red = side == TEAM_RED;
    QProgressBar* bar = red ? ui.pb_base_A : ui.pb_base_B;
    const int damage = bar->value() - hp;

    bar->setValue(std::min(hp, bar->maximum()));
    (red ? redBaseUnheard : blueBaseUnheard) = false;
    if (statusRecordWritable())
        (red ? gameStatusRecord.redBaseHp : gameStatusRecord.blueBaseHp) = std::uint16_t(hp);
    (red ? redBaseSilence : blueBaseSilence) = 0;
    const int logIndex = ROBOT_COUNT + side;  // 11 red, 12 blue
    logModuleInterval(logIndex - 1, logIndex);
    if (damage > 0)
        writeModuleLogLine(weakpointLog, QString("%1\t\t%2\t\t%3 \r\n").arg(logIndex).arg(hit).arg(damage));
}

// The interval since the module's previous frame goes to the timing log (not
// for its first frame, or one after a long silence).
void BrakkoServer::logModuleInterval(int timingCell, int logIndex)
{
    const quint32 now = GetTickCount();
    const quint32 interval = now - previousStatusTicks[timingCell];
    previousStatusTicks[timingCell] = now;
    if (interval < kTimingLogMaxInterval) {
        char line[32];
        writeModuleLogLine(moduleTimingLog, line, timingLine(line, logIndex, interval));
    }
}

bool BrakkoServer::statusRecordWritable() const
{
    return clockRunning || httpManager.gameStatus() == GAME_STATUS_PREPARING;
}

void BrakkoServer::writeModuleLogLine(QFile* log, const QString& line)
{
    const QByteArray bytes = toGbk(line);
    writeModuleLogLine(log, bytes.constData(), bytes.size());
}

void BrakkoServer::writeModuleLogLine(QFile* log, const char* bytes, qint64 length)
{
    if (!log->isOpen())
        return;
    log->write(bytes, length);
    log->flush();
}

void BrakkoServer::checkModuleId(int id, const unsigned char* data)
{
    quint32 moduleId = 0;
    std::memcpy(&moduleId, data + offsetof(StatusReport, moduleId), sizeof moduleId);
    quint32& known = moduleIds[robotIndexFromId(id)];
    if (known == 0)
        known = moduleId;
    else if (known != moduleId)
        ui.label_err_msg->setText(tr("Error:Robot %1 ID Collision!").arg(id));
}

// Commands to the modules

void BrakkoServer::sendSerialCommand(std::uint8_t address, std::uint8_t command, const unsigned char* data,
                                     int length)
{
    // A closed link writes nothing; results are not examined.
    for (auto& entry : mapDevices)
        entry.second->sendCommand(address, command, data, length);
}

void BrakkoServer::sendKillCommand(std::uint8_t address)
{
    const RobotControlData control { ROBOT_CTRL_KILL, 0 };
    sendSerialCommand(address, CMD_ROBOT_CONTROL, reinterpret_cast<const unsigned char*>(&control),
                      int(sizeof control));
}

void BrakkoServer::sendBaseControl(int team, int hp, bool deducted)
{
    const std::uint8_t address = std::uint8_t(((team & 0x0F) << 4) | ROBOT_TYPE_BASE);
    const RobotControlData control { ROBOT_CTRL_BASE_DEDUCT, std::uint16_t(hp) };
    printConsole(QString("Base Control TeamID = %1, HP = %2, deducted = %3\n").arg(team).arg(hp).arg(int(deducted)));
    sendSerialCommand(address, CMD_ROBOT_CONTROL, reinterpret_cast<const unsigned char*>(&control),
                      int(sizeof control));
}

void BrakkoServer::on_BTN_KILL_ALL_clicked()
{
    const QByteArray text = toGbk(tr("You robot was killed by server!"));
    sendKillCommand(ADDRESS_ALL_ROBOTS);
    addLog(tr("Kill All Robots"), LOG_LEVEL_SYSTEM);
    sendToAllClients(MSG_TEXT, text.constData(), int(text.size()));
}

void BrakkoServer::on_BTN_RESET_ALL_clicked()
{
    const RobotControlData control { ROBOT_CTRL_RESET, 0 };
    for (const std::uint8_t base : {ADDRESS_RED_BASE, ADDRESS_BLUE_BASE})
        sendSerialCommand(base, CMD_ROBOT_CONTROL, reinterpret_cast<const unsigned char*>(&control),
                          int(sizeof control));
    addLog(tr("Reset All Robots"), LOG_LEVEL_SYSTEM);
}

// Weak-point window

void BrakkoServer::on_btn_wp_config_clicked()
{
    weakpointWnd->show();
    weakpointWnd->raise();
    weakpointWnd->activateWindow();
}
