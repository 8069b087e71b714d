#include "pixolet.h"

#include "capturehardware.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <csignal>

int runPixolet()
{
    // The station reads the lines printed here through a pipe. A station that
    // ended abnormally leaves it without a reader: a line printed then fails
    // and Pixolet goes on (and still ends with 0) instead of being killed.
    std::signal(SIGPIPE, SIG_IGN);
    QWidget window;
    window.setStyleSheet("background-color:black;");
    HwInitialize(window.winId());
    // Also the normal geometry, for a display without a window manager to
    // honour the full-screen request (the station beside it does the same).
    window.setGeometry(window.screen()->geometry());
    window.showFullScreen();
    QApplication::exec();
    HwUninitialize();
    return 0;
}
