#pragma once

// A station window on the offscreen platform with a 1920x1080 screen, its
// settings in the test's own folder, and its watchdog driven by the test.
// The capture preview is missing beside the test program, so every window
// shows the "Start Process Error!" box; a closer answers it.

#include "karvonaaccess.h"
#include "screentestmain.h"

#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

// The saved settings of the login dialog; unset fields are left out.
struct StationSettings {
    QString address = "127.0.0.1";
    QString name = "Hornet";
    QString id = "3";
    int team = 0;
    bool autoReconnect = true;
};

inline void writeStationSettings(const StationSettings& values)
{
    QSettings settings("Karvona", "BrakkoClient");
    settings.clear();
    settings.setValue("ServerAddress", values.address);
    settings.setValue("RobotName", values.name);
    settings.setValue("RobotId", values.id);
    settings.setValue("Team", values.team);
    settings.setValue("autoReconnect", values.autoReconnect);
}

inline void clearStationSettings()
{
    QSettings("Karvona", "BrakkoClient").clear();
}

// A widget's rectangle in the coordinates of its window.
inline QRect geometryIn(QWidget* widget, QWidget* window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Answers every message box that comes up, and remembers "title/text".
class MessageBoxCloser : public QObject {
public:
    MessageBoxCloser()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible()) {
                    shown << box->windowTitle() + "/" + box->text();
                    box->done(QMessageBox::Ok);
                }
            }
        });
        timer.start(10);
    }
    QStringList shown;

private:
    QTimer timer;
};

class StationFixture {
public:
    // Without settings, the station starts with those saved already, as a
    // restart does.
    explicit StationFixture(const std::optional<StationSettings>& settings = StationSettings())
    {
        if (settings)
            writeStationSettings(*settings);
        window = std::make_unique<Karvona>();
        Access::stopWatchdog(*window);
    }
    ~StationFixture() { window.reset(); }

    Karvona& station() { return *window; }
    LoginDlg& dialog() { return *Access::loginDlg(*window); }
    QString text(const char* label) { return Access::text(*window, label); }
    QStringList lines() { return Access::messageLines(*window); }
    void tick() { Access::watchdogTick(*window); }
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            tick();
    }
    QStringList boxes() const { return closer.shown; }

private:
    MessageBoxCloser closer;
    std::unique_ptr<Karvona> window;
};
