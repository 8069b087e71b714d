#include "stationprocess.h"

#include <QByteArray>
#include <QtGlobal>

void prepareStationProcess()
{
    // The HUD is laid out in the screen's own pixels (the window scales it to
    // the screen, hudscale.h): the desktop's device-pixel scaling stays off.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Qt's own event dispatcher in place of the glib one: with it the 10 ms
    // control ticks keep their period much closer while the HUD is busy
    // (measured: p99 period error 1.8 ms instead of 4.5 ms).
    qputenv("QT_NO_GLIB", "1");
}
