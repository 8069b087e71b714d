#pragma once

// Lumetra's window: chooses the video receiver's serial port, opens and
// closes it, reads and sets the receiver's channel and lists what happened.
// The frameless panel is dragged by its background.

#include "portenumerator.h"
#include "ui_lumetraconfig.h"

#include <QByteArray>
#include <QMap>
#include <QPoint>
#include <QSerialPort>
#include <QSettings>
#include <QWidget>

#include <cstdint>

class QFile;

class LumetraConfig : public QWidget {
    Q_OBJECT
public:
    enum StatusLevel { STATUS_INFO = 0, STATUS_SUCCESS = 1, STATUS_FAILURE = 2, STATUS_WARNING = 3 };

    explicit LumetraConfig(QWidget* parent = nullptr);
    ~LumetraConfig() override;

private slots:
    void onDeviceConnected(const PortInfo& info);
    void onDeviceRemoved(const PortInfo& info);
    void onReadyRead();
    void onPortError(QSerialPort::SerialPortError error);
    void on_BTN_OPEN_clicked();
    void on_btn_read_vId_clicked();
    void on_btn_write_vId_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void initLogFile();
    void initSerial();
    void refreshPortList(const QString& portName, const QString& friendName, bool added);
    void selectPort(const QString& portName);
    void openSavedPort();
    void updateOpenState(bool open);
    void closePort();
    bool writeCommand(std::uint8_t command, const std::uint8_t* data, int length);
    void handleReceiverReply(const std::uint8_t* frame);
    void addStatus(StatusLevel level, const QString& text);

    Ui::LumetraConfigClass ui;
    PortEnumerator* portEnumerator = nullptr;
    QSerialPort* serialPort = nullptr;
    QMap<QString, QString> portFriendNames;  // port name to friendly name, in name order
    QByteArray rxBuffer;
    QSettings settings;
    QFile* logFile = nullptr;
    bool dragging = false;
    QPoint dragOffset;
};
