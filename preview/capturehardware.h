#pragma once

// The capture card under Pixolet's window: created on the window and started
// by HwInitialize, stopped and released by HwUninitialize.

#include <QtGui/qwindowdefs.h>

#include "qcap.h"

// The device; null before creation, when it could not be created and after
// release.
extern void* captureDevice;

// 1 when the device runs, 0 when it could not be created (the window then
// keeps its black background).
int HwInitialize(WId window);
// Always 1.
int HwUninitialize();

// The video is drawn into the window by the capture layer: nothing to do.
QCAP_RESULT onCapturedFrame(void* device, const QVideoFrame& frame, void* window);
// Prints the no-signal line.
QCAP_RESULT onNoSignalDetected(void* device, void* window);
