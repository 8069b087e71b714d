// The station's minimap with the own robot and up to four teammates, and the
// panel of teammates at the left of the HUD.
#include "karvona.h"

#include "elidedlabel.h"
#include "labelupdates.h"
#include "logindlg.h"
#include "matchtypes.h"
#include "minimapitem.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const char* const kTeammateRowStyle =
    "QProgressBar {border:0px;background-image:url(:/Resources/friend_hp_bg.png);}"
    "QProgressBar::chunk {background-image:url(:/Resources/friend_hp_chunk.png);"
    "background-repeat:norepeat;background-position: left; }";
const char* const kTeammateNameStyle =
    "QLabel{font:bold 12px \"微软雅黑\";color:white;background-color:rgba(44,77,123,204);}";
// The second rule finds the view by the object name set in initClientMiniMap, and QGraphicsView is
// a QFrame; with either name changed alone the map loses its background.
const char* const kMinimapFrameStyle =
    "QLabel{background-color:transparent;}"
    "QFrame#minimap_View{background-color:transparent;border-image:url(:/Resources/minimap_bg.png);}";

} // namespace

// Needs minimapFrame and loginDlg to exist. The markers made here start hidden; showTeammate later
// numbers, places and shows those of the teammates.
void Karvona::initClientMiniMap()
{
    mapScene = new QGraphicsScene(this);
    // A fixed rectangle, so moving markers never makes the scene grow: x runs from -25 to 333 and
    // y from -10 to 166, which leaves a margin around position 0,0.
    mapScene->setSceneRect(-25, -10, 358, 176);
    // The few markers move often; without an index no tree has to be kept up to date for each
    // move.
    mapScene->setItemIndexMethod(QGraphicsScene::NoIndex);

    for (TeammateSlot& slot : teammates) {
        slot.marker = new MiniMapItem(MiniMapItem::MARKER_TEAMMATE, 0, MiniMapItem::Station);
        mapScene->addItem(slot.marker);
        slot.marker->hide();
    }
    ownMarker = new MiniMapItem(MiniMapItem::MARKER_SELF, shownRobotNumber(loginDlg->nRobotId),
                                MiniMapItem::Station);
    mapScene->addItem(ownMarker);
    ownMarker->setPos(0, 0);
    ownMarker->hide();

    auto* view = new QGraphicsView(mapScene, minimapFrame);
    view->setObjectName("minimap_View");
    view->setRenderHint(QPainter::Antialiasing);
    view->setCacheMode(QGraphicsView::CacheBackground);
    view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    view->setDragMode(QGraphicsView::NoDrag);
    // Only the view is scaled, so marker positions stay in scene units: at a factor of 0.5 the
    // 358x176 scene takes 179x88 pixels.
    view->scale(hud.factor(), hud.factor());
    // Scaled, the scene can miss the view by a fraction of a pixel: never a scroll bar.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    minimapFrame->setStyleSheet(kMinimapFrameStyle);
    // Never resized by hand, so showing it sizes it to the scene and its frame.
    view->show();
    // Hides the view along with its frame; showing the frame alone brings both back.
    minimapFrame->hide();
}

// Builds every row once, hidden and free. updateTeammate then assigns slots, and showTeammate uses
// a slot's marker as well as its row, so both this and initClientMiniMap must run before the first
// teammate status.
void Karvona::buildTeammatePanel()
{
    teammatePanel = new QWidget(leftPanel);
    teammatePanel->setObjectName("teammatePanel");
    // Mouse tracking is not inherited by child widgets, so each one sets it itself; otherwise
    // moves arrive only while a button is held.
    teammatePanel->setMouseTracking(true);
    auto* column = new QVBoxLayout(teammatePanel);
    column->setSpacing(hud.px(30));
    column->setContentsMargins(0, hud.px(30), 0, 0);

    for (int i = 0; i < TEAMMATE_SLOT_COUNT; ++i) {
        TeammateSlot& slot = teammates[i];
        slot.row = new QWidget(teammatePanel);
        slot.row->setObjectName(QString("teammateRow%1").arg(i));
        // Before scaling, the icon's 75, the bar's 15 and two gaps of 3 leave 19 of the 115 for
        // the name.
        slot.row->setFixedSize(hud.size(75, 115));
        slot.row->setMouseTracking(true);
        slot.row->setStyleSheet(hud.sheet(kTeammateRowStyle));
        auto* grid = new QGridLayout(slot.row);
        grid->setSpacing(hud.px(3));
        grid->setContentsMargins(0, 0, 0, 0);

        slot.icon = new QLabel(slot.row);
        slot.icon->setFixedSize(hud.size(75, 75));
        slot.icon->setScaledContents(true);   // the 75x75 icons, at the HUD's scale
        slot.icon->setMouseTracking(true);
        showImage(slot.icon, ":/Resources/friend_icon_b.png");
        grid->addWidget(slot.icon, 0, 0);

        slot.hpBar = new QProgressBar(slot.row);
        slot.hpBar->setFixedHeight(hud.px(15));
        // A placeholder range: showTeammate sets the robot type's maximum before each value.
        slot.hpBar->setRange(0, 1000);
        slot.hpBar->setAlignment(Qt::AlignCenter);
        slot.hpBar->setMouseTracking(true);
        slot.hpBar->setFormat(QString());
        grid->addWidget(slot.hpBar, 1, 0);

        // Plain text, shortened with "…" where it is longer than the slot.
        slot.nameLabel = new ElidedLabel(slot.row);
        slot.nameLabel->setStyleSheet(hud.sheet(kTeammateNameStyle));
        slot.nameLabel->setMouseTracking(true);
        slot.nameLabel->setAlignment(Qt::AlignCenter);
        grid->addWidget(slot.nameLabel, 2, 0);

        column->addWidget(slot.row);
        // A hidden row takes no room in the column, so the shown ones close up.
        slot.row->hide();
        slot.ucRobotId = TEAMMATE_SLOT_FREE;
        slot.ucAge = 0;
    }
    // Takes up the spare height, which keeps the rows at the top.
    column->addItem(new QSpacerItem(hud.px(20), hud.px(45), QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The cast is unchecked: leftPanel must already have a box layout.
    static_cast<QBoxLayout*>(leftPanel->layout())->addWidget(teammatePanel);
}
