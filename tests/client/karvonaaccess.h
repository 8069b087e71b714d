/*
 * Opens the inner parts of a Karvona window to tests, through static functions that take the
 * window as their first argument. Some return pointers or references to live members, so that a
 * test sees later changes or sets a value itself; others return copies, or call the window's own
 * handlers directly without waiting for a timer, a socket or user input. No state is kept here:
 * everything read or changed belongs to the window passed in.
 */
#pragma once

// What the station tests read and drive inside the station's window.

#include "commandmanager.h"
#include "controlstatushandler.h"
#include "controlstatuslock.h"
#include "gamestatusrecord.h"
#include "karvona.h"
#include "logindlg.h"
#include "minimapitem.h"
#include "netprotocol.h"
#include "picturelabel.h"
#include "scopedlock.h"
#include "scoredlg.h"

#include <QByteArray>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QTcpSocket>
#include <QTextEdit>
#include <QTimerEvent>

// Karvona has to name this struct as a friend for the members that are not public.
struct KarvonaTestAccess {
    static LoginDlg* loginDlg(Karvona& w) { return w.loginDlg; }
    static ScoreDlg* scoreDlg(Karvona& w) { return w.scoreDlg; }
    static QTcpSocket* tcpSocket(Karvona& w) { return w.tcpSocket; }
    static bool connected(Karvona& w) { return w.isConnected(); }
    static QFile* logFile(Karvona& w) { return w.logFile; }

    // The watchdog is driven by the test, tick by tick.
    static void stopWatchdog(Karvona& w) { w.watchdogTimer.stop(); }
    // Ticks then arrive from the event loop every 500 ms, on top of those the test makes with
    // watchdogTick().
    static void startWatchdog(Karvona& w) { w.watchdogTimer.start(500, &w); }
    static void watchdogTick(Karvona& w) { w.watchdogTick(); }
    // The three silence counters come back as references, so a test can set one to a chosen count
    // and then run a single tick.
    static int& multicastSilence(Karvona& w) { return w.nMulticastSilence; }
    static int& gameStatusSilence(Karvona& w) { return w.nGameStatusSilence; }
    static int& ownStatusSilence(Karvona& w) { return w.nOwnStatusSilence; }
    static bool countdown(Karvona& w) { return w.bCountdown; }
    static quint8 ownAddress(Karvona& w) { return w.ucOwnAddr; }
    static const QByteArray& tcpBacklog(Karvona& w) { return w.tcpBacklog; }

    static void loginRequest(Karvona& w, int type) { w.onLoginRequest(type); }
    // One console message or a buffer of them, as a read or a datagram hands it over.
    static int parse(Karvona& w, const QByteArray& buffer) { return w.parsePackets(buffer); }

    // The HUD's text of a label, by member name.
    static QString text(Karvona& w, const char* name) { return w.findChild<QLabel*>(name)->text(); }
    // Empty lines are dropped, so an index into the list does not count them.
    static QStringList messageLines(Karvona& w)
    {
        return w.messagePanel->toPlainText().split('\n', Qt::SkipEmptyParts);
    }

    // The widget getters hand out the window's own pointers, so a test must not keep one after the
    // window is gone.
    static QLabel* centerLabel(Karvona& w) { return w.centerLabel; }
    static QLabel* countdownLabel(Karvona& w) { return w.countdownLabel; }
    static QLabel* overlayLabel(Karvona& w) { return w.overlayLabel; }
    static PictureLabel* attackOverlay(Karvona& w) { return w.attackOverlay; }
    static PictureLabel* backgroundLabel(Karvona& w) { return w.backgroundLabel; }
    static QPropertyAnimation* attackAnimation(Karvona& w) { return w.attackAnimation; }
    static QLabel* minimapFrame(Karvona& w) { return w.minimapFrame; }
    static QProgressBar* hpBar(Karvona& w) { return w.hpBar; }
    static QProgressBar* heatBar(Karvona& w) { return w.heatBar; }
    static QProgressBar* redBaseBar(Karvona& w) { return w.redBaseBar; }
    static QProgressBar* blueBaseBar(Karvona& w) { return w.blueBaseBar; }
    static MiniMapItem* ownMarker(Karvona& w) { return w.ownMarker; }
    // slot indexes teammates directly, so it must be within its range.
    static TeammateSlot& teammate(Karvona& w, int slot) { return w.teammates[slot]; }
    static QList<QWidget*>& floats(Karvona& w) { return w.floatLabels; }
    static ControlStatusRecord controlRecord(Karvona& w)
    {
        // Held until the copy to return is made, so that a writer taking the same lock cannot
        // change the record halfway through.
        ScopedLock lock(&controlStatusLock);
        return w.ctrlHandler->stControlStatus;
    }
    // The control record's other side: handler, capture, foreground, devices.
    static ControlStatusHandler* handler(Karvona& w) { return w.ctrlHandler; }
    static bool mouseCaptured(Karvona& w) { return w.bMouseCaptured; }
    static void setMouseCapture(Karvona& w, bool on) { w.setMouseCapture(on); }
    static void forceForeground(Karvona& w) { w.forceForeground(); }
    static PortEnumerator* enumerator(Karvona& w) { return w.enumerator; }
    static CommandManager* dataDevice(Karvona& w) { return w.pDataDevice; }
    static CommandManager* controllerDevice(Karvona& w) { return w.pControllerDevice; }
    static QString controllerPortName(Karvona& w) { return w.szControllerPortName; }
    static QLabel* debugLabel(Karvona& w) { return w.debugLabel; }
    static QShortcut* suicideShortcut(Karvona& w) { return w.suicideShortcut; }
    static QShortcut* effectsShortcut(Karvona& w) { return w.effectsShortcut; }
    static QShortcut* quitShortcut(Karvona& w) { return w.quitShortcut; }
    static QShortcut* loginShortcut(Karvona& w) { return w.loginShortcut; }

    // One expiry of a basic timer of the window, as its timer event; false
    // (and nothing done) while the timer is stopped.
    static bool expire(Karvona& w, QBasicTimer Karvona::*timer)
    {
        // A stopped timer has no valid id for the event to carry.
        if (!(w.*timer).isActive())
            return false;
        // The id is what tells the window's timers apart. The event goes in by a direct call, so
        // its effects are done on return, and the timer runs on unless the handler stops it.
        QTimerEvent event((w.*timer).timerId());
        w.timerEvent(&event);
        return true;
    }
    // Pointers to members let a test name a timer it cannot reach itself: expire(w,
    // Access::heatTimer) picks heatTimer of that window.
    static constexpr QBasicTimer Karvona::*floatTimer = &Karvona::floatTimer;
    static constexpr QBasicTimer Karvona::*heatTimer = &Karvona::heatTimer;
    static constexpr QBasicTimer Karvona::*warningTimer = &Karvona::warningTimer;
    static constexpr QBasicTimer Karvona::*overlayTimer = &Karvona::overlayTimer;
    static constexpr QBasicTimer Karvona::*mouseIdleTimer = &Karvona::mouseIdleTimer;
    // From here on the handlers are called straight, so the test chooses the step, amount or text
    // itself.
    static void weaponOverload(Karvona& w, int step, bool overloaded) { w.onWeaponOverload(step, overloaded); }
    static void effectTimeout(Karvona& w) { w.onEffectTimeout(); }
    static void healFloat(Karvona& w, int amount) { w.showHealFloat(amount); }
    static void appendMessage(Karvona& w, int kind, const QString& text) { w.appendMessage(kind, text); }
};
using Access = KarvonaTestAccess;
