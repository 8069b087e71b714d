// What the HUD does when something happens: message lines, warnings, the
// countdown, hits and heals of the own robot, the base under attack, weak
// points, the weapon heat and the teammates.
#include "karvona.h"

#include "labelupdates.h"
#include "logindlg.h"
#include "matchtypes.h"
#include "minimapitem.h"
#include "netprotocol.h"
#include "picturelabel.h"
#include "textpicturelabel.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QTextEdit>
#include <QTimer>

namespace {

struct MessageStyle {
    const char* prefix;
    const char* label;
};

const MessageStyle kMessageStyles[] = {
    {"<font color=red><b>", QT_TRANSLATE_NOOP("Karvona", "Info:")},
    {"<font color=#FF5500><b>", QT_TRANSLATE_NOOP("Karvona", "Msg:")},
    {"<font color=#FF2209><b>", QT_TRANSLATE_NOOP("Karvona", "Ctrl:")},
};

constexpr int kHitPointMask = 0x0FFF;
constexpr int kHitDirectionLimit = 13;    // positions 13-15 share the last image
constexpr int kMaxHealFloats = 6;
constexpr int kFloatTop = 750;            // a float leaves once it has climbed here
constexpr int kFloatStep = 5;
constexpr int kFloatTickMs = 30;
constexpr int kFloatFadeMs = 800;
constexpr int kBaseWarningMs = 5000;
constexpr int kHeatFloor = 30;            // the bar shows the heat above this
constexpr int kHeatHideMs = 100;
constexpr int kWeakpointShift = 6;        // weak points are bits 6-21 of the flags
constexpr int kLastWeakpoint = 12;
constexpr int kLastInfantryWeakpoint = 13;

const char* const kOverlayWarning = "background-color:transparent;border-image:url(:/Resources/warning.png);";
const char* const kOverlayBlur = "background-color:transparent;border-image:url(:/Resources/blur.png);";
const char* const kHealFloatStyle =
    "QLabel{font:Bold 72px \"微软雅黑\";color:rgba(30,255,30,204); background-color:transparent;};";

} // namespace

void Karvona::appendMessage(int kind, const QString& text)
{
    if (kind < MESSAGE_INFO || kind > MESSAGE_CTRL)
        return;
    const MessageStyle& style = kMessageStyles[kind];
    // The panel is rich text: what others wrote (the console, the operator)
    // goes in as plain text, its blanks kept.
    messagePanel->append(style.prefix + tr(style.label) + "</b></font>"
                         + "<span style=\"white-space:pre-wrap\">" + text.toHtmlEscaped() + "</span>");
}

void Karvona::showWarning(const QString& text, int ms)
{
    warningLabel->setText("<font color=red>" + tr("Warning:") + text + "</font>");
    if (ms >= 1)
        warningTimer.start(ms, this);
    else
        warningTimer.stop();
}

void Karvona::showWarningOverlay(int kind, int ms)
{
    Q_UNUSED(kind)  // one overlay image serves every warning
    restyle(overlayLabel, kOverlayWarning);
    overlayLabel->show();
    overlayTimer.start(ms, this);
}

void Karvona::showCountdown(int n, int ms)
{
    if (ms > 0)
        effectTimer->start(ms);
    if (n == 0) {
        showImage(centerLabel, ":/Resources/go.png", hud);
        overlayLabel->hide();
        countdownLabel->clear();
    } else if (n >= 1 && n <= 5) {
        // The digit stands alone: a preparation clock stopped by the start
        // would read as one number with it through the blur.
        clearLabel(centerLabel);
        countdownLabel->setText(QString::number(n));
        restyle(overlayLabel, kOverlayBlur);
        overlayLabel->show();
    }
}

// A countdown that ends without its go (the link dropped, the match was
// decided in it, a new preparation began): its blur and digit would stay over
// the fight and keep its hits from showing.
void Karvona::endCountdown()
{
    bCountdown = false;
    if (countdownLabel->text().isEmpty())
        return;
    countdownLabel->clear();
    overlayLabel->hide();
}

void Karvona::onEffectTimeout()
{
    centerLabel->clear();
}

// Own robot

void Karvona::updateOwnHp(const RobotStatusRecord& record)
{
    const int hp = record.hpWord & kHitPointMask;
    const int hitPosition = record.hpWord >> 12;
    const int type = record.address & 0x0F;

    // Hits and heals under the countdown blur or the warning image go unseen.
    if (!overlayLabel->isVisible()) {
        if (nLastOwnHp > hp) {
            const int damage = nLastOwnHp - hp;
            const QString text = tr("[ %1 ]Attacked,blood:%2").arg(hitPosition, 2, 10, QChar(' ')).arg(damage);
            appendMessage(MESSAGE_INFO, text);
            if (!loginDlg->isVisible())
                showAttackDirection(hitPosition, damage, 800);
            appendClientLog(text);
        } else if (nLastOwnHp < hp) {
            const int amount = hp - nLastOwnHp;
            showHealFloat(amount);
            const QString text = tr("Supply blood:%1 ").arg(amount);
            appendMessage(MESSAGE_INFO, text);
            appendClientLog(text);
        }
        // The go image and the dead image are pictures: the label then holds
        // no text, while the preparation clock is a text and stays.
        if (hp == 0) {
            if (countdownLabel->text().isEmpty() && centerLabel->text().isEmpty())
                showImage(centerLabel, ":/Resources/dead.png", hud);
        } else if (hp == maxHpForType(type) && centerLabel->text().isEmpty()) {
            clearLabel(centerLabel);
        }
    }
    nLastOwnHp = hp;
}

