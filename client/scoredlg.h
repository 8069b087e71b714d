#pragma once

#include "matchtypes.h"
#include "ui_scoredlg.h"

#include <QStringList>
#include <QWidget>

struct GameStatusRecord;
class QLabel;
class QProgressBar;

// One robot's line of the score window; pointers into the form.
struct ScoreRow {
    QLabel* icon = nullptr;
    QProgressBar* hpBar = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* hpLabel = nullptr;
    QWidget* row = nullptr;
};

// The end-of-match score window: winner and reason, both bases and the ten
// robots, blue on the left and red on the right.
class ScoreDlg : public QWidget
{
    Q_OBJECT

public:
    explicit ScoreDlg(QWidget* parent = nullptr);
    ~ScoreDlg() override;

    void setResult(const GameStatusRecord& rec);
    // The console's names text split at ";": red draw, red name, blue draw,
    // blue name, then the ten robot names.
    void setNames(const QStringList& fields);

private:
    void initScoreRows();
    void showBase(QProgressBar* bar, QLabel* hpLabel, QLabel* icon, quint16 hp, const char* aliveIcon);
    void showRobot(int index, quint16 hp, int type);
    QString resultText(const GameStatusRecord& rec) const;

    Ui::ScoreDlg ui;
    ScoreRow rows[ROBOT_COUNT];  // index = robot id - 1
};
