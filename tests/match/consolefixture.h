#pragma once

// A console window in a temporary working folder, on a frozen clock that the
// test moves on; the 50 ms tick is driven by the test instead of the timer.
// Operator stations log in over TCP on 127.0.0.1 and record what they get;
// a simulated link device on a pseudo-terminal plays the referee modules.
// The user's settings live in a test folder.
#include "announcementdlg.h"
#include "brakkoserver.h"
#include "confirmdlg.h"
#include "datamanager.h"
#include "matchclock.h"
#include "modulesimulator.h"
#include "resultdelivery.h"
#include "teststation.h"
#include "userconfig.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

struct BrakkoServerTestAccess {
    static GameStatusRecord& status(BrakkoServer& w) { return w.gameStatusRecord; }
    static GameResult& result(BrakkoServer& w) { return w.gameResult; }
    static bool clockRunning(BrakkoServer& w) { return w.clockRunning; }
    static bool clockPaused(BrakkoServer& w) { return w.clockPaused; }
    static ResultDelivery* delivery(BrakkoServer& w) { return w.resultDelivery; }
    static RobotRow* row(BrakkoServer& w, int index) { return w.robotRows[index]; }
    static ConfirmDlg* confirmDlg(BrakkoServer& w) { return w.confirmDlg; }
    static LogsDlg* logsDlg(BrakkoServer& w) { return w.logsDlg; }
    static QTimer* tickTimer(BrakkoServer& w) { return w.tickTimer; }
    static HttpManager& http(BrakkoServer& w) { return w.httpManager; }
    static AnnouncementDlg* board(BrakkoServer& w) { return w.announcementDlg; }
    static PortEnumerator* enumerator(BrakkoServer& w) { return w.serialEnumerator; }
    static void tick(BrakkoServer& w) { w.onTimeTick(); }
    static void checkGameOver(BrakkoServer& w) { w.checkGameOver(); }
};
using Access = BrakkoServerTestAccess;

class ConsoleFixture {
public:
    static constexpr qint64 TICK_MS = 50;

    // beforeWindow runs once the settings and the working folder are the
    // test's own, before the window reads them.
    explicit ConsoleFixture(const std::function<void()>& beforeWindow = {})
    {
        isolateUserConfig(configDir.path());
        // The console opens databases/ relative to its working folder.
        QDir(workDir.path()).mkdir("databases");
        previousDir = QDir::currentPath();
        QDir::setCurrent(workDir.path());
        if (beforeWindow)
            beforeWindow();
        openMatchDatabase();
        MatchClock::freeze(QDateTime(QDate(2026, 5, 13), QTime(14, 0, 0)));
        window = std::make_unique<BrakkoServer>();
        Access::tickTimer(*window)->stop();
        window->show();
    }

    ~ConsoleFixture()
    {
        stations.clear();
        window.reset();
        devices.clear();
        MatchClock::release();
        QDir::setCurrent(previousDir);
    }

    // One match database for the whole test program, as the console keeps
    // one for the whole process: it outlives every working folder.
    static void openMatchDatabase()
    {
        if (DataManager::instance())
            return;
        static QTemporaryDir folder;
        QDir(folder.path()).mkdir("databases");
        const QString previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        (new DataManager)->openDatabase("db");
        QDir::setCurrent(previous);
    }

    BrakkoServer& console() { return *window; }
    GameStatusRecord& status() { return Access::status(*window); }
    int timeLeft() { return int(status().timeLeft); }

    // One tick, 50 ms after the previous one.
    void tick()
    {
        MatchClock::advance(TICK_MS);
        elapsedMs += TICK_MS;
        Access::tick(*window);
    }
    // Ticks every 50 ms until msecs have passed since the fixture began.
    void runUntil(qint64 msecs)
    {
        while (elapsedMs + TICK_MS <= msecs)
            tick();
    }
    void runFor(qint64 msecs) { runUntil(elapsedMs + msecs); }
    qint64 elapsed() const { return elapsedMs; }

    template <typename T = QWidget>
    T* widget(const char* name)
    {
        T* found = window->findChild<T*>(name);
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    QString text(const char* labelName) { return widget<QLabel>(labelName)->text(); }
    QString boardCountdown()
    {
        return Access::board(*window)->findChild<QLabel*>("label_countdown")->text();
    }
    int webStatus() { return Access::http(*window).gameStatus(); }
    void click(const char* buttonName) { widget<QAbstractButton>(buttonName)->click(); }

    // The texts of the log window's lines, without their time stamps.
    QStringList logLines()
    {
        QStringList lines;
        QListWidget* list = Access::logsDlg(*window)->findChild<QListWidget*>("listWidget");
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text().section('\t', 1);
        return lines;
    }
    int logCount(const QString& line) { return int(logLines().count(line)); }

    // A station logged in on robot index; null when the login did not bind.
    TestStation* loginStation(quint8 index)
    {
        stations.push_back(std::make_unique<TestStation>());
        TestStation* station = stations.back().get();
        if (!station->connectToConsole())
            return nullptr;
        station->login(index, "station " + QByteArray::number(index));
        RobotRow* row = Access::row(*window, index);
        if (!QTest::qWaitFor([row] { return row->online == 1; }, 5000))
            return nullptr;
        return station;
    }

    // A link device plugged in and opened by the console; null when it was not.
    ModuleSimulator* plugInLinkDevice()
    {
        devices.push_back(std::make_unique<ModuleSimulator>());
        ModuleSimulator* device = devices.back().get();
        Access::enumerator(*window)->announcePort(device->portInfo());
        return device->waitForAttached(2000) ? device : nullptr;
    }

    // What a station got over TCP, one entry per message: "warning",
    // "text:<text>" or "control:<code>".
    static QStringList received(const TestStation& station)
    {
        QStringList messages;
        for (const StationMessage& message : station.tcpMessages) {
            if (message.type == TestStation::TypeWarning)
                messages << "warning";
            else if (message.type == TestStation::TypeText)
                messages << "text:" + QString::fromLatin1(message.payload);
            else if (message.type == TestStation::TypeGameControl)
                messages << "control:" + QString::number(quint8(message.payload.at(0)));
            else
                messages << "type:" + QString::number(message.type);
        }
        return messages;
    }

private:
    QTemporaryDir configDir;
    QTemporaryDir workDir;
    QString previousDir;
    std::unique_ptr<BrakkoServer> window;
    std::vector<std::unique_ptr<TestStation>> stations;
    std::vector<std::unique_ptr<ModuleSimulator>> devices;
    qint64 elapsedMs = 0;
};
