#include "lumetraconfig.h"

#include "frameformat.h"
#include "gbk.h"
#include "videochannel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSerialPort>
#include <QtDebug>

namespace {

// Bytes read over every port since the program started.
int bytesReceived = 0;

// The list keeps this many rows and the one just added.
constexpr int STATUS_ROWS_KEPT = 500;

const char* const PORT_NAME_KEY = "portName";

const char* const LIST_STYLE =
    "QScrollBar:vertical{width:9px;background:url(:/Resources/scrollbar-vertical-bg.png);"
    "margin:0px;}"
    "QScrollBar::handle:vertical{background:rgb(195,195,195);min-height:20px;"
    "margin:2px 1px 2px 1px;border-radius:3px;border:none;}"
    "QScrollBar::handle:vertical:hover{background:rgb(95,95,95);}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}";

const char* const WINDOW_STYLE =
    "QWidget#widget{border-image:url(:/Resources/dlg_bg.png);}"
    "QGroupBox{border:1px solid lightgray;background-color: transparent; border-radius: 5px;"
    "margin-top: 10px;}\n"
    "QGroupBox::title{top: -7px; left: 8px; color:rgb(198,95,0);}";

constexpr Qt::MatchFlags EXACT_NAME = Qt::MatchExactly | Qt::MatchCaseSensitive;

} // namespace

// Resources of a static library are registered by hand, outside any namespace.
static void initLumetraResources()
{
    Q_INIT_RESOURCE(lumetra);
}

LumetraConfig::LumetraConfig(QWidget* parent)
    : QWidget(parent), settings("Karvona", "LumetraConfig")
{
    initLumetraResources();
    ui.setupUi(this);
    initLogFile();
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    ui.listWidget->setStyleSheet(LIST_STYLE);
    setStyleSheet(WINDOW_STYLE);
    initSerial();
}

// The port and the enumerator go with the window. A log without a line is
// removed, as the other programs do with theirs.
LumetraConfig::~LumetraConfig()
{
    logFile->close();
    if (logFile->size() == 0)
        logFile->remove();
    delete logFile;
}

void LumetraConfig::initLogFile()
{
    const QString folder = QCoreApplication::applicationDirPath() + "/Logs";
    QDir().mkpath(folder);
    logFile = new QFile(folder + "/" + QDateTime::currentDateTime().toString("yyyyMMddhhmmss")
                        + ".log");
    // Not checked: a log that cannot be opened only loses its lines.
    logFile->open(QIODevice::ReadWrite | QIODevice::Append);
}

// The enumerator reports the ports present before the signals are connected;
// the list is filled from the ports present instead.
void LumetraConfig::initSerial()
{
    portEnumerator = new PortEnumerator(this);
    portEnumerator->setUpNotifications();
    serialPort = new QSerialPort(this);
    connect(portEnumerator, &PortEnumerator::deviceDiscovered, this, &LumetraConfig::onDeviceConnected);
    connect(portEnumerator, &PortEnumerator::deviceRemoved, this, &LumetraConfig::onDeviceRemoved);
    connect(serialPort, &QSerialPort::readyRead, this, &LumetraConfig::onReadyRead);
    connect(serialPort, &QSerialPort::errorOccurred, this, &LumetraConfig::onPortError);
    refreshPortList(QString(), QString(), true);
}

void LumetraConfig::onDeviceConnected(const PortInfo& info)
{
    refreshPortList(info.portName, info.friendName, true);
}

void LumetraConfig::onDeviceRemoved(const PortInfo& info)
{
    refreshPortList(info.portName, info.friendName, false);
}

// An empty port name fills the list from the ports present. The port shown
// stays selected when it is still there; after an arrival (or the first
// fill) the saved port is selected and opened when nothing is open.
void LumetraConfig::refreshPortList(const QString& portName, const QString& friendName, bool added)
{
    const QString shown = ui.CCB_port->currentText();
    ui.CCB_port->blockSignals(true);
    ui.CCB_port->clear();
    if (portName.isEmpty()) {
        portFriendNames.clear();
        for (const PortInfo& info : PortEnumerator::getPorts())
            portFriendNames.insert(info.portName, info.friendName);
    } else if (added) {
        portFriendNames.insert(portName, friendName);
    } else {
        if (serialPort->isOpen() && serialPort->portName() == portName)
            closePort();
        portFriendNames.remove(portName);
    }
    ui.CCB_port->addItems(portFriendNames.keys());
    selectPort(shown);
    ui.CCB_port->blockSignals(false);
    if (added)
        openSavedPort();
}

