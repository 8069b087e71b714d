// A link's receive path as the event thread runs it: the device's bytes
// arrive on a pseudo-terminal, each read is appended to the receive buffer
// and the frames cut from it go to the callback.

#include "commandmanager.h"
#include "fuzzsplit.h"
#include "ptypair.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

class CheckingCallBack : public ICallBack
{
public:
    void onFrameReceived(const unsigned char* frame) override
    {
        const std::uint32_t length = frame[1] + SHORT_FRAME_MIN_LENGTH;
        if (frame[0] != FRAME_SOF || !verifyCrc8(frame, SHORT_HEADER_LENGTH) || !verifyCrc16(frame, length))
            std::abort();
    }
    void onWriteTimeout() override {}
};

struct Link {
    PtyPair device;
    CommandManager manager;
    CheckingCallBack callBack;
};

Link* openLink()
{
    auto* link = new Link;
    link->manager.setCallBack(&link->callBack);
    // No event thread: the fuzzer's own thread plays it, one read at a time.
    if (link->manager.openPort(link->device.devicePath().c_str(), 0, 0, true) != 0)
        std::abort();
    return link;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Link* link = openLink();
    // Each input starts on an empty line: what an earlier input left queued
    // (a read that came up short) is taken first.
    while (link->device.waitQueued(1, 0))
        link->manager.onSerialEvent(EV_RXCHAR, 0);
    link->manager.clearReceiveBuffer();
    for (const FuzzPiece& piece : splitIntoReads(data, size, 6)) {
        const QByteArray bytes(reinterpret_cast<const char*>(piece.data), qsizetype(piece.size));
        // A machine busy with other fuzzers may be slow to move the bytes on.
        if (!link->device.send(bytes, 10000) || !link->device.waitQueued(int(piece.size), 10000))
            std::abort();
        link->manager.onSerialEvent(EV_RXCHAR, 0);
    }
    return 0;
}
