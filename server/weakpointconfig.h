#pragma once

#include <QWidget>
#include <cstdint>

class BrakkoServer;
class QLabel;
namespace Ui {
class weakpointconfig;
}

// The referee's window for the weak-point parameters held in the robots'
// referee modules: writes K, MIN and MAX to the chosen weak points, reads
// the 16 parameter sets back into a table, and sets or reads the threshold.
// Every request goes to every serial link device through the console window;
// the console hands the replies to handleRobotReply.
class weakpointconfig : public QWidget
{
    Q_OBJECT
public:
    explicit weakpointconfig(QWidget* parent = nullptr);
    ~weakpointconfig() override;

    void setMainWindow(BrakkoServer* window);
    // A whole short frame, header first, of any command but the status report.
    void handleRobotReply(const unsigned char* frame);

private slots:
    void on_cb_all_clicked(bool bChecked);
    void on_btn_weakpoint_write_clicked();
    void on_btn_weakpoint_read_clicked();
    void on_btn_weakpoint_clear_clicked();
    void on_btn_wp_threshold_write_clicked();
    void on_btn_wp_threshold_read_clicked();
    void onSettingsChanged();

private:
    enum ValueColumn { COLUMN_K, COLUMN_MIN, COLUMN_MAX, VALUE_COLUMNS };

    void initWeakpointLabels();
    void loadSettings();
    void updateRobotAddress();
    void sendCommand(std::uint8_t command, const unsigned char* data, int length);
    void refuseParams(const QString& text, QWidget* offendingField);
    void showWeakpointTable(const unsigned char* data);
    int addressType() const { return ucRobotAddr & 0x0F; }
    int addressId() const { return ucRobotAddr >> 4; }

    Ui::weakpointconfig* ui;
    QLabel* valueLabels[16][VALUE_COLUMNS] = {};
    BrakkoServer* mainWindow = nullptr;
    std::uint8_t ucRobotAddr = 0;
};
