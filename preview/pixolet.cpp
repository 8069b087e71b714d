#include "pixolet.h"

#include "capturehardware.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

int runPixolet()
{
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
