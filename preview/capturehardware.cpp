/*
 * Runs one capture device on a given window. HwInitialize creates it, registers the callbacks
 * before running it and leaves it in captureDevice; HwUninitialize stops, destroys and nulls it,
 * so that a second call only prints its line.
 */
#include "capturehardware.h"

#include <cstdio>

void* captureDevice = nullptr;

namespace {

const char* const CAPTURE_CARD = "SA7160 PCI";

void printLine(const char* text)
{
    // Output to a pipe is buffered in blocks; without the flush its reader would get the line
    // late.
    std::fputs(text, stdout);
    std::fflush(stdout);
}

} // namespace

int HwInitialize(WId window)
{
    printLine("HwInitialize\n");
    QCAP_SET_SYSTEM_CONFIGURATION(1, 1, 0, 1, 1, 3000, 0, 0, 0, 1, 0, 1, 1, 0, 0, 1);
    QCAP_CREATE(CAPTURE_CARD, 0, window, &captureDevice, 0, 0);
    if (!captureDevice)
        return 0;
    void* userData = reinterpret_cast<void*>(window);
    QCAP_REGISTER_VIDEO_PREVIEW_CALLBACK(captureDevice, onCapturedFrame, userData);
    QCAP_REGISTER_NO_SIGNAL_DETECTED_CALLBACK(captureDevice, onNoSignalDetected, userData);
    QCAP_SET_VIDEO_DEINTERLACE(captureDevice, 0);
    QCAP_RUN(captureDevice);
    return 1;
}

int HwUninitialize()
{
    if (captureDevice) {
        QCAP_STOP(captureDevice);
        QCAP_DESTROY(captureDevice);
        captureDevice = nullptr;
    }
    printLine("HwUninitialize\n");
    return 1;
}

QCAP_RESULT onCapturedFrame(void*, const QVideoFrame&, void*)
{
    return QCAP_OK;
}

QCAP_RESULT onNoSignalDetected(void*, void*)
{
    printLine("\nno signal detected \n");
    return QCAP_OK;
}
