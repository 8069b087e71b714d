#include "logindlg.h"

#include "clientresources.h"

#include <QSettings>

#include <cstdio>

namespace {

constexpr int kShortestAddress = 7;   // "1.2.3.4"

QSettings clientSettings()
{
    return QSettings(QStringLiteral("Karvona"), QStringLiteral("BrakkoClient"));
}

} // namespace

LoginDlg::LoginDlg(QWidget* parent) : QDialog(parent)
{
    initClientResources();
    ui.setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet("QWidget#widget{border-width: 16px; border-image:url(:/Resources/popupview.png) 16;}");
    loadSettings();
}

LoginDlg::~LoginDlg() = default;

QString LoginDlg::serverAddress() const
{
    return confirmed.address;
}

void LoginDlg::setRobotInfo(const QString& name, quint8 index)
{
    ui.lineEdit_name->setText(name);
    ui.lineEdit_Id->setText(QString::number(int(index) + 1));
}

LoginDlg::Fields LoginDlg::typedFields() const
{
    return {ui.lineEdit_Addr->text(), ui.lineEdit_name->text(), ui.lineEdit_Id->text(), ui.cb_team->currentIndex()};
}

void LoginDlg::showFields(const Fields& fields)
{
    ui.lineEdit_Addr->setText(fields.address);
    ui.lineEdit_name->setText(fields.name);
    ui.lineEdit_Id->setText(fields.id);
    ui.cb_team->setCurrentIndex(fields.team);
}

// The robot id of a team and number; 0 (no robot) for a number outside 1-5,
// which would otherwise name a robot of the other team.
int LoginDlg::robotIdOf(const Fields& fields)
{
    const int number = fields.id.toInt(nullptr, 10);
    if (number < 1 || number > 5)
        return 0;
    return fields.team * 5 + number;
}

void LoginDlg::showEvent(QShowEvent* event)
{
    // An edit the operator left without Login is gone when the dialog opens
    // again, and so is what the status line said of it ("Robot ID not
    // valid!" beside the confirmed number): it tells of the link again.
    showFields(confirmed);
    ui.label_msg->setText(linkStatus);
    QDialog::showEvent(event);
}

void LoginDlg::on_BTN_LOGIN_clicked()
{
    std::printf("login clicked\n");
    std::fflush(stdout);
    if (ui.lineEdit_Addr->text().length() < kShortestAddress) {
        ui.label_msg->setText(tr("Server address not valid!"));
        return;
    }
    if (!checkRobotInfo())
        return;
    confirmed = typedFields();
    ui.BTN_LOGIN->setEnabled(false);
    ui.label_msg->setText(tr("Sending request..."));
    repaint();
    emit loginRequest(bConnected ? LOGIN_REQ_DISCONNECT : LOGIN_REQ_CONNECT);
}

bool LoginDlg::checkRobotInfo()
{
    // A rejected number leaves the station the robot and the name it had.
    const Fields typed = typedFields();
    const int robotId = robotIdOf(typed);
    if (robotId == 0) {
        ui.label_msg->setText(tr("Robot ID not valid!"));
        return false;
    }
    nRobotId = robotId;
    szRobotName = QString(typed.name).remove(';');
    emit loginRequest(LOGIN_REQ_SET_INFO);
    return true;
}

void LoginDlg::on_BTN_SEND_MSG_clicked()
{
    if (!bConnected) {
        ui.label_msg->setText(tr("Please connect to server first!"));
        return;
    }
    szMsg = ui.textEdit_MSG->toPlainText();
    if (szMsg.isEmpty())
        return;
    emit loginRequest(LOGIN_REQ_SEND_MSG);
    ui.textEdit_MSG->clear();
}

void LoginDlg::on_cb_auto_reconnect_clicked(bool bChecked)
{
    bAutoReconnect = bChecked;
    clientSettings().setValue("autoReconnect", bAutoReconnect);
}

void LoginDlg::showLinkStatus(const QString& text)
{
    linkStatus = text;
    ui.label_msg->setText(text);
}

void LoginDlg::setConnectStatus(int status)
{
    ui.BTN_LOGIN->setEnabled(true);
    switch (status) {
    case CONNECT_OK:
        showLinkStatus(tr("Connect success!"));
        saveSettings();
        bConnected = true;
        ui.BTN_LOGIN->setText(tr("Disconnect"));
        ui.textEdit_MSG->setFocus();
        close();
        break;
    case CONNECT_FAILED:
        showLinkStatus(tr("Connection failed!"));
        ui.BTN_LOGIN->setText(tr("Connect"));
        bConnected = false;
        break;
    case CONNECT_CLOSED:
        showLinkStatus(QString());
        ui.BTN_LOGIN->setText(tr("Connect"));
        bConnected = false;
        break;
    case CONNECT_ID_IN_USE:
        showLinkStatus(tr("ID already connnected!"));
        ui.BTN_LOGIN->setText(tr("Connect"));
        bConnected = false;
        break;
    default:
        break;
    }
}

void LoginDlg::loadSettings()
{
    QSettings settings = clientSettings();
    showFields({settings.value("ServerAddress", QString()).toString(), settings.value("RobotName", QString()).toString(),
                settings.value("RobotId", QString()).toString(), settings.value("Team", 0).toInt()});
    bAutoReconnect = settings.value("autoReconnect", true).toBool();

    // As the fields took them (a team the list does not have leaves red).
    confirmed = typedFields();
    nRobotId = robotIdOf(confirmed);
    szRobotName = QString(confirmed.name).remove(';');
    ui.cb_auto_reconnect->setChecked(bAutoReconnect);
}

// What Login confirmed, never an edit that the operator left.
void LoginDlg::saveSettings()
{
    QSettings settings = clientSettings();
    settings.setValue("ServerAddress", confirmed.address);
    settings.setValue("RobotName", confirmed.name);
    settings.setValue("RobotId", confirmed.id);
    settings.setValue("Team", confirmed.team);
    settings.setValue("autoReconnect", bAutoReconnect);
}
