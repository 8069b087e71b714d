// The four keyboard shortcuts of the station.
#include "karvona.h"

#include "logindlg.h"
#include "netprotocol.h"

#include <QCoreApplication>
#include <QShortcut>

#include <cstdio>

namespace {

// Sample amounts for the effects shortcut, which shows the HUD reactions without a status record
// from the console.
constexpr int kDemoHeal = 835;
constexpr int kDemoDamage = 836;

QShortcut* windowShortcut(const char* keys, QWidget* window)
{
    auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), window);
    // The keys work only while the station's window is the active one, not system-wide.
    shortcut->setContext(Qt::WindowShortcut);
    return shortcut;
}

} // namespace

void Karvona::initHotkeys()
{
    quitShortcut = windowShortcut("ctrl+return", this);
    loginShortcut = windowShortcut("ctrl+l", this);
    effectsShortcut = windowShortcut("ctrl+t", this);
    suicideShortcut = windowShortcut("ctrl+alt+k", this);
    // All four share one slot, which tells them apart by comparing the sender with these members.
    for (QShortcut* shortcut : {quitShortcut, loginShortcut, effectsShortcut, suicideShortcut})
        connect(shortcut, &QShortcut::activated, this, &Karvona::onHotkeyActivied);
}

void Karvona::onHotkeyActivied()
{
    std::printf("onHotKey pressed\n");
    std::fflush(stdout);
    QObject* key = sender();
    if (key == quitShortcut) {
        // Only ends the event loop; the window's destructor stops the control thread and closes
        // the link.
        QCoreApplication::quit();
    } else if (key == loginShortcut) {
        // However the dialog ends, the mouse is captured again.
        setMouseCapture(false);
        // Blocks here in a nested event loop, so sockets, timers and the dialog's login requests
        // are still served.
        loginDlg->exec();
        setMouseCapture(true);
    } else if (key == suicideShortcut) {
        sendSuicideRequest();
    } else if (key == effectsShortcut) {
        showHealFloat(kDemoHeal);
        // Hit position 0, shown for 800 ms.
        showAttackDirection(0, kDemoDamage, 800);
    }
}

void Karvona::sendSuicideRequest()
{
    // Before the first own status the address is 0, which the console ignores.
    SuicideRequest request;
    request.address = ucOwnAddr;
    request.code = SUICIDE_KILL_CODE;
    sendPacket(NET_SERVER_ID, MSG_SUICIDE, &request, sizeof(request));
    // Reports the attempt only: sendPacket returns no result.
    appendMessage(MESSAGE_INFO, tr("Sending suicide Command..."));
}
