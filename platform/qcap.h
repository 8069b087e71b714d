#pragma once

// The capture functions the preview program drives, over QtMultimedia. A
// device is one video input (a capture card's or camera's video4linux input)
// drawn into a native window of this process:
//  - the input is the one whose id or description equals the environment
//    variable KARVONA_VIDEO_INPUT, or else video input number deviceNumber;
//  - no such input, or a window that is not one of this process's widgets,
//    gives a null device, and the window keeps its own background;
//  - a running input that fails, stops by itself or disappears is reported
//    once to the no-signal callback.
// Every function returns QCAP_OK or one of the error codes below; a null
// device is QCAP_NO_DEVICE and does nothing. The debug output of the
// category "karvona.capture" traces every call.

#include <QtGui/qwindowdefs.h>

class QVideoFrame;

using QCAP_RESULT = int;
constexpr QCAP_RESULT QCAP_OK = 0;
constexpr QCAP_RESULT QCAP_NO_DEVICE = 1;
constexpr QCAP_RESULT QCAP_UNSUPPORTED = 2;

// Called for every frame the input delivers, on the thread that delivers it.
using QCAP_VIDEO_PREVIEW_CALLBACK = QCAP_RESULT (*)(void* device, const QVideoFrame& frame,
                                                    void* userData);
// Called when the input's picture is lost, on the GUI thread.
using QCAP_NO_SIGNAL_DETECTED_CALLBACK = QCAP_RESULT (*)(void* device, void* userData);

// Settings of the whole capture system. QtMultimedia chooses its own
// buffering and rendering, so none of the values changes anything here.
QCAP_RESULT QCAP_SET_SYSTEM_CONFIGURATION(int value1, int value2, int value3, int value4,
                                          int value5, int value6, int value7, int value8,
                                          int value9, int value10, int value11, int value12,
                                          int value13, int value14, int value15, int value16);

// deviceName is the card model the caller asks for; any video input serves
// it. The two trailing values are reserved and must be 0. *device receives
// the handle, or null.
QCAP_RESULT QCAP_CREATE(const char* deviceName, unsigned deviceNumber, WId previewWindow,
                        void** device, int reserved1, int reserved2);
QCAP_RESULT QCAP_REGISTER_VIDEO_PREVIEW_CALLBACK(void* device, QCAP_VIDEO_PREVIEW_CALLBACK callback,
                                                 void* userData);
QCAP_RESULT QCAP_REGISTER_NO_SIGNAL_DETECTED_CALLBACK(void* device,
                                                      QCAP_NO_SIGNAL_DETECTED_CALLBACK callback,
                                                      void* userData);
// Frames are shown as the input delivers them: 0 (off) is the only setting.
QCAP_RESULT QCAP_SET_VIDEO_DEINTERLACE(void* device, int enable);
QCAP_RESULT QCAP_RUN(void* device);
QCAP_RESULT QCAP_STOP(void* device);
// Releases the device; the handle is invalid afterwards.
QCAP_RESULT QCAP_DESTROY(void* device);
