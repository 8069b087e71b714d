/*
 * Starts a Qt program with one LumetraConfig window, installing the translation before the window
 * builds its texts.
 */
#include "lumetraconfig.h"
#include "lumetratranslation.h"
#include "programtranslation.h"
#include "windowplacement.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    ProgramTranslation translation;
    loadTranslator(translation);
    WindowPlacement::install();
    LumetraConfig window;
    window.show();
    return app.exec();
}
