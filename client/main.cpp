#include "karvona.h"
#include "programtranslation.h"
#include "quitsignals.h"
#include "stationprocess.h"
#include "windowplacement.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    prepareStationProcess();
    QApplication app(argc, argv);

    // Qt 6 has no global codec: GBK text is converted where it meets a file or
    // a wire (common/gbk.h).

    // Diagnostic lines go to standard output; line buffering keeps them in
    // step when it is a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // The Chinese texts beside the program, with Qt's own for the standard
    // buttons; without the file the interface keeps its English source texts.
    ProgramTranslation translation;
    translation.install(QCoreApplication::applicationDirPath() + "/language/brakkoclient_zh.qm");
    WindowPlacement::install();

    // SIGINT and SIGTERM (a log-out, a shutdown, kill) end the station as
    // its quit key does: the window's destructor ends Pixolet and closes the
    // log. A signal while the window is being built (its start-up box open)
    // ends that box's loop, and the station then ends without running.
    QuitSignals quitSignals;
    bool quitting = false;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, [&quitting](int signalNumber) {
        std::printf("Signal %d: quitting\n", signalNumber);
        quitting = true;
        QCoreApplication::exit(0);
    });

    Karvona window;
    if (quitting)
        return 0;
    window.show();
    return app.exec();
}
