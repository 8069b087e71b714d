#include "commandmanager.h"

#include "scopedlock.h"

#include <cstdio>

namespace {

void reportReceiveException()
{
    std::printf("Exception catched when Read Serial port");
    std::fflush(stdout);
}

} // namespace

CommandManager::~CommandManager()
{
    // The event thread is done with the buffer and the lock once the port is closed.
    closePort();
    vecRxBuffer.clear();
    pCallBack = nullptr;
}

void CommandManager::setCallBack(ICallBack* callBack)
{
    pCallBack = callBack;
}

void CommandManager::clearReceiveBuffer()
{
    if (!hasEventThread())
        vecRxBuffer.clear();
}

LONG CommandManager::startEventThread()
{
    if (!hasEventThread())
        vecRxBuffer.clear();
    return CSerialEx::startEventThread();
}

bool CommandManager::sendCommand(std::uint8_t address, std::uint8_t command, const unsigned char* data,
                                 int length)
{
    if (length < 0)
        return false;
    unsigned char frame[SHORT_FRAME_MAX_LENGTH];
    // The lock keeps numbering and writing together when several threads send.
    ScopedLock lock(&csPortLock);
    std::uint32_t size = buildShortFrame(frame, command, address, wSequence, length >= 1 ? data : nullptr,
                                         std::uint32_t(length));
    if (size == 0 || !writeFrame(frame, int(size)))
        return false;
    ++wSequence;
    return true;
}

bool CommandManager::sendLongCommand(std::uint16_t command, const unsigned char* data, int length)
{
    if (length < 0)
        return false;
    unsigned char frame[LONG_FRAME_MAX_LENGTH];
    ScopedLock lock(&csPortLock);
    std::uint32_t size = buildLongFrame(frame, command, wSequence, length >= 1 ? data : nullptr,
                                        std::uint32_t(length));
    if (size == 0 || !writeFrame(frame, int(size)))
        return false;
    ++wSequence;
    return true;
}

bool CommandManager::writeFrame(const unsigned char* frame, int length)
{
    if (!isPortOpen() || length < 0)
        return false;
    ScopedLock lock(&csPortLock);
    DWORD written = 0;
    LONG result = writeBytes(frame, DWORD(length), &written, nullptr, WRITE_TIMEOUT_MS);
    if (result == ERROR_TIMEOUT) {
        std::printf("Write timeout!\n");
        std::fflush(stdout);
        if (ICallBack* callBack = pCallBack)
            callBack->onWriteTimeout();
        return false;
    }
    // A failed or short write leaves the frame unsent.
    return result == 0 && written == DWORD(length);
}

void CommandManager::onSerialEvent(DWORD events, DWORD)
{
    // Only a pure EV_RXCHAR word reads; bytes that came with a line error or a
    // break stay queued until the next one.
    if (events != EV_RXCHAR)
        return;
    try {
        if (readQueuedBytes())
            extractFrames();
    } catch (...) {
        reportReceiveException();
    }
}

void CommandManager::onEventWaitFailed(LONG error)
{
    if (ICallBack* callBack = pCallBack)
        callBack->onLinkStopped(error);
}

// Appends what the driver has queued to the receive buffer; false when
// nothing was queued. The port reads without blocking (openPort), so one read
// returns what is queued and tells how much that was: no query of the queue
// first. What does not fit the chunk is read at the next event, which the
// bytes left queued raise at once.
bool CommandManager::readQueuedBytes()
{
    DWORD read = 0;
    {
        ScopedLock lock(&csPortLock);
        readBytes(readChunk, DWORD(sizeof readChunk), &read, nullptr, READ_TIMEOUT_MS);
    }
    vecRxBuffer.insert(vecRxBuffer.end(), readChunk, readChunk + read);
    return read > 0;
}

// Hands on every complete frame in arrival order. false: a stop came while a
// frame was handed on; the object may be gone, so nothing more is touched.
bool CommandManager::extractFrames()
{
    unsigned char frame[FRAME_BUFFER_SIZE];
    int status = FRAME_BAD_CRC;
    while (status != FRAME_NONE && vecRxBuffer.size() >= RX_PARSE_MIN_BYTES) {
        std::uint32_t consumed = extractFrame(vecRxBuffer.data(), std::uint32_t(vecRxBuffer.size()), frame,
                                              &status);
        vecRxBuffer.erase(vecRxBuffer.begin(), vecRxBuffer.begin() + consumed);
        if (status != FRAME_OK)
            continue;
        if (ICallBack* callBack = pCallBack) {
            if (!deliverFrame(callBack, frame))
                return false;
        }
    }
    boundReceiveBuffer();
    return true;
}

// The handler may block on the thread that stops this port (the console
// hands the frame to its GUI thread), so the call is marked as one.
bool CommandManager::deliverFrame(ICallBack* callBack, const unsigned char* frame)
{
    if (!enterHandler())
        return false;
    try {
        callBack->onFrameReceived(frame);
    } catch (...) {
        if (leaveHandler())
            throw;
        reportReceiveException();
        return false;
    }
    return leaveHandler();
}

// Junk without any frame header cannot grow the buffer without end.
void CommandManager::boundReceiveBuffer()
{
    const std::uint32_t junk = junkBytesToDrop(vecRxBuffer.data(), std::uint32_t(vecRxBuffer.size()));
    vecRxBuffer.erase(vecRxBuffer.begin(), vecRxBuffer.begin() + junk);
}
