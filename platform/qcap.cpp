/*
 * Puts a plain function interface over CaptureDevice, which the caller holds as an opaque pointer.
 * A device is created for a window, given its callbacks, run, stopped and finally destroyed. The
 * functions that take a device trace the call, refuse a null handle and forward the rest to the
 * object, so the state of a capture lives there and not here.
 */
#include "qcap.h"

#include "capturedevice.h"

#include <QLoggingCategory>
#include <QWidget>

namespace {

// The threshold is warning, so the debug traces stay silent until logging rules enable this
// category.
Q_LOGGING_CATEGORY(lcCapture, "karvona.capture", QtWarningMsg)

CaptureDevice* deviceOf(void* device)
{
    // The cast checks nothing at run time: the pointer must be one that QCAP_CREATE stored and
    // QCAP_DESTROY has not yet deleted.
    return static_cast<CaptureDevice*>(device);
}

} // namespace

QCAP_RESULT QCAP_SET_SYSTEM_CONFIGURATION(int value1, int value2, int value3, int value4,
                                          int value5, int value6, int value7, int value8,
                                          int value9, int value10, int value11, int value12,
                                          int value13, int value14, int value15, int value16)
{
    qCDebug(lcCapture).nospace() << "QCAP_SET_SYSTEM_CONFIGURATION " << value1 << ',' << value2
                                 << ',' << value3 << ',' << value4 << ',' << value5 << ','
                                 << value6 << ',' << value7 << ',' << value8 << ',' << value9
                                 << ',' << value10 << ',' << value11 << ',' << value12 << ','
                                 << value13 << ',' << value14 << ',' << value15 << ',' << value16;
    return QCAP_OK;
}

// The handle is set to null before the checks, so a caller that ignores the result still gets
// QCAP_NO_DEVICE from later calls. The device name and the reserved values are only traced; the
// input is chosen by deviceNumber.
QCAP_RESULT QCAP_CREATE(const char* deviceName, unsigned deviceNumber, WId previewWindow,
                        void** device, int reserved1, int reserved2)
{
    qCDebug(lcCapture).nospace() << "QCAP_CREATE " << deviceName << ',' << deviceNumber << ','
                                 << (previewWindow ? "window" : "no window") << ',' << reserved1
                                 << ',' << reserved2;
    *device = nullptr;
    QWidget* window = QWidget::find(previewWindow);
    const QCameraDevice input = CaptureDevice::findInput(deviceNumber);
    if (!window || input.isNull()) {
        // When both the window and the input are missing, the trace names the window.
        qCDebug(lcCapture) << (window ? "no video input" : "no such window");
        return QCAP_NO_DEVICE;
    }
    auto* created = new CaptureDevice(input, window);
    qCDebug(lcCapture) << "video input" << created->inputDescription();
    *device = created;
    return QCAP_OK;
}

QCAP_RESULT QCAP_REGISTER_VIDEO_PREVIEW_CALLBACK(void* device, QCAP_VIDEO_PREVIEW_CALLBACK callback,
                                                 void* userData)
{
    qCDebug(lcCapture) << "QCAP_REGISTER_VIDEO_PREVIEW_CALLBACK";
    if (!device)
        return QCAP_NO_DEVICE;
    deviceOf(device)->setPreviewCallback(callback, userData);
    return QCAP_OK;
}

QCAP_RESULT QCAP_REGISTER_NO_SIGNAL_DETECTED_CALLBACK(void* device,
                                                      QCAP_NO_SIGNAL_DETECTED_CALLBACK callback,
                                                      void* userData)
{
    qCDebug(lcCapture) << "QCAP_REGISTER_NO_SIGNAL_DETECTED_CALLBACK";
    if (!device)
        return QCAP_NO_DEVICE;
    deviceOf(device)->setNoSignalCallback(callback, userData);
    return QCAP_OK;
}

QCAP_RESULT QCAP_SET_VIDEO_DEINTERLACE(void* device, int enable)
{
    qCDebug(lcCapture) << "QCAP_SET_VIDEO_DEINTERLACE" << enable;
    if (!device)
        return QCAP_NO_DEVICE;
    // With a valid device, 0 gives QCAP_OK and any other value QCAP_UNSUPPORTED; nothing is passed
    // to the device in either case.
    return enable == 0 ? QCAP_OK : QCAP_UNSUPPORTED;
}

QCAP_RESULT QCAP_RUN(void* device)
{
    qCDebug(lcCapture) << "QCAP_RUN";
    if (!device)
        return QCAP_NO_DEVICE;
    // QCAP_OK says only that start() was called, not that frames are arriving.
    deviceOf(device)->start();
    return QCAP_OK;
}

QCAP_RESULT QCAP_STOP(void* device)
{
    qCDebug(lcCapture) << "QCAP_STOP";
    if (!device)
        return QCAP_NO_DEVICE;
    deviceOf(device)->stop();
    return QCAP_OK;
}

QCAP_RESULT QCAP_DESTROY(void* device)
{
    qCDebug(lcCapture) << "QCAP_DESTROY";
    if (!device)
        return QCAP_NO_DEVICE;
    // The handle is passed by value, so the caller's copy keeps its old address and would still
    // pass the null checks above; the caller has to drop it.
    delete deviceOf(device);
    return QCAP_OK;
}
