/*
 * Counts heartbeats without news from the bases, robot modules and UWB tags, and acts on the
 * fourth: a base alert, an offline row or a hidden map marker. Counters are raised before they are
 * judged, and nothing here sets them back. Each beat also sends the minimap setting and, while no
 * winner stands, the team text.
 */
#include "brakkoserver.h"
#include "matchtypes.h"
#include "minimapitem.h"
#include "netprotocol.h"

#include <QPixmap>

namespace {

// A counter that was at this value before the tick has seen the fourth
// heartbeat without news.
constexpr int kSilentTicks = 3;

} // namespace

void BrakkoServer::onHeartbeat()
{
    ++redBaseSilence;
    ++blueBaseSilence;
    for (int index = 0; index < ROBOT_COUNT; ++index) {
        // Equality on the old value fires once per silence: 0, 1 and 2 pass, 3 matches, 4 no
        // longer does.
        if (moduleSilence[index]++ == kSilentTicks)
            markRobotOffline(index);
        if (uwbSilence[index]++ >= kSilentTicks)
            robotRows[index]->marker->hide();
    }

    ui.label_err_msg->clear();
    // Already incremented above, so 4 > 3 is the fourth beat here too.
    showBaseAlert(ui.label_A_icon, redBaseSilence > kSilentTicks);
    showBaseAlert(ui.label_B_icon, blueBaseSilence > kSilentTicks);

    const quint32 minimapVisible = ui.cb_minimap_visible->isChecked() ? 1 : 0;
    sendDatagram(MSG_MINIMAP_VISIBLE, &minimapVisible, sizeof(minimapVisible));

    if (gameStatusRecord.winner == WINNER_NONE)
        broadcastTeamText();
}

void BrakkoServer::markRobotOffline(int index)
{
    RobotRow* row = robotRows[index];
    row->moduleLabel->setText("--");
    row->hpBar->setStyleSheet("QProgressBar{background-color:yellow;}");
    row->hpBar->setValue(0);
    // Not 0: checkGameOver skips this value, and makeGameResult copies it into the result.
    gameStatusRecord.robotHp[index] = 0xFFFF;
    gameStatusRecord.robotType[index] = ROBOT_TYPE_NONE;
    moduleIds[index] = 0;
    moduleAddresses[index] = 0;
    writeServerLog(tr("Robot [%1] offline!").arg(robotIdFromIndex(index)));
}

void BrakkoServer::showBaseAlert(QLabel* icon, bool alert)
{
    if (alert) {
        icon->setPixmap(QPixmap(":/Resources/alert.png"));
        icon->setToolTip(tr("Communication Error!"));
    } else {
        icon->clear();
        icon->setToolTip(QString());
    }
}
