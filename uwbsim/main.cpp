#include "vizi_ruzavovo.h"
#include "windowplacement.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The diagnostic console is this process's own standard output; line
    // buffering keeps its lines in step when it is a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    WindowPlacement::install();
    VIZIruzavovo window;
    window.show();
    return app.exec();
}