void LumetraConfig::selectPort(const QString& portName)
{
    const int index = ui.CCB_port->findText(portName, EXACT_NAME);
    if (index >= 0)
        ui.CCB_port->setCurrentIndex(index);
}

void LumetraConfig::openSavedPort()
{
    const QString saved = settings.value(PORT_NAME_KEY).toString();
    if (saved.isEmpty() || ui.CCB_port->findText(saved, EXACT_NAME) < 0)
        return;
    selectPort(saved);
    setWindowTitle("Serial Port - " + portFriendNames.value(saved));
    if (!serialPort->isOpen())
        on_BTN_OPEN_clicked();
}

// Opens the chosen port, or closes the open one, and remembers the choice.
// A port that does not open leaves the closed state and says nothing.
void LumetraConfig::on_BTN_OPEN_clicked()
{
    if (serialPort->isOpen()) {
        closePort();
    } else {
        serialPort->setPortName(ui.CCB_port->currentText());
        serialPort->setBaudRate(QSerialPort::Baud115200);
        serialPort->setDataBits(QSerialPort::Data8);
        serialPort->setParity(QSerialPort::NoParity);
        serialPort->setStopBits(QSerialPort::OneStop);
        serialPort->setFlowControl(QSerialPort::NoFlowControl);
        if (serialPort->open(QIODevice::ReadWrite)) {
            const QSerialPort::PinoutSignals lines = serialPort->pinoutSignals();
            if (!(lines & QSerialPort::DataSetReadySignal))
                qDebug("warning:[%d] device is not turned on", int(lines));
            qDebug("listening for data on %s", qPrintable(serialPort->portName()));
        }
    }
    updateOpenState(serialPort->isOpen());
    // With no port listed there is no choice to remember: the saved port
    // stays, to be opened when it is plugged in.
    if (!ui.CCB_port->currentText().isEmpty())
        settings.setValue(PORT_NAME_KEY, ui.CCB_port->currentText());
}

// The bytes of a reply cut by the close belong to no later reply.
void LumetraConfig::closePort()
{
    serialPort->close();
    rxBuffer.clear();
    updateOpenState(false);
}

void LumetraConfig::updateOpenState(bool open)
{
    ui.label_s->setPixmap(QPixmap(open ? ":/Resources/connect.png" : ":/Resources/disconnect.png"));
    ui.BTN_OPEN->setText(open ? tr("Close") : tr("Open"));
    ui.CCB_port->setEnabled(!open);
}

void LumetraConfig::on_btn_read_vId_clicked()
{
    if (!serialPort->isOpen()) {
        addStatus(STATUS_FAILURE, tr("Please connect COM port first!"));
        return;
    }
    const ReadVideoChannelRequest request;
    writeCommand(CMD_READ_VIDEO_CHANNEL, reinterpret_cast<const std::uint8_t*>(&request),
                 sizeof request);
    addStatus(STATUS_INFO, tr("Reading Video Transfer Channel ID ,Please wait..."));
}

void LumetraConfig::on_btn_write_vId_clicked()
{
    if (!serialPort->isOpen()) {
        addStatus(STATUS_FAILURE, tr("Please connect device first!"));
        return;
    }
    SetVideoChannelRequest request;
    request.channel = std::uint8_t(ui.cb_vId->currentIndex() + 1);
    writeCommand(CMD_SET_VIDEO_CHANNEL, reinterpret_cast<const std::uint8_t*>(&request),
                 sizeof request);
    addStatus(STATUS_INFO, tr("Set Video Transfer Channel ID: %1").arg(request.channel));
}

bool LumetraConfig::writeCommand(std::uint8_t command, const std::uint8_t* data, int length)
{
    std::uint8_t frame[SHORT_FRAME_MAX_LENGTH];
    const std::uint32_t frameLength = buildShortFrame(frame, command, 0, 0, data, std::uint32_t(length));
    if (serialPort->isOpen())
        serialPort->write(reinterpret_cast<const char*>(frame), qint64(frameLength));
    return true;
}

