#pragma once
// The link to one serial device: numbers and writes frames under the port
// lock, collects what the event thread reads, cuts it into short frames whose
// checksums hold and hands each frame to an ICallBack.

#include "criticalsection.h"
#include "cserialex.h"
#include "frameformat.h"
#include "icallback.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Bytes the receive buffer must hold before each extraction (not the 8 of the
// smallest frame: a lone 8- to 10-byte frame waits for more bytes).
constexpr std::size_t RX_PARSE_MIN_BYTES = 11;
constexpr std::size_t FRAME_BUFFER_SIZE = 512;
constexpr DWORD WRITE_TIMEOUT_MS = 500;
constexpr DWORD READ_TIMEOUT_MS = 1000;
// Bytes one read of the event thread takes at most.
constexpr std::size_t READ_CHUNK_SIZE = 4096;

class CommandManager : public CSerialEx {
public:
    CommandManager() = default;
    ~CommandManager() override;

    void setCallBack(ICallBack* callBack);
    // The buffer is emptied when the event thread starts; with a thread
    // running there is nothing left to do here.
    void clearReceiveBuffer();

    // Build a frame numbered with the link's counter and write it; true when
    // written, which advances the counter (short and long frames share it).
    bool sendCommand(std::uint8_t address, std::uint8_t command, const unsigned char* data, int length);
    bool sendLongCommand(std::uint16_t command, const unsigned char* data, int length);
    // The locked write both senders use: true only when every byte was written.
    bool writeFrame(const unsigned char* frame, int length);

    LONG startEventThread() override;
    // The receive path, on the event thread.
    void onSerialEvent(DWORD events, DWORD errors) override;
    void onEventWaitFailed(LONG error) override;

private:
    bool readQueuedBytes();
    bool extractFrames();
    bool deliverFrame(ICallBack* callBack, const unsigned char* frame);
    void boundReceiveBuffer();

    CriticalSection csPortLock; // the port's reads and writes, and the time-out call
    std::atomic<ICallBack*> pCallBack{nullptr};
    std::vector<unsigned char> vecRxBuffer; // belongs to the event thread
    unsigned char readChunk[READ_CHUNK_SIZE]; // the event thread's read buffer
    std::uint16_t wSequence = 0;            // guarded by csPortLock
};
