#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>

#include "matchtypes.h"

class QCloseEvent;
class QKeyEvent;
class QLabel;
struct GameResult;
namespace Ui {
class ConfirmDlg;
}

// Shows a finished match to the referee, who either confirms it (it is then
// stored and reported) or asks for a replay. The dialog only shows and
// collects: it never closes itself; the console closes it on scoreConfirm.
class ConfirmDlg : public QDialog {
    Q_OBJECT

public:
    explicit ConfirmDlg(QWidget* parent);
    ~ConfirmDlg() override;

    void setRobotType(std::uint8_t index, std::uint8_t type);
    void setTeamNames(const QString& red, const QString& blue);
    void showResult(const GameResult& result);
    // Modal until one of the two buttons answers (or the application
    // quits): a window that another program unmaps or destroys meanwhile is
    // made again and shown.
    void execUntilAnswered();

    // The comment typed by the referee, taken when the result is confirmed.
    QString szComment;

signals:
    void scoreConfirm(bool bValid);

private slots:
    void onConfirmed();
    void onCanceled();
    void onWindowLost();

protected:
    // Swallows the keys that reach the dialog itself, so that Escape does not
    // reject it and Enter does not press a button.
    void keyPressEvent(QKeyEvent* event) override;
    // Refuses every close (the window system's title bar, Alt+F4): the result
    // would be left neither stored nor refused. The console hides the dialog
    // once it has its answer.
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::ConfirmDlg> ui;
    std::uint8_t robotTypes[ROBOT_COUNT] = {};
    QLabel* hpLabels[ROBOT_COUNT] = {};
    // The open dialog's window was lost: it is shown again, from a new one,
    // unless one of the buttons has answered meanwhile.
    bool windowLost = false;
    bool answered = false;
};
