// The station's window as it comes up and goes down: the HUD's layout on a
// 1920x1080 screen, the capture preview beside the program, the daily log
// and the translation.
#include "stationfixture.h"
#include "stationprogram.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

QString logPath()
{
    return QCoreApplication::applicationDirPath() + "/Logs/" + QDate::currentDate().toString("yyyy-MM-dd")
           + "_client.log";
}

QString previewPath()
{
    return QCoreApplication::applicationDirPath() + "/Pixolet";
}

// A capture preview that runs until it is killed.
class PreviewStandIn {
public:
    PreviewStandIn()
    {
        QFile script(previewPath());
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nexec sleep 600\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~PreviewStandIn() { QFile::remove(previewPath()); }
};

bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

class TestStationWindow : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        clearStationSettings();
        QFile::remove(logPath());
    }

    void hudBeforeAnyLogin()
    {
        StationFixture f;
        Karvona& w = f.station();
        QCOMPARE(w.size(), QSize(1920, 1080));
        QVERIFY(w.isFullScreen());
        QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(w.windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
                 Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        QCOMPARE(w.windowTitle(), QString("Karvona - Client"));

        QVERIFY(Access::backgroundLabel(w)->pictureStyle().contains("bg_blue.png"));
        QCOMPARE(f.text("clockLabel"), QString("05:00"));
        QCOMPARE(f.text("hpValueLabel"), QString("0"));
        QCOMPARE(f.text("hpMaxLabel"), QString("/1000"));
        for (const char* label : {"ownNameLabel", "ownTypeLabel", "ownNumberLabel", "redNameLabel", "blueNameLabel",
                                  "redDrawLabel", "blueDrawLabel", "infoLabel1", "weakpointLabel", "debugLabel",
                                  "infoLabel4", "infoLabel5", "warningLabel", "countdownLabel"})
            QVERIFY2(f.text(label).isEmpty(), label);
        QCOMPARE(Access::hpBar(w)->value(), Access::hpBar(w)->minimum() - 1);  // no chunk: never set
        QCOMPARE(Access::redBaseBar(w)->value(), 0);
        QCOMPARE(Access::blueBaseBar(w)->value(), 0);
        QCOMPARE(Access::redBaseBar(w)->maximum(), 2000);
        QVERIFY(!Access::heatBar(w)->isVisible());
        QVERIFY(!Access::overlayLabel(w)->isVisible());
        QVERIFY(!Access::minimapFrame(w)->isVisible());
        QVERIFY(!Access::scoreDlg(w)->isVisible());
        QVERIFY(!f.dialog().isVisible());
    }

    void fixedPositionsOnA1920x1080Screen()
    {
        StationFixture f;
        Karvona& w = f.station();
        QCOMPARE(geometryIn(Access::minimapFrame(w), &w), QRect(1552, 874, 358, 176));
        QCOMPARE(geometryIn(w.findChild<QWidget*>("messagePanel"), &w), QRect(1620, 550, 300, 228));
        QCOMPARE(geometryIn(w.findChild<QWidget*>("heatWidget"), &w), QRect(825, 900, 270, 65));
        QCOMPARE(geometryIn(Access::countdownLabel(w), &w), QRect(890, 480, 200, 300));
        QCOMPARE(geometryIn(w.findChild<QWidget*>("ownNumberLabel"), &w).topLeft(), QPoint(15, 1005));
        // The hit overlay covers the centre panel, the centre label all but 20 px of its height.
        QWidget* centre = w.findChild<QWidget*>("centerPanel");
        QCOMPARE(Access::attackOverlay(w)->geometry(), QRect(QPoint(0, 0), centre->size()));
        QCOMPARE(Access::centerLabel(w)->height(), centre->height() - 20);
        // The grid's three columns.
        QCOMPARE(geometryIn(w.findChild<QWidget*>("leftPanel"), &w).width(), 350);
        QCOMPARE(geometryIn(w.findChild<QWidget*>("topPanel"), &w).x(), 350);
        QCOMPARE(geometryIn(w.findChild<QWidget*>("topPanel"), &w).width(), 1220);
        QCOMPARE(geometryIn(w.findChild<QWidget*>("rightPanel"), &w).x(), 1570);
        // The minimap view fills its frame: the scene and the view's frame.
        auto* view = w.findChild<QGraphicsView*>("minimap_View");
        QCOMPARE(view->size(), QSize(358 + 2 * view->frameWidth(), 176 + 2 * view->frameWidth()));

        // Another size moves only the layers and the panels.
        w.showNormal();
        w.resize(1366, 768);
        QTRY_COMPARE(w.size(), QSize(1366, 768));
        QCOMPARE(Access::overlayLabel(w)->size(), QSize(1366, 768));
        QCOMPARE(w.findChild<QWidget*>("backgroundLabel")->size(), QSize(1366, 768));
        QCOMPARE(geometryIn(Access::minimapFrame(w), &w).topLeft(), QPoint(1552, 874));
        QCOMPARE(geometryIn(w.findChild<QWidget*>("heatWidget"), &w).topLeft(), QPoint(825, 900));
        QTRY_COMPARE(geometryIn(w.findChild<QWidget*>("rightPanel"), &w).x(), 1366 - 350);
    }

    void baseBarsFillTowardsTheCentre()
    {
        StationFixture f;
        const auto filledHalves = [](QProgressBar* bar) {
            const QImage image = bar->grab().toImage();
            const int y = image.height() / 2;
            return qMakePair(qAlpha(image.pixel(image.width() / 4, y)) > 0,
                             qAlpha(image.pixel(image.width() * 3 / 4, y)) > 0);
        };
        Access::blueBaseBar(f.station())->setValue(1000);
        Access::redBaseBar(f.station())->setValue(1000);
        QCOMPARE(filledHalves(Access::blueBaseBar(f.station())), qMakePair(false, true));
        QCOMPARE(filledHalves(Access::redBaseBar(f.station())), qMakePair(true, false));
    }

    void withoutPixoletTheBoxShowsOnceAndTheHudComesUp()
    {
        StationFixture f;
        QCOMPARE(f.boxes(), QStringList{"error/Start Process Error!"});
        QVERIFY(f.station().isVisible());
    }

    void closingEndsPixoletAndRemovesAnEmptyLog()
    {
        PreviewStandIn preview;
        qint64 previewPid = 0;
        {
            StationFixture f;
            QVERIFY(f.boxes().isEmpty());
            auto* process = f.station().findChild<QProcess*>();
            QVERIFY(process);
            QCOMPARE(process->state(), QProcess::Running);
            previewPid = process->processId();
            QVERIFY(processAlive(previewPid));
            // Nothing written to the day's log by this run: empty it under the station.
            QVERIFY(QFile::exists(logPath()));
            QVERIFY(QFile::resize(logPath(), 0));
        }
        QVERIFY(!processAlive(previewPid));
        QVERIFY(!QFile::exists(logPath()));
    }

    // A log-out or a shutdown ends the station with a signal: it ends as
    // closing it does, Pixolet with it, its log closed (an empty one removed).
    void aQuitSignalEndsTheStationAsClosingItDoes_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void aQuitSignalEndsTheStationAsClosingItDoes()
    {
        QFETCH(int, signalNumber);
        QTemporaryDir config;
        StationProgram station(config.path());
        QVERIFY(station.start());
        QTRY_COMPARE_WITH_TIMEOUT(station.group().size(), 2, 10000);   // the station and its Pixolet
        const QString log = station.logsFolder() + "/" + QDate::currentDate().toString("yyyy-MM-dd") + "_client.log";
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 10000);
        QVERIFY(QFile::resize(log, 0));

        station.sendSignal(signalNumber);
        QVERIFY(station.program().waitForFinished(10000));
        QCOMPARE(station.program().exitStatus(), QProcess::NormalExit);
        QCOMPARE(station.program().exitCode(), 0);
        QVERIFY2(station.output().contains(QString("Signal %1: quitting").arg(signalNumber).toLatin1()),
                 station.output().constData());
        QTRY_VERIFY_WITH_TIMEOUT(station.group().isEmpty(), 5000);
        QVERIFY(!QFile::exists(log));
    }

    // On a screen other than 1920x1080 (offscreen: 800x600) the bars'
    // images are written scaled into the session's runtime folder, the same
    // files at every start: a killed station leaves nothing in the
    // temporary folder, and starts do not pile up files.
    void scaledBarImagesLeaveNothingBehind()
    {
        QTemporaryDir config, temporary, runtime;
        // The runtime folder is the session's: others write there too (the
        // sound system's folder, made by Pixolet at a time of its own).
        const auto filesIn = [](const QString& folder, const QStringList& names = {}) {
            return QDir(folder).entryList(names, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        const QStringList stationFiles{"BrakkoClient*"};
        QStringList firstStart;
        for (int start = 0; start < 2; ++start) {
            StationProgram station(config.path());
            QProcessEnvironment env = station.program().processEnvironment();
            env.insert("TMPDIR", temporary.path());
            env.insert("XDG_RUNTIME_DIR", runtime.path());
            station.program().setProcessEnvironment(env);
            QVERIFY(station.start());
            // Pixolet is started after the HUD is built.
            QTRY_COMPARE_WITH_TIMEOUT(station.group().size(), 2, 10000);
            station.kill();
            QCOMPARE(filesIn(temporary.path()), QStringList());
            if (start == 0)
                firstStart = filesIn(runtime.path(), stationFiles);
            else
                QCOMPARE(filesIn(runtime.path(), stationFiles), firstStart);
        }
        QVERIFY(firstStart.size() >= 5);   // own, base, heat and teammate bars
    }

    void twoStartsOnOneDayShareOneLog()
    {
        for (int start = 0; start < 2; ++start)
            StationFixture f;
        QFile log(logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray content = log.readAll();
        const QList<QByteArray> lines = content.split('\n');
        QCOMPARE(lines.size(), 3);  // two lines and the empty rest after the last LF
        for (int i = 0; i < 2; ++i) {
            QVERIFY(lines[i].endsWith('\r'));
            QVERIFY(QRegularExpression("^==========\\[\\d\\d:\\d\\d:\\d\\d\\]Client Started==========\r$")
                        .match(QString::fromLatin1(lines[i]))
                        .hasMatch());
        }
    }

    void theChineseTranslationCoversTheStation()
    {
        QTranslator translator;
        QVERIFY(translator.load(qEnvironmentVariable("KARVONA_BIN_DIR") + "/language/brakkoclient_zh.qm"));
        QCOMPARE(translator.translate("Karvona", "Connect to server success!"), QString::fromUtf8("连接服务器成功！"));
        QCOMPARE(translator.translate("LoginDlg", "Auto reconnect"), QString::fromUtf8("自动重连"));
        QCOMPARE(translator.translate("ScoreDlg", "Draw ! "), QString::fromUtf8("平局！ "));
        QCOMPARE(translator.translate("KarvonaClass", "Karvona - Client"), QString::fromUtf8("Karvona - 客户端"));
        QCOMPARE(translator.translate("QObject", "Infantry"), QString::fromUtf8("步兵"));
    }
};

KARVONA_SCREEN_TEST_MAIN(TestStationWindow)
#include "tst_window.moc"
