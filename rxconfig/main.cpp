#include "lumetraconfig.h"
#include "lumetratranslation.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTranslator translator;
    loadTranslator(translator);
    LumetraConfig window;
    window.show();
    return app.exec();
}
