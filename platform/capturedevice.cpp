/*
 * Shows one camera in a video widget laid over a given window and passes its frames and the loss
 * of its signal to two callbacks. start and stop put the camera into the capture session and take
 * it out again; frames then flow from the widget's sink to onFrame. Three different signals can
 * tell of a loss, and they meet in reportSignalLost, where the running and signalLost flags decide
 * whether the callback is called.
 */
#include "capturedevice.h"

#include <QEvent>
#include <QVideoSink>
#include <QVideoWidget>
#include <QWidget>

namespace {

const char* const VIDEO_INPUT_VARIABLE = "KARVONA_VIDEO_INPUT";

} // namespace

QCameraDevice CaptureDevice::findInput(unsigned inputNumber)
{
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    const QByteArray wanted = qgetenv(VIDEO_INPUT_VARIABLE);
    if (!wanted.isEmpty()) {
        for (const QCameraDevice& input : inputs) {
            if (input.id() == wanted || input.description() == QString::fromLocal8Bit(wanted))
                return input;
        }
        // A name that is set but matches no input gives a null device; inputNumber is not used as
        // a fallback.
        return QCameraDevice();
    }
    return inputNumber < unsigned(inputs.size()) ? inputs.at(int(inputNumber)) : QCameraDevice();
}

CaptureDevice::CaptureDevice(const QCameraDevice& chosenInput, QWidget* previewWindow)
    : input(chosenInput), camera(chosenInput, this), window(previewWindow),
      videoWidget(new QVideoWidget(previewWindow))
{
    videoWidget->setGeometry(window->rect());
    videoWidget->show();
    window->installEventFilter(this);

    session.setVideoOutput(videoWidget.data());
    // A direct connection runs onFrame on the thread that emits the frame, without queueing it.
    // This is why previewLock guards the callback pair.
    connect(videoWidget->videoSink(), &QVideoSink::videoFrameChanged, this,
            &CaptureDevice::onFrame, Qt::DirectConnection);
    connect(&camera, &QCamera::activeChanged, this, &CaptureDevice::onActiveChanged);
    connect(&camera, &QCamera::errorOccurred, this, &CaptureDevice::reportSignalLost);
    connect(&mediaDevices, &QMediaDevices::videoInputsChanged, this, &CaptureDevice::onInputsChanged);
}

CaptureDevice::~CaptureDevice()
{
    stop();
    session.setVideoOutput(nullptr);
    if (window)
        window->removeEventFilter(this);
    // The widget is a child of the window. If the window went first, both QPointers are null and
    // this delete does nothing.
    delete videoWidget.data();
}

void CaptureDevice::setPreviewCallback(QCAP_VIDEO_PREVIEW_CALLBACK callback, void* userData)
{
    // onFrame holds the same lock during the callback, so once this returns the former callback
    // and its user data are no longer in use. The callback itself must not call this method: the
    // mutex is not recursive.
    std::lock_guard<std::mutex> lock(previewLock);
    previewCallback = callback;
    previewUserData = userData;
}

void CaptureDevice::setNoSignalCallback(QCAP_NO_SIGNAL_DETECTED_CALLBACK callback, void* userData)
{
    noSignalCallback = callback;
    noSignalUserData = userData;
}

// The camera is in the session only while it runs: nothing reaches the
// window before the start or after the stop.
void CaptureDevice::start()
{
    running = true;
    signalLost = false;
    session.setCamera(&camera);
    camera.start();
}

void CaptureDevice::stop()
{
    // Cleared before the camera stops, so that the resulting activeChanged(false) is not reported
    // as a lost signal.
    running = false;
    camera.stop();
    session.setCamera(nullptr);
}

bool CaptureDevice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window && event->type() == QEvent::Resize && videoWidget)
        videoWidget->setGeometry(window->rect());
    return QObject::eventFilter(watched, event);
}

void CaptureDevice::onFrame(const QVideoFrame& frame)
{
    std::lock_guard<std::mutex> lock(previewLock);
    if (previewCallback)
        previewCallback(this, frame, previewUserData);
}

void CaptureDevice::onActiveChanged(bool active)
{
    if (active)
        signalLost = false;
    else
        reportSignalLost();
}

void CaptureDevice::onInputsChanged()
{
    if (!QMediaDevices::videoInputs().contains(input))
        reportSignalLost();
}

// Once per loss: a failing input may report an error, stop and disappear.
void CaptureDevice::reportSignalLost()
{
    if (!running || signalLost)
        return;
    signalLost = true;
    if (noSignalCallback)
        noSignalCallback(this, noSignalUserData);
}
