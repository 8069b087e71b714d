#pragma once
// The control thread's work: every 10 ms it samples the keys and buttons into
// the control record, applies the weapon heat rule for infantry and writes
// the record to the Controller Device as one long frame.

#include "controlstatusrecord.h"
#include "inputlayer.h"

#include <QObject>
#include <QString>

#include <atomic>

class CommandManager;

// Heat above which a held trigger overloads the weapon, and the heat an
// overload sets; weaponOverload goes out when the heat is a multiple of
// HEAT_SIGNAL_STEP.
constexpr int HEAT_LIMIT = 130;
constexpr int HEAT_OVERLOAD_LEVEL = 180;
constexpr int HEAT_SIGNAL_STEP = 5;

class ControlStatusHandler : public QObject {
    Q_OBJECT
public:
    // Sampled, sent and shared with the GUI thread under controlStatusLock.
    ControlStatusRecord stControlStatus{};

    void setCommandManager(CommandManager* manager) { pCommandManager = manager; }
    // True while the mouse is captured: the record is live only then.
    void setControlActive(bool active) { bControlActive = active; }
    // True while the own robot is an infantry robot.
    void setHeatRuleEnabled(bool enabled) { bHeatRuleEnabled = enabled; }
    // Set when a write to the Controller timed out, cleared once it has been
    // closed: in between nothing is written, so that a stalled adapter costs
    // one write time-out and not one per tick until the GUI thread closes it.
    void setWriteTimedOut(bool timedOut) { bWriteTimedOut = timedOut; }

signals:
    void weaponOverload(int heat, bool overloaded);
    void debugMessage(QString szText);

public slots:
    void onSendCtrlStatus();

private:
    void storeKeys(InputKeySet held);
    void applyHeatRule();

    // Written on the GUI thread, read by the tick.
    std::atomic<CommandManager*> pCommandManager{nullptr};
    std::atomic<bool> bControlActive{false};
    std::atomic<bool> bHeatRuleEnabled{false};
    std::atomic<bool> bWriteTimedOut{false};

    // The weapon's heat lives as long as the process: it survives a released
    // mouse, a robot type change and an unplugged Controller. Only ticks touch it.
    static int nHeat;
    static bool bOverloaded;
};
