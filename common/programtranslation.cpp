#include "programtranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

bool ProgramTranslation::install(const QString& file)
{
    if (!own.load(file))
        return false;
    QCoreApplication::installTranslator(&own);
    // The language comes from the program's own file ("zh_CN"); Debian ships
    // Qt's files in qt6-translations-l10n.
    const QString language = own.language();
    if (!language.isEmpty()
        && qt.load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qt);
    return true;
}
