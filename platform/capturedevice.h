#pragma once

// One video input shown in a widget of this process, with the callbacks of
// the capture functions (qcap.h).

#include "qcap.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QObject>
#include <QPointer>

#include <mutex>

class QVideoWidget;
class QWidget;

class CaptureDevice : public QObject {
    Q_OBJECT
public:
    // The input chosen as qcap.h says, or null when there is none.
    static QCameraDevice findInput(unsigned inputNumber);

    // The video covers the whole of `window` from now on.
    CaptureDevice(const QCameraDevice& input, QWidget* window);
    ~CaptureDevice() override;

    QString inputDescription() const { return input.description(); }

    void setPreviewCallback(QCAP_VIDEO_PREVIEW_CALLBACK callback, void* userData);
    void setNoSignalCallback(QCAP_NO_SIGNAL_DETECTED_CALLBACK callback, void* userData);
    void start();
    void stop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onFrame(const QVideoFrame& frame);
    void onActiveChanged(bool active);
    void onInputsChanged();
    void reportSignalLost();

    QCameraDevice input;
    QCamera camera;  // a child of the device
    QMediaCaptureSession session;
    QMediaDevices mediaDevices;
    QPointer<QWidget> window;
    QPointer<QVideoWidget> videoWidget;
    bool running = false;
    bool signalLost = false;

    std::mutex previewLock;  // frames arrive on the media framework's threads
    QCAP_VIDEO_PREVIEW_CALLBACK previewCallback = nullptr;
    void* previewUserData = nullptr;
    QCAP_NO_SIGNAL_DETECTED_CALLBACK noSignalCallback = nullptr;
    void* noSignalUserData = nullptr;
};
