#pragma once

#include "ui_logindlg.h"

#include <QDialog>
#include <QString>
#include <QtGlobal>

// What the login dialog asks the main window to do.
enum LoginRequestType {
    LOGIN_REQ_CONNECT = 0,
    LOGIN_REQ_DISCONNECT = 1,
    LOGIN_REQ_SEND_MSG = 2,
    LOGIN_REQ_SET_INFO = 3,
};

// The outcome of a request, as the main window reports it back.
enum ConnectStatus {
    CONNECT_OK = 0,
    CONNECT_FAILED = 1,
    CONNECT_CLOSED = 2,
    CONNECT_ID_IN_USE = 3,
};

// The operator's dialog for the link to the console and for chat: server
// address, robot name, team and number, the auto-reconnect switch, a status
// line and a message box. Its input is kept in the user's settings.
class LoginDlg : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDlg(QWidget* parent = nullptr);
    ~LoginDlg() override;

    void setConnectStatus(int status);
    QString serverAddress() const;
    void setRobotInfo(const QString& name, quint8 index);
    void loadSettings();
    void saveSettings();

    // Read by the main window.
    QString szMsg;          // the last chat text taken from the message box
    QString szRobotName;    // the robot name without any ";"
    int nRobotId = 0;       // team index * 5 + number: red 1-5, blue 6-10; 0 when none is valid
    bool bAutoReconnect = true;

signals:
    void loginRequest(int reqType);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_BTN_LOGIN_clicked();
    void on_BTN_SEND_MSG_clicked();
    void on_cb_auto_reconnect_clicked(bool bChecked);

private:
    // The fields as typed.
    struct Fields {
        QString address;
        QString name;
        QString id;
        int team = 0;
    };

    bool checkRobotInfo();
    Fields typedFields() const;
    void showFields(const Fields& fields);
    static int robotIdOf(const Fields& fields);
    void showLinkStatus(const QString& text);

    Ui::LoginDlg ui;
    bool bConnected = false;
    // The saved fields, or those Login last took: the window connects to
    // this address, hears the multicast from it and logs in as this robot,
    // and only these are saved. An edit that Login did not take (the dialog
    // closed by its cross or Escape) changes none of it and is not shown
    // again.
    Fields confirmed;
    // What the status line said of the link at the last connect status.
    QString linkStatus;
};
