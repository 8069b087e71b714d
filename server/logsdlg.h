#pragma once

#include "ui_logsdlg.h"

#include <QString>
#include <QWidget>

// Levels of a line in the console's log window.
enum LogLevel {
    LOG_LEVEL_SYSTEM = 0,   // black, what the console does
    LOG_LEVEL_USER = 1,     // red, operator logins
    LOG_LEVEL_MESSAGE = 2,  // blue, texts from the stations
};

// The console's log window: one time-stamped, coloured line per event.
class LogsDlg : public QWidget
{
    Q_OBJECT

public:
    explicit LogsDlg(QWidget* parent = nullptr);

    // Lines the window keeps; older ones are in the server log only.
    static constexpr int MAX_LINES = 5000;

    void appendLog(const QString& text, int level);

    // The text as one line: line breaks and other control characters (a
    // station's name or text may hold them) become spaces, so that a logged
    // text neither starts a line of its own in the server log nor makes a
    // window line higher. Tabs stay.
    static QString singleLine(const QString& text);

signals:
    void resetListWidget();

private:
    Ui::LogsDlg ui;
    bool scrollPending = false;
};
