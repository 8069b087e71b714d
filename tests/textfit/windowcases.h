#pragma once

// The windows of the five programs, each opened the way its program opens it
// and filled with the longest texts it shows on a match day.

#include "textfaults.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

// What a case builds lives until the case has been checked, and is then
// destroyed, newest first.
class CaseObjects {
public:
    ~CaseObjects()
    {
        while (!objects.empty())
            objects.pop_back();
    }
    template <typename T, typename... Args>
    T& make(Args&&... args)
    {
        auto object = std::make_unique<T>(std::forward<Args>(args)...);
        T& made = *object;
        objects.push_back(std::move(object));
        return made;
    }

private:
    std::vector<std::unique_ptr<QObject>> objects;
};

enum class Program { Console, Station, Lumetra, Tagcaster, Pixolet };

struct WindowCase {
    const char* name;
    Program program;
    // Opens and fills the windows to check, shown.
    std::function<QList<QWidget*>(CaseObjects&)> open;
    bool showsTexts = true;
    TextFitRules rules = {};  // its language is set when the case runs
    // A folder under the case's home from which a copy of the test program
    // runs, in it as its working folder: the console keeps its Logs beside
    // the program and its database under the working folder. Empty: the
    // program runs where it was built, in the case's own working folder.
    const char* programFolder = "";
};

// A label of a window by object name, to fill it.
void setLabel(QWidget* window, const char* name, const QString& text);
// Waits until the window is on the screen; a fault of the case when it never
// comes.
void waitUntilExposed(QWidget* window);
// A fault of the case itself (a window or a reply that never came).
void reportCaseFault(const QString& what);

// The console: its main window during a match (also widened, reporting to
// a web server, and started with a database, a Logs folder and a file of
// waiting results it cannot use), the confirmation of a result, the weak-point window, the
// announcement board's two pages, the minimap and the console's message
// boxes.
QList<QWidget*> openConsole(CaseObjects& objects);
QList<QWidget*> openConsoleWidened(CaseObjects& objects);
QList<QWidget*> openConsoleStartupProblems(CaseObjects& objects);
QList<QWidget*> openConsoleWebReports(CaseObjects& objects);
QList<QWidget*> openConfirmation(CaseObjects& objects);
QList<QWidget*> openWeakpoints(CaseObjects& objects);
QList<QWidget*> openBoardTeamPage(CaseObjects& objects);
QList<QWidget*> openBoardSchedulePage(CaseObjects& objects);
QList<QWidget*> openMinimap(CaseObjects& objects);
QList<QWidget*> openConsoleMessageBoxes(CaseObjects& objects);

// The operator station: its HUD at 1920x1080 in a fight and in the start
// countdown, the login dialog and the score window.
QList<QWidget*> openStationHud(CaseObjects& objects);
QList<QWidget*> openStationHudCountdown(CaseObjects& objects);
QList<QWidget*> openStationLogin(CaseObjects& objects);
QList<QWidget*> openStationScore(CaseObjects& objects);

// Lumetra with a receiver answering, Tagcaster, Pixolet.
QList<QWidget*> openLumetra(CaseObjects& objects);
QList<QWidget*> openTagcaster(CaseObjects& objects);
QList<QWidget*> openPixolet(CaseObjects& objects);
