#pragma once

#include <QString>
#include <QTranslator>

// A program's own translation with Qt's own translation of the same language
// beside it, so that the standard buttons of message boxes and Qt's own
// dialogs speak the language of the interface. Both are removed from the
// application when this object goes.
class ProgramTranslation {
public:
    // Loads the program's file (a path or a resource) and installs it; when it
    // loads, Qt's own file of its language (qtbase_<language>.qm in Qt's
    // translations folder) is installed as well. False when the program's own
    // file did not load.
    bool install(const QString& file);
    bool qtTranslationInstalled() const { return !qt.isEmpty(); }

private:
    QTranslator own;
    QTranslator qt;
};
