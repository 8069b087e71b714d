/*
 * Shows a finished match's result in a modal dialog and waits for the referee to confirm or
 * discard it. Robot types set beforehand supply the maximum HP that showResult prints beside each
 * remaining value. The answer leaves through the scoreConfirm signal, true or false. Two flags,
 * answered and windowLost, let execUntilAnswered tell a real answer from a vanished native window
 * and show the dialog again after the latter.
 */
#include "confirmdlg.h"
#include "ui_confirmdlg.h"

#include "gameresult.h"
#include "matchclock.h"
#include "nativewindowwatch.h"
#include "warningquestion.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>
#include <iterator>

namespace {
// Marks an HP value as absent: a robot then shows "None", a base 0.
constexpr int NO_MODULE_HP = 0xFFFF;

QString hpText(int hp, int maxHp)
{
    return QString("%1/%2").arg(hp).arg(maxHp);
}
}

ConfirmDlg::ConfirmDlg(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ConfirmDlg>())
{
    ui->setupUi(this);
    // A title bar without close, system menu, minimise or maximise buttons:
    // the only way out is one of the two buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    connect(ui->BTN_CONFIRM, &QPushButton::clicked, this, &ConfirmDlg::onConfirmed);
    connect(ui->BTN_CANCEL, &QPushButton::clicked, this, &ConfirmDlg::onCanceled);

    // The order matters: position i shows robotHp[i], with the second team's robots following the
    // first's.
    QLabel* const labels[ROBOT_COUNT] = {
        ui->label_HP_1, ui->label_HP_2, ui->label_HP_3, ui->label_HP_4, ui->label_HP_5,
        ui->label_HP_6, ui->label_HP_7, ui->label_HP_8, ui->label_HP_9, ui->label_HP_10};
    std::copy(std::begin(labels), std::end(labels), hpLabels);

    ui->label_7->hide();
    ui->label_24->hide();
    ui->sp_fouls_red->hide();
    ui->sp_fouls_blue->hide();

    connect(new NativeWindowWatch(this), &NativeWindowWatch::windowLost, this, &ConfirmDlg::onWindowLost);
}

ConfirmDlg::~ConfirmDlg() = default;

void ConfirmDlg::setRobotType(std::uint8_t index, std::uint8_t type)
{
    // An index out of range is ignored. Labels already shown keep their old maximum until the next
    // showResult.
    if (index < ROBOT_COUNT)
        robotTypes[index] = type;
}

void ConfirmDlg::setTeamNames(const QString& red, const QString& blue)
{
    ui->label_red_name->setText(red);
    ui->label_blue_name->setText(blue);
}

void ConfirmDlg::showResult(const GameResult& result)
{
    ui->textEdit->clear();
    ui->label_result->setText(result.result);

    for (int i = 0; i < ROBOTS_PER_TEAM; ++i) {
        for (int index : {i, i + ROBOTS_PER_TEAM}) {
            const int hp = result.robotHp[index];
            hpLabels[index]->setText(hp == NO_MODULE_HP
                                         ? tr("None")
                                         : hpText(hp, maxHpForType(robotTypes[index])));
        }
    }

    const int baseMax = maxHpForType(ROBOT_TYPE_BASE);
    ui->label_HP_base1->setText(hpText(result.redBaseHp == NO_MODULE_HP ? 0 : result.redBaseHp, baseMax));
    ui->label_HP_base2->setText(hpText(result.blueBaseHp == NO_MODULE_HP ? 0 : result.blueBaseHp, baseMax));

    ui->label_no->setText(QString::number(result.no));
    ui->label_start_time->setText(result.startTime);
    // The end time is the clock's reading at this call, not a field of the result.
    ui->label_end_time->setText(MatchClock::now().toString("hh:mm:ss"));
    ui->label_time_used->setText(tr("%1").arg(result.timeUsed));
}

void ConfirmDlg::execUntilAnswered()
{
    answered = false;
    do {
        windowLost = false;
        exec();
    } while (windowLost && !answered);
}

// Hiding ends the modal loop; the lost native window is let go, so that the
// next show makes a new one.
void ConfirmDlg::onWindowLost()
{
    windowLost = true;
    hide();
    if (QWindow* native = windowHandle())
        native->destroy();
}

void ConfirmDlg::onConfirmed()
{
    // Stored before the signal, so that a directly connected slot already finds the comment.
    szComment = ui->textEdit->toPlainText();
    answered = true;
    emit scoreConfirm(true);
}

void ConfirmDlg::onCanceled()
{
    // Answering No emits nothing and leaves the dialog waiting.
    if (askWarningQuestion(this, tr("Warning"), tr("The score will not be stored ,continue ?"),
                           tr("Yes"), tr("No"))) {
        answered = true;
        emit scoreConfirm(false);
    }
}

void ConfirmDlg::keyPressEvent(QKeyEvent* event)
{
    // QDialog's own handling is bypassed, so Escape cannot reject the dialog and Enter cannot
    // press a default button.
    event->accept();
}

void ConfirmDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
}
