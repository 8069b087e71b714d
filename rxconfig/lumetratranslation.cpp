#include "lumetratranslation.h"

#include <QCoreApplication>
#include <QTranslator>

void loadTranslator(QTranslator& translator)
{
    // Installed whether or not the load succeeds; an empty translator changes nothing.
    (void)translator.load(":/lumetraConfig_zh_CN.qm");
    QCoreApplication::installTranslator(&translator);
}
