#include "brakkoserver.h"
#include "namedmutex.h"
#include "programtranslation.h"
#include "quitsignals.h"
#include "windowplacement.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Only one console may run on a machine.
NamedMutex instanceMutex("Global\\KarvonaServerInstance");

// Test hook: when set to a number of milliseconds, the "already running" box
// closes itself after that time and prints what it showed, so that a test can
// watch the second start.
const char* const kAutoCloseErrorBoxVariable = "KARVONA_AUTOCLOSE_ERROR_BOX_MS";

void releaseInstance()
{
    std::fflush(stdout);
    std::fflush(stderr);
    instanceMutex.release();
}

void showAlreadyRunning()
{
    QMessageBox box(QMessageBox::Critical, QObject::tr("Error"),
                    QObject::tr("Server Instance Already exists!"), QMessageBox::Ok);
    bool ok = false;
    const int autoCloseMs = qEnvironmentVariableIntValue(kAutoCloseErrorBoxVariable, &ok);
    if (ok)
        QTimer::singleShot(autoCloseMs, &box, [&box] {
            std::printf("Closing the %s box \"%s\": %s\n", box.isVisible() ? "shown" : "hidden",
                        qPrintable(box.windowTitle()), qPrintable(box.text()));
            box.accept();
        });
    box.exec();
}

// Without a display Qt's window system plugin aborts the program with a line
// of its own: say plainly what the console needs instead.
bool hasGraphicalSession()
{
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY")
        || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char* argv[])
{
    if (!hasGraphicalSession()) {
        std::fprintf(stderr, "BrakkoServer needs a graphical session (X11): start it from a desktop "
                             "session, or set DISPLAY to the X display to use.\n");
        return 1;
    }
    QApplication app(argc, argv);

    // Qt 6 has no global codec: GBK text is converted where it meets a file or
    // a wire (common/gbk.h).

    // The Chinese texts beside the program, with Qt's own for the standard
    // buttons; without the file the interface keeps its English source texts.
    ProgramTranslation translation;
    translation.install(QCoreApplication::applicationDirPath() + "/language/brakkoserver_zh.qm");
    WindowPlacement::install();

    // Diagnostic lines go to this process's own standard output; line
    // buffering keeps them in step when it is a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    if (instanceMutex.acquire() == NamedMutex::kAlreadyExists) {
        showAlreadyRunning();
        return 0;
    }

    // Ctrl+C and SIGTERM end the console as closing it does: the window logs
    // its close, and its destructor finishes the log files. A signal that
    // comes while the window is being built waits for the event loop.
    QuitSignals quitSignals;
    BrakkoServer window;
    window.show();
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, [&window](int signalNumber) {
        std::printf("Signal %d: quitting\n", signalNumber);
        window.close();
        QCoreApplication::quit();
    });

    std::atexit(releaseInstance);

    return app.exec();
}
