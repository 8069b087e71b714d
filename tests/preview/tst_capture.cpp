// The capture layer on a real media pipeline: QtMultimedia's GStreamer
// backend plays its test pattern for a camera without a device, which stands
// in for the capture card here.
#include "capturedevice.h"
#include "qcap.h"

#include <QVideoFrame>
#include <QVideoWidget>
#include <QWidget>
#include <QtTest>

#include <atomic>

namespace {

std::atomic<int> framesSeen{0};
std::atomic<void*> frameUserData{nullptr};
int noSignalReports = 0;  // a stop on purpose is no lost signal

QCAP_RESULT countFrame(void*, const QVideoFrame& frame, void* userData)
{
    if (frame.isValid())
        ++framesSeen;
    frameUserData = userData;
    return QCAP_OK;
}

QCAP_RESULT countNoSignal(void*, void*)
{
    ++noSignalReports;
    return QCAP_OK;
}

constexpr int kWaitMs = 10000;

} // namespace

class TestCapture : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        framesSeen = 0;
        frameUserData = nullptr;
        noSignalReports = 0;
    }

    void nullDeviceDoesNothing()
    {
        QCOMPARE(QCAP_RUN(nullptr), QCAP_NO_DEVICE);
        QCOMPARE(QCAP_STOP(nullptr), QCAP_NO_DEVICE);
        QCOMPARE(QCAP_DESTROY(nullptr), QCAP_NO_DEVICE);

        // A window that is not one of this process's widgets gives no device.
        void* device = reinterpret_cast<void*>(1);
        QCOMPARE(QCAP_CREATE("SA7160 PCI", 0, WId(0), &device, 0, 0), QCAP_NO_DEVICE);
        QVERIFY(!device);
    }

    void framesFlowIntoTheWindowUntilStopped()
    {
        QWidget window;
        window.resize(320, 240);
        void* device = new CaptureDevice(QCameraDevice(), &window);
        auto* video = window.findChild<QVideoWidget*>();
        QVERIFY(video);
        QCOMPARE(video->geometry(), window.rect());

        void* userData = reinterpret_cast<void*>(window.winId());
        QCOMPARE(QCAP_REGISTER_VIDEO_PREVIEW_CALLBACK(device, countFrame, userData), QCAP_OK);
        QCOMPARE(QCAP_REGISTER_NO_SIGNAL_DETECTED_CALLBACK(device, countNoSignal, userData), QCAP_OK);
        QCOMPARE(QCAP_SET_VIDEO_DEINTERLACE(device, 1), QCAP_UNSUPPORTED);
        QCOMPARE(QCAP_SET_VIDEO_DEINTERLACE(device, 0), QCAP_OK);
        window.show();
        QCOMPARE(QCAP_RUN(device), QCAP_OK);

        QVERIFY(QTest::qWaitFor([] { return framesSeen >= 3; }, kWaitMs));
        QCOMPARE(frameUserData.load(), userData);

        window.resize(640, 360);
        QCOMPARE(video->geometry(), window.rect());

        // Stopped on purpose: no frames and no lost signal.
        QCOMPARE(QCAP_STOP(device), QCAP_OK);
        QTest::qWait(200);
        const int afterStop = framesSeen;
        QTest::qWait(300);
        QCOMPARE(framesSeen.load(), afterStop);
        QCOMPARE(noSignalReports, 0);

        QCOMPARE(QCAP_DESTROY(device), QCAP_OK);
        QVERIFY(!window.findChild<QVideoWidget*>());
    }

    void windowGoneBeforeTheDevice()
    {
        auto* window = new QWidget;
        void* device = new CaptureDevice(QCameraDevice(), window);
        QCAP_RUN(device);
        delete window;
        QCOMPARE(QCAP_STOP(device), QCAP_OK);
        QCOMPARE(QCAP_DESTROY(device), QCAP_OK);
    }
};

QTEST_MAIN(TestCapture)
#include "tst_capture.moc"
