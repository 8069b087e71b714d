// Pixolet without a capture card: the black full-screen window, its two
// lines, the capture calls it makes and its exit code.
#include "capturehardware.h"
#include "pixolet.h"
#include "stdoutcapture.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <unistd.h>

namespace {

QStringList captureTrace;
QtMessageHandler otherMessages = nullptr;

// Runs in place of the installed message handler: lines of the capture category are kept for the
// checks, all others go on to the handler that was there before. The null test covers a message
// that arrives after installation but before otherMessages is assigned.
void collectCaptureTrace(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (qstrcmp(context.category, "karvona.capture") == 0)
        captureTrace << message;
    else if (otherMessages)
        otherMessages(type, context, message);
}

// Gives the first visible top-level widget, or null while none is shown, so callers test the
// result.
QWidget* shownWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

} // namespace

class TestPixolet : public QObject {
    Q_OBJECT

private slots:
    void runsBlackUntilClosedAndExitsZero_data()
    {
        QTest::addColumn<QByteArray>("videoInput");
        // With false the loop is ended by QApplication::exit(3), yet the row still expects
        // runPixolet() to return 0: the loop's own code must not come through.
        QTest::addColumn<bool>("closeWindow");  // else the event loop ends with 3
        QTest::newRow("no input, window closed") << QByteArray() << true;
        QTest::newRow("named input absent, window closed") << QByteArray("no such input") << true;
        QTest::newRow("no input, loop ends with 3") << QByteArray() << false;
    }

    void runsBlackUntilClosedAndExitsZero()
    {
        QFETCH(QByteArray, videoInput);
        QFETCH(bool, closeWindow);
        // Only the empty name depends on the machine having no input; the row with a named input
        // runs everywhere.
        if (videoInput.isEmpty() && !QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a video input");
        qputenv("KARVONA_VIDEO_INPUT", videoInput);

        QLoggingCategory::setFilterRules("karvona.capture.debug=true");
        // The list is shared by the data rows, so lines of the previous row would upset the count
        // below.
        captureTrace.clear();
        otherMessages = qInstallMessageHandler(collectCaptureTrace);

        bool fullScreen = false;
        QColor centre;
        QTimer closer;
        closer.setInterval(10);
        // runPixolet() blocks in its event loop, so the window can only be examined from a timer
        // firing inside it. Each tick returns early until the window is full screen.
        connect(&closer, &QTimer::timeout, [&] {
            QWidget* window = shownWindow();
            if (!window || !window->isFullScreen())
                return;
            closer.stop();
            fullScreen = true;
            // The pixel is taken before the window is closed, while it is still shown.
            centre = window->grab().toImage().pixelColor(window->rect().center());
            if (closeWindow)
                window->close();
            else
                QApplication::exit(3);
        });
        closer.start();

        int result = -1;
        QByteArray printed;
        {
            // The inner block ends the redirection before the checks, so that their output reaches
            // the real standard output; the text is read while the capture still lives.
            StdoutCapture capture;
            result = runPixolet();
            printed = capture.text();
        }
        // Restored ahead of the checks, because a failing QVERIFY returns at once.
        qInstallMessageHandler(otherMessages);
        QLoggingCategory::setFilterRules(QString());

        QVERIFY(fullScreen);
        QCOMPARE(centre, QColor(Qt::black));
        QCOMPARE(result, 0);
        QCOMPARE(printed, QByteArray("HwInitialize\nHwUninitialize\n"));
        QVERIFY(!captureDevice);
        // The card is configured and asked for; with none there, nothing else
        // is called, not even on the way out.
        QCOMPARE(captureTrace.mid(0, 2),
                 QStringList({"QCAP_SET_SYSTEM_CONFIGURATION 1,1,0,1,1,3000,0,0,0,1,0,1,1,0,0,1",
                              "QCAP_CREATE SA7160 PCI,0,window,0,0"}));
        QVERIFY(captureTrace.filter("QCAP_").size() == 2);
    }

    // The station that started it has gone: its lines go to a pipe nobody
    // reads, and it still runs until its window is closed and ends with 0.
    void outlivesTheReaderOfItsLines()
    {
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a video input");
        qputenv("KARVONA_VIDEO_INPUT", QByteArray());
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        ::close(ends[0]);
        // Empties the buffer first, so that earlier test output does not end up in the pipe.
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[1]);
        // Queued now, it fires once runPixolet() is running its event loop.
        QTimer::singleShot(200, [] {
            if (QWidget* window = shownWindow())
                window->close();
        });
        const int result = runPixolet();
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        QCOMPARE(result, 0);
    }
};

QTEST_MAIN(TestPixolet)
#include "tst_pixolet.moc"