// A port whose reads fail has lost its device (unplugged, or the terminal
// hung up): it is closed at once, or its read notifications would keep the
// GUI thread busy until the removal is reported, if it ever is.
void LumetraConfig::onPortError(QSerialPort::SerialPortError error)
{
    if (!serialPort->isOpen()
        || (error != QSerialPort::ReadError && error != QSerialPort::ResourceError))
        return;
    qDebug("port %s lost: %s", qPrintable(serialPort->portName()), qPrintable(serialPort->errorString()));
    closePort();
}

// Every complete frame in the buffer is handled in arrival order; bytes of
// an unfinished frame wait for the next read, and junk cannot grow the
// buffer without end.
void LumetraConfig::onReadyRead()
{
    if (serialPort->bytesAvailable() <= 0)
        return;
    const QByteArray bytes = serialPort->readAll();
    bytesReceived += int(bytes.size());
    ui.label_connect_status->setText(QString("%1 bytes received").arg(bytesReceived));
    rxBuffer.append(bytes);

    std::uint8_t frame[SHORT_FRAME_MAX_LENGTH];
    for (;;) {
        const auto* buffer = reinterpret_cast<const std::uint8_t*>(rxBuffer.constData());
        int status = FRAME_NONE;
        const std::uint32_t consumed = extractFrame(buffer, std::uint32_t(rxBuffer.size()), frame, &status);
        if (consumed == 0)
            break;
        rxBuffer.remove(0, qsizetype(consumed));
        if (status == FRAME_OK)
            handleReceiverReply(frame);
    }
    rxBuffer.remove(0, qsizetype(junkBytesToDrop(reinterpret_cast<const std::uint8_t*>(rxBuffer.constData()),
                                                 std::uint32_t(rxBuffer.size()))));
}

// A reply too short to carry its result is not read.
void LumetraConfig::handleReceiverReply(const std::uint8_t* frame)
{
    const auto* header = reinterpret_cast<const CommonHeader*>(frame);
    if (header->dataLength < sizeof(VideoChannelReply))
        return;
    const auto* reply = reinterpret_cast<const VideoChannelReply*>(frame + SHORT_HEADER_LENGTH);
    switch (header->command) {
    case CMD_SET_VIDEO_CHANNEL:
        if (reply->value != 0)
            addStatus(STATUS_FAILURE, tr("Set Channel ID Failed,Error[ %1 ]").arg(reply->value));
        else
            addStatus(STATUS_SUCCESS, tr("Set Channel ID Success!"));
        break;
    case CMD_READ_VIDEO_CHANNEL:
        addStatus(STATUS_SUCCESS, tr("Current Channel ID: %1").arg(reply->value));
        break;
    default:
        break;
    }
}

// The row also goes to the log file, with the time.
void LumetraConfig::addStatus(StatusLevel level, const QString& text)
{
    if (ui.listWidget->count() > STATUS_ROWS_KEPT)
        delete ui.listWidget->takeItem(0);
    auto* row = new QListWidgetItem(text, ui.listWidget);
    ui.listWidget->scrollToBottom();
    switch (level) {
    case STATUS_INFO:
        row->setForeground(QColor(Qt::blue));
        row->setIcon(QIcon(":/Resources/info.png"));
        break;
    case STATUS_SUCCESS:
        row->setForeground(QColor(Qt::darkGreen));
        row->setIcon(QIcon(":/Resources/ok.png"));
        break;
    case STATUS_FAILURE:
        row->setForeground(QColor(Qt::red));
        row->setIcon(QIcon(":/Resources/failure.png"));
        break;
    case STATUS_WARNING:
        row->setForeground(QColor(Qt::darkMagenta));
        row->setIcon(QIcon(":/Resources/warning.png"));
        break;
    }
    logFile->write(toGbk("[" + QTime::currentTime().toString("hh:mm:ss") + "]" + text + "\r\n"));
    logFile->flush();
}

// A press on the background, or on anything that leaves its presses to it,
// starts a drag.
void LumetraConfig::mousePressEvent(QMouseEvent* event)
{
    if (ui.widget->geometry().contains(event->position().toPoint())) {
        dragging = true;
        dragOffset = event->position().toPoint();
    }
}

void LumetraConfig::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging)
        move(event->globalPosition().toPoint() - dragOffset);
}

void LumetraConfig::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
}
