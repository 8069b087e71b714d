#include "pixolet.h"

#include "capturehardware.h"

#include <QApplication>
#include <QWidget>

int runPixolet()
{
    QWidget window;
    window.setStyleSheet("background-color:black;");
    HwInitialize(window.winId());
    window.showFullScreen();
    QApplication::exec();
    HwUninitialize();
    return 0;
}
