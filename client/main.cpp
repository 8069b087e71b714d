#include "karvona.h"
#include "stationprocess.h"

#include <QApplication>
#include <QFile>
#include <QTranslator>

#include <cstdio>

namespace {

void loadTranslator(QTranslator* translator)
{
    const QString path = QCoreApplication::applicationDirPath() + "/language/brakkoclient_zh.qm";
    if (!QFile::exists(path))
        return;
    // Installed whether or not the load succeeds; an empty translator changes nothing.
    (void)translator->load(path);
    QCoreApplication::installTranslator(translator);
}

} // namespace

int main(int argc, char* argv[])
{
    prepareStationProcess();
    QApplication app(argc, argv);

    // Qt 6 has no global codec: GBK text is converted where it meets a file or
    // a wire (common/gbk.h).

    // Diagnostic lines go to standard output; line buffering keeps them in
    // step when it is a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QTranslator translator;
    loadTranslator(&translator);

    Karvona window;
    window.show();
    return app.exec();
}
