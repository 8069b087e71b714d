#pragma once
// An X server of the test's own: Xvfb on the first free display number, up
// before the application is built, so that Qt runs on it (QT_QPA_PLATFORM
// xcb, DISPLAY set) and every X connection of the code under test reaches it.

#include <QProcess>
#include <QString>

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();

    // Starts the server and points DISPLAY and the Qt platform at it; false
    // when Xvfb is missing or did not come up (why() tells).
    bool start(const QString& screen = QStringLiteral("1280x800x24"));
    QString why() const { return failure; }
    QString display() const { return displayName; }
    // Stops and continues the server, as a hung one would stop answering.
    void pause();
    void resume();

private:
    QProcess process;
    QString displayName;
    QString failure;
};
