#include "hudscale.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <vector>

double hudScaleFactor(const QSize& screen)
{
    if (screen.width() <= 0 || screen.height() <= 0)
        return 1.0;
    const double factor = std::min(double(screen.width()) / HUD_DESIGN_WIDTH,
                                   double(screen.height()) / HUD_DESIGN_HEIGHT);
    return std::floor(factor * 1e6) / 1e6;
}

void fitHudToScreen(int argc, char** argv)
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        return;
    // The screen is known only to an application object: a short-lived one
    // asks, on a copy of the command line (it takes Qt's own options out).
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    int count = argc;
    QSize screen;
    {
        QGuiApplication probe(count, arguments.data());
        if (const QScreen* primary = QGuiApplication::primaryScreen())
            screen = primary->size();
    }
    const double factor = hudScaleFactor(screen);
    if (factor != 1.0)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(factor, 'f', 6));
}