void Karvona::showAttackDirection(int hitPosition, int damage, int ms)
{
    Q_UNUSED(damage)
    Q_UNUSED(ms)  // the fade has its own length
    const int n = (hitPosition >= 0 && hitPosition < kHitDirectionLimit) ? hitPosition : kHitDirectionLimit;
    attackOverlay->setPictureStyle(hud.sheet("border-image:url(:/Resources/attack_pos_"
                                             + tr(QByteArray::number(n).constData())
                                             + ".png);background-color:transparent;font:bold 64px \"微软雅黑\";"
                                               "color:rgba(255,10,0,204);"));
    attackOverlay->show();
    // A fade already running goes on from where it is: start() leaves it alone.
    attackAnimation->start();
}

void Karvona::showHealFloat(int amount)
{
    if (overlayLabel->isVisible() || floatLabels.size() >= kMaxHealFloats)
        return;
    auto* container = new QWidget(hudWidget);
    container->setStyleSheet(hud.sheet(kHealFloatStyle));
    container->setGeometry(hud.rect(10, 835, 300, 70));
    container->setMouseTracking(true);
    auto* row = new QHBoxLayout(container);
    row->setSpacing(0);
    row->setContentsMargins(hud.px(64), 0, 0, 0);
    auto* label = new TextPictureLabel(container);
    label->setFixedSize(hud.size(300, 64));
    label->setMouseTracking(true);
    label->setText(QString("+%1").arg(amount));
    row->addWidget(label);

    auto* fade = new QGraphicsOpacityEffect(this);
    container->setGraphicsEffect(fade);
    container->show();
    // Stops, and so deletes itself, at its end or when the float goes first.
    auto* animation = new QPropertyAnimation(fade, "opacity");
    animation->setEasingCurve(QEasingCurve::InQuad);
    animation->setDuration(kFloatFadeMs);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);

    floatTimer.start(kFloatTickMs, this);
    floatLabels.append(container);
}

void Karvona::moveHealFloats()
{
    if (floatLabels.isEmpty()) {
        floatTimer.stop();
        return;
    }
    if (floatLabels.first()->y() > hud.px(kFloatTop)) {
        for (QWidget* container : floatLabels)
            container->move(container->x(), container->y() - hud.px(kFloatStep));
    } else {
        delete floatLabels.takeFirst();
    }
}

// Base, weak points, heat

void Karvona::updateBaseHp(int hp)
{
    if (nLastBaseHp > hp)
        showWarning(tr("Base is under attack, please rescue immediately"), kBaseWarningMs);
    nLastBaseHp = hp;
}

void Karvona::showWeakpoint(quint32 weakpointFlags)
{
    // A set bit marks a damaged weak point: the lowest damaged one is named.
    const quint32 weakpoints = (weakpointFlags >> kWeakpointShift) & 0xFFFF;
    const int last = (ucOwnAddr & 0x0F) == ROBOT_TYPE_INFANTRY ? kLastInfantryWeakpoint : kLastWeakpoint;
    for (int index = 0; index <= last; ++index) {
        if (weakpoints & (1u << index)) {
            weakpointLabel->setText(tr("Weakpoint %1 has been damaged!").arg(index));
            return;
        }
    }
    clearLabel(weakpointLabel);
}

void Karvona::onWeaponOverload(int step, bool bOverload)
{
    if (step == lastHeatStep)
        return;
    if (bOverload && step > kHeatFloor)
        heatLabel->setText(tr("Warning:Weapon Overload!!!"));
    else
        heatLabel->clear();
    // Above the bar's range (an overload at 180) the bar keeps its value.
    showBarValue(heatBar, qMax(step - kHeatFloor, 0));
    if (step > kHeatFloor)
        heatBar->show();
    if (step == kHeatFloor)
        heatTimer.start(kHeatHideMs, this);
    else if (step > kHeatFloor)
        heatTimer.stop();
    lastHeatStep = step;
}

void Karvona::showDebugMessage(QString szText)
{
    debugLabel->setText(szText);
}

// Teammates

void Karvona::updateTeammate(const RobotStatusRecord& record)
{
    const int id = record.address >> 4;
    const int hp = record.hpWord & kHitPointMask;
    const int maxHp = maxHpForType(record.address & 0x0F);
    int slot = -1;
    for (int i = 0; i < TEAMMATE_SLOT_COUNT && slot < 0; ++i) {
        if (teammates[i].ucRobotId == id)
            slot = i;
    }
    for (int i = 0; i < TEAMMATE_SLOT_COUNT && slot < 0; ++i) {
        if (teammates[i].ucRobotId == TEAMMATE_SLOT_FREE) {
            teammates[i].ucRobotId = quint8(id);
            slot = i;
        }
    }
    if (slot >= 0)
        showTeammate(slot, shownRobotNumber(id), maxHp, hp, record.mapX, record.mapY);
}

void Karvona::showTeammate(int slot, int number, int maxHp, int hp, int x, int y)
{
    TeammateSlot& mate = teammates[slot];
    mate.hpBar->setRange(0, maxHp);
    showBarValue(mate.hpBar, hp);
    if (hp == 0)
        showImage(mate.icon, ":/Resources/friend_icon_dead.png");
    else if (loginDlg->nRobotId > ROBOTS_PER_TEAM)
        showImage(mate.icon, ":/Resources/friend_icon_b.png");
    else
        showImage(mate.icon, ":/Resources/friend_icon_a.png");
    mate.marker->setNumber(number);
    if (x >= 0) {
        mate.marker->setPos(x, y);
        mate.marker->show();
    } else {
        mate.marker->hide();
    }
    mate.row->show();
    mate.ucAge = 0;
}

void Karvona::freeTeammateSlot(TeammateSlot& slot)
{
    slot.ucRobotId = TEAMMATE_SLOT_FREE;
    slot.nameLabel->setText("");
    slot.hpBar->setValue(0);
    slot.row->hide();
    slot.marker->hide();
}
