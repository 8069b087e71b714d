#pragma once
// Receiver of a command link's frames and write time-outs.

class ICallBack {
public:
    // One complete short frame with a correct CRC-16, starting at its
    // CommonHeader; called on the port's event thread. The pointer is valid
    // only during the call.
    virtual void onFrameReceived(const unsigned char* frame) = 0;
    // A write of the link timed out; called on the writing thread with the
    // link's port lock held, so it must not wait for another writer of the link.
    virtual void onWriteTimeout() = 0;
    // The link's event wait failed (the device went, or its driver failed):
    // its event thread has ended and the link delivers nothing more until it
    // is opened again. Called on that event thread just before it ends.
    virtual void onLinkStopped(long error) { (void)error; }

protected:
    ~ICallBack() = default;
};
