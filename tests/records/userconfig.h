#pragma once

#include <QSettings>
#include <QString>
#include <QtGlobal>

// Points the user's configuration folder (settings store and key file) at a
// test folder, so that tests never touch the real user's settings.
inline void isolateUserConfig(const QString& folder)
{
    qputenv("XDG_CONFIG_HOME", folder.toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}
