/*
 * Fills the end-of-match window from a status record and a list of names. The constructor looks up
 * each robot's widgets by object name once and keeps the pointers in rows; everything later writes
 * through them. setResult and setNames touch different widgets, so they may come in either order
 * and be repeated for the next match.
 */
#include "scoredlg.h"

#include "clientresources.h"
#include "gamestatusrecord.h"

namespace {

// The hit points the status record carries for a silent robot module; here it hides a robot's row,
// while a base is shown with 0.
constexpr quint16 kOffline = 0xFFFF;
// Four team fields and ten robot names: 4 + ROBOT_COUNT.
constexpr int kNamesFieldCount = 14;
constexpr int kFirstRobotNameField = 4;

const char* const kRedRobotIcon = "border-image: url(:/Resources/friend_icon_a.png);";
const char* const kBlueRobotIcon = "border-image: url(:/Resources/friend_icon_b.png);";
const char* const kDeadIcon = "border-image: url(:/Resources/friend_icon_dead.png);";
const char* const kRedBaseIcon = "border-image: url(:/Resources/scoreDlg/base_a.png);";
const char* const kBlueBaseIcon = "border-image: url(:/Resources/scoreDlg/base_b.png);";

QString hpText(int hp, int max)
{
    return QString("%1/%2").arg(hp).arg(max);
}

} // namespace

ScoreDlg::ScoreDlg(QWidget* parent) : QWidget(parent)
{
    initClientResources();
    ui.setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    initScoreRows();
}

ScoreDlg::~ScoreDlg() = default;

void ScoreDlg::initScoreRows()
{
    // The form must hold these five widgets for every id from 1 to 10: findChild gives null for a
    // missing name, and the pointers are used unchecked.
    for (int id = 1; id <= ROBOT_COUNT; ++id) {
        const QString n = QString::number(id);
        ScoreRow& entry = rows[id - 1];
        entry.icon = findChild<QLabel*>("label_no_" + n);
        entry.hpBar = findChild<QProgressBar*>("pb_" + n);
        entry.nameLabel = findChild<QLabel*>("label_name_" + n);
        entry.hpLabel = findChild<QLabel*>("label_hp_" + n);
        entry.row = findChild<QWidget*>("widget_" + n);
        // Names come from the console and the web server: never markup.
        entry.nameLabel->setTextFormat(Qt::PlainText);
    }
    ui.label_team_a->setTextFormat(Qt::PlainText);
    ui.label_team_b->setTextFormat(Qt::PlainText);
    // Set once, as a base's maximum never changes. QProgressBar ignores a value outside its range,
    // so the range must be there before showBase sets one.
    const int baseMax = maxHpForType(ROBOT_TYPE_BASE);
    ui.pb_BaseA->setRange(0, baseMax);
    ui.pb_BaseB->setRange(0, baseMax);
}

void ScoreDlg::setResult(const GameStatusRecord& rec)
{
    showBase(ui.pb_BaseA, ui.label_hp_a, ui.label_baseA, rec.redBaseHp, kRedBaseIcon);
    showBase(ui.pb_BaseB, ui.label_hp_b, ui.label_baseB, rec.blueBaseHp, kBlueBaseIcon);
    for (int index = 0; index < ROBOT_COUNT; ++index)
        showRobot(index, rec.robotHp[index], rec.robotType[index]);
    ui.label_result->setText(resultText(rec));
}

void ScoreDlg::showBase(QProgressBar* bar, QLabel* hpLabel, QLabel* icon, quint16 hp,
                        const char* aliveIcon)
{
    bar->setValue(hp == kOffline ? 0 : hp);
    // Read back from the bar, so that number, bar and icon agree, also when an offline base became
    // 0.
    hpLabel->setText(hpText(bar->value(), maxHpForType(ROBOT_TYPE_BASE)));
    icon->setStyleSheet(bar->value() == 0 ? kDeadIcon : aliveIcon);
}

void ScoreDlg::showRobot(int index, quint16 hp, int type)
{
    ScoreRow& entry = rows[index];
    if (hp == kOffline) {
        entry.row->hide();
        return;
    }
    // The type can differ from one record to the next, so the range is set anew, before the value:
    // 1500 for a gun would be ignored by a bar still ending at 600.
    const int max = maxHpForType(type);
    entry.hpBar->setRange(0, max);
    entry.hpBar->setValue(hp);
    entry.hpLabel->setText(hpText(hp, max));
    if (hp == 0)
        entry.icon->setStyleSheet(kDeadIcon);
    else
        entry.icon->setStyleSheet(index < ROBOTS_PER_TEAM ? kRedRobotIcon : kBlueRobotIcon);
    // Brings back a row that an earlier result hid.
    entry.row->show();
}

QString ScoreDlg::resultText(const GameStatusRecord& rec) const
{
    const QString reason = gameOverReasonText(rec.reason);
    switch (rec.winner) {
    case WINNER_RED:
        return tr("Red Team Win! ") + reason;
    case WINNER_BLUE:
        return tr("Blue Team Win! ") + reason;
    case WINNER_DRAW:
        return tr("Draw ! ") + reason;
    default:
        // No decision yet: the empty text clears the result label.
        return QString();
    }
}

void ScoreDlg::setNames(const QStringList& fields)
{
    // A list of another length changes nothing, so the old names stay complete. With 14 fields the
    // last robot, index 9, reads field 13.
    if (fields.size() != kNamesFieldCount)
        return;
    for (int index = 0; index < ROBOT_COUNT; ++index)
        rows[index].nameLabel->setText(fields[index + kFirstRobotNameField]);
    ui.label_team_a->setText(fields[1]);
    ui.label_team_b->setText(fields[3]);
}
