#include "brakkoserver.h"
#include "namedmutex.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

namespace {

// Only one console may run on a machine.
NamedMutex instanceMutex("Global\\KarvonaServerInstance");

// Test hook: when set to a number of milliseconds, the "already running" box
// closes itself after that time, so that a test can watch the second start.
const char* const kAutoCloseErrorBoxVariable = "KARVONA_AUTOCLOSE_ERROR_BOX_MS";

void loadTranslator(QTranslator& translator)
{
    const QString path = QCoreApplication::applicationDirPath() + "/language/brakkoserver_zh.qm";
    if (!QFile::exists(path))
        return;
    // Installed whether or not the load succeeds; an empty translator changes nothing.
    (void)translator.load(path, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    QCoreApplication::installTranslator(&translator);
}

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
        QTimer::singleShot(autoCloseMs, &box, &QMessageBox::accept);
    box.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);

    // Qt 6 has no global codec: GBK text is converted where it meets a file or
    // a wire (common/gbk.h).

    QTranslator translator;
    loadTranslator(translator);

    // Diagnostic lines go to this process's own standard output; line
    // buffering keeps them in step when it is a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    if (instanceMutex.acquire() == NamedMutex::kAlreadyExists) {
        showAlreadyRunning();
        return 0;
    }

    BrakkoServer window;
    window.show();

    std::atexit(releaseInstance);

    return app.exec();
}
