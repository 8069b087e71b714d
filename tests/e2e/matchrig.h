#pragma once

// A whole match day in one test process, on the offscreen platform and in the
// private network: the real console window on a clock the test moves, a link
// device on a pseudo-terminal playing both bases and four robots, Tagcaster
// sending its markers, the competition web server on 127.0.0.1:3000, and two
// operator stations (red 1 and blue 1), each with its saved settings and a
// pseudo-terminal as its Controller Device. Every timer runs on its own; the
// test moves only the match clock. Modal dialogs are answered by a
// QuestionAnswerer.

#include "brakkoserver.h"
#include "competitionserver.h"
#include "controlframes.h"
#include "karvonaaccess.h"
#include "modulesimulator.h"
#include "questionanswerer.h"
#include "screentestmain.h"

#include <QStringList>
#include <QTimer>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class ConfirmDlg;
class QAbstractButton;
class VIZIruzavovo;

struct BrakkoServerTestAccess {
    static GameStatusRecord& status(BrakkoServer& w) { return w.gameStatusRecord; }
    static RobotRow* row(BrakkoServer& w, int index) { return w.robotRows[size_t(index)]; }
    static ConfirmDlg* confirmDlg(BrakkoServer& w) { return w.confirmDlg; }
    static PortEnumerator* enumerator(BrakkoServer& w) { return w.serialEnumerator; }
    static bool clockRunning(BrakkoServer& w) { return w.clockRunning; }
    static HttpManager& http(BrakkoServer& w) { return w.httpManager; }
    static LogsDlg* logs(BrakkoServer& w) { return w.logsDlg; }
};
using ConsoleAccess = BrakkoServerTestAccess;

class MatchRig
{
public:
    // The modules behind the link device, as the referee team fits them.
    static constexpr std::uint8_t RED_BASE = 0x1A, BLUE_BASE = 0x2A;
    static constexpr std::uint8_t RED_1 = 0x11, RED_2 = 0x22;    // shooter, gun
    static constexpr std::uint8_t BLUE_1 = 0x61, BLUE_2 = 0x72;  // shooter, gun
    static constexpr int REPORTS_PER_SECOND = 10;

    struct Station {
        QString name;
        int team = 0;          // 0 red, 1 blue
        int number = 1;        // 1-5 within the team
        PtyPair controller;    // the test holds the Controller Device's master side
        std::unique_ptr<ControlFrameCollector> frames;
        std::unique_ptr<Karvona> window;

        int robotId() const { return team * 5 + number; }
        Karvona& hud() { return *window; }
        QString text(const char* label) { return KarvonaTestAccess::text(*window, label); }
        bool connected() { return window && KarvonaTestAccess::connected(*window); }
    };

    MatchRig();
    ~MatchRig();

    BrakkoServer& console() { return *consoleWindow; }
    GameStatusRecord& status() { return ConsoleAccess::status(*consoleWindow); }
    ModuleSimulator& link() { return *linkDevice; }
    CompetitionServer& web() { return *webServer; }
    Station& red() { return redStation; }
    Station& blue() { return blueStation; }
    QuestionAnswerer& answers() { return *answerer; }

    // The operator station as its program starts: saved settings, its own
    // Controller Device; it logs in by itself.
    void startStation(Station& station);
    void stopStation(Station& station);
    // The link device unplugged and plugged back in, as the system reports it.
    void unplugLink();
    void plugInLink();

    // The console program stopped and started again: a new window, which
    // finds its link device present and logs in to the web server by itself.
    void restartConsole();
    // Starts the match and ends it at once by a judged win of the red team;
    // the referee confirms the result with this comment when asked.
    void playJudgedMatch(const QString& comment, const QStringList& thenAnswers = {});
    // When the confirmation dialog comes up and ready() holds (asked while
    // it is up): the comment typed, then confirmed, then the boxes that
    // follow answered with thenAnswers. Until then the test goes on.
    void confirmResultWhenAsked(const QString& comment, const QStringList& thenAnswers = {},
                                const std::function<bool()>& ready = {});
    // Confirmation dialogs that came up unasked (a match ended that should
    // not have): each is refused after a few seconds, so that the test goes
    // on and fails on what it states instead of waiting in the dialog.
    int unaskedResults() const { return unasked; }
    // The folder of the one match database of the test program.
    static QString databaseFolder();

    // The referee logs the console in to the web server; true once the
    // server's current game is shown.
    bool loginToWeb();
    bool stationsLoggedIn(int timeoutMs = 15000);
    void click(const char* buttonName);
    QString consoleText(const char* labelName);
    QStringList consoleLog();
    bool consoleLogHas(const QString& line);
    // Moves the match clock on by seconds, or until the console's clock shows
    // timeLeft, and lets the console's ticks and the stations follow. Between
    // moves the clock runs at its own pace, as on match day.
    void advance(int seconds);
    bool moveClockTo(int timeLeft, int timeoutMs = 10000);
    // Runs the preparation from "Prepare Start" to the start of the fight.
    bool prepareAndStart();
    // The Scores rows stored for a comment, and a team's score and margin.
    static int storedResults(const QString& comment);
    static QPair<int, int> teamScore(int teamId);

private:
    static void openMatchDatabase();
    PortInfo linkPort() const;
    void startConsole();
    void refuseUnaskedResult();

    QTemporaryDir configDir;
    QTemporaryDir workDir;
    QString previousDir;
    std::unique_ptr<QuestionAnswerer> answerer;
    std::unique_ptr<CompetitionServer> webServer;
    std::unique_ptr<ModuleSimulator> linkDevice;
    std::unique_ptr<BrakkoServer> consoleWindow;
    std::unique_ptr<VIZIruzavovo> tagcaster;
    QTimer* clockPace = nullptr;
    QTimer* referee = nullptr;
    QTimer* unaskedGuard = nullptr;
    qint64 unaskedSinceMs = -1;
    int unasked = 0;
    Station redStation;
    Station blueStation;
};
