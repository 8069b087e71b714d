/*
 * Drives a form that builds parameter commands for robot modules and shows the replies. The
 * parameter and robot choices are restored from the settings, turned into a one-byte address and
 * saved again when changed. The buttons pack their data and pass it through sendCommand() to the
 * main window; answers come in later through handleRobotReply(), which checks the length before it
 * reads any data. Between request and reply only the labels show that something is awaited.
 */
#include "weakpointconfig.h"

#include "brakkoserver.h"
#include "frameformat.h"
#include "modulepayloads.h"
#include "ui_weakpointconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QSettings>

#include <cstdio>
#include <cstring>

namespace {

const char* const KEY_K = "weakpoint_k";
const char* const KEY_MIN = "weakpoint_min";
const char* const KEY_MAX = "weakpoint_max";
const char* const KEY_ROBOT_TYPE = "wp_robot_type";
const char* const KEY_ROBOT_ID = "wp_robot_id";
const QString NO_VALUE = QStringLiteral("-.-");
const QString WAITING_FOR_ACK = QStringLiteral("waitting for ack...");
const QString INVALID_RANGE_STYLE = QStringLiteral("background-color:red;");

QSettings consoleSettings()
{
    return QSettings(QStringLiteral("Karvona"), QStringLiteral("BrakkoServer"));
}

// The number in the first four characters of an item ("0x00" to "0x0A");
// 0 when they do not parse.
int itemNumber(const QComboBox* box)
{
    bool ok = false;
    // Base 16 accepts the 0x prefix, so "0x0A" gives 10.
    const int number = box->currentText().left(4).toInt(&ok, 16);
    return ok ? number : 0;
}

// The form must hold a box of this name for each point, such as cb_weakpoint_0, because the
// callers dereference the result directly.
QCheckBox* weakpointBox(QWidget* window, int point)
{
    return window->findChild<QCheckBox*>(QStringLiteral("cb_weakpoint_%1").arg(point));
}

} // namespace

weakpointconfig::weakpointconfig(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::weakpointconfig)
{
    // Must come first: it creates the widgets the next calls look up, and connects the
    // on_..._clicked slots by object name, so a renamed widget loses its slot without a compile
    // error.
    ui->setupUi(this);
    initWeakpointLabels();
    loadSettings();
    // After loading, so that loading does not write the settings back.
    connect(ui->cb_type, &QComboBox::currentIndexChanged, this, &weakpointconfig::onSettingsChanged);
    connect(ui->cb_id, &QComboBox::currentIndexChanged, this, &weakpointconfig::onSettingsChanged);
    connect(ui->sp_weakp_k, &QSpinBox::valueChanged, this, &weakpointconfig::onSettingsChanged);
    connect(ui->sp_weakp_min, &QSpinBox::valueChanged, this, &weakpointconfig::onSettingsChanged);
    connect(ui->sp_weakp_max, &QSpinBox::valueChanged, this, &weakpointconfig::onSettingsChanged);
}

weakpointconfig::~weakpointconfig()
{
    delete ui;
}

// Needed before a command button is used, since sendCommand() dereferences the pointer.
void weakpointconfig::setMainWindow(BrakkoServer* window)
{
    mainWindow = window;
}

// Finds the table cells by name: point 5 in the min column is label_wk_min_5. columnNames must
// keep the order of ValueColumn, and WEAKPOINT_COUNT must not exceed the 16 rows of valueLabels.
void weakpointconfig::initWeakpointLabels()
{
    static const char* const columnNames[VALUE_COLUMNS] = { "k", "min", "max" };
    for (int point = 0; point < WEAKPOINT_COUNT; ++point) {
        for (int column = 0; column < VALUE_COLUMNS; ++column) {
            QLabel* label = findChild<QLabel*>(
                QStringLiteral("label_wk_%1_%2").arg(QLatin1String(columnNames[column])).arg(point));
            valueLabels[point][column] = label;
            label->setText(NO_VALUE);
        }
    }
}

void weakpointconfig::loadSettings()
{
    const QSettings settings = consoleSettings();
    ui->sp_weakp_k->setValue(settings.value(KEY_K, 0).toInt());
    ui->sp_weakp_min->setValue(settings.value(KEY_MIN, 0).toInt());
    ui->sp_weakp_max->setValue(settings.value(KEY_MAX, 0).toInt());
    ui->cb_type->setCurrentIndex(settings.value(KEY_ROBOT_TYPE, 0).toInt());
    ui->cb_id->setCurrentIndex(settings.value(KEY_ROBOT_ID, 0).toInt());
    // No change signal is connected yet, so the address has to be worked out here.
    updateRobotAddress();
}

// Writes all five values whichever one changed. The combo boxes are saved by index, not text, so
// reordering their items changes what a saved setting selects.
void weakpointconfig::onSettingsChanged()
{
    updateRobotAddress();
    QSettings settings = consoleSettings();
    settings.setValue(KEY_K, ui->sp_weakp_k->value());
    settings.setValue(KEY_MIN, ui->sp_weakp_min->value());
    settings.setValue(KEY_MAX, ui->sp_weakp_max->value());
    settings.setValue(KEY_ROBOT_TYPE, ui->cb_type->currentIndex());
    settings.setValue(KEY_ROBOT_ID, ui->cb_id->currentIndex());
}

// addressType() reads the low four bits of the result and addressId() the high four: 0x31 is type
// 1, id 3.
void weakpointconfig::updateRobotAddress()
{
    ucRobotAddr = makeRobotAddress(itemNumber(ui->cb_id), itemNumber(ui->cb_type));
}

void weakpointconfig::on_cb_all_clicked(bool bChecked)
{
    for (int point = 0; point < WEAKPOINT_COUNT; ++point)
        weakpointBox(this, point)->setChecked(bChecked);
}

void weakpointconfig::on_btn_weakpoint_write_clicked()
{
    WeakpointParams params {};
    for (int point = 0; point < WEAKPOINT_COUNT; ++point) {
        // Bit n stands for point n: points 0 and 3 ticked give 0x0009.
        if (weakpointBox(this, point)->isChecked())
            params.pointMask |= std::uint16_t(1u << point);
    }
    params.k = std::uint16_t(ui->sp_weakp_k->value());
    params.min = std::uint8_t(ui->sp_weakp_min->value());
    params.max = std::uint8_t(ui->sp_weakp_max->value());
    // Tested after narrowing, so the checks see the very values that would be sent; equal min and
    // max pass.
    if (params.k == 0) {
        refuseParams(tr("K can not be 0!"), ui->sp_weakp_k);
        return;
    }
    if (params.min > params.max) {
        refuseParams(tr("Max must large than Min!"), ui->sp_weakp_min);
        return;
    }
    // The struct goes out byte for byte, so its memory layout is the message format.
    sendCommand(CMD_SET_WEAKPOINT_PARAMS, reinterpret_cast<const unsigned char*>(&params), int(sizeof params));
    printf("[%d,%d]set weakpoint params...\n", addressType(), addressId());
}

void weakpointconfig::refuseParams(const QString& text, QWidget* offendingField)
{
    QMessageBox::critical(this, tr("Error"), text, QMessageBox::Ok);
    offendingField->setFocus();
}

void weakpointconfig::on_btn_weakpoint_read_clicked()
{
    // Old values must not be taken for the answer; the cells stay at NO_VALUE until a reply fills
    // them.
    on_btn_weakpoint_clear_clicked();
    sendCommand(CMD_READ_WEAKPOINT_PARAMS, nullptr, 0);
    printf("[%d,%d]read weakpoint params...\n", addressType(), addressId());
}

void weakpointconfig::on_btn_weakpoint_clear_clicked()
{
    for (auto& row : valueLabels) {
        for (QLabel* label : row)
            label->setText(NO_VALUE);
        // Only the min and max cells are ever coloured, by showWeakpointTable().
        row[COLUMN_MIN]->setStyleSheet(QString());
        row[COLUMN_MAX]->setStyleSheet(QString());
    }
}

void weakpointconfig::on_btn_wp_threshold_write_clicked()
{
    const unsigned char value = static_cast<unsigned char>(ui->sp_wp_threshold->value());
    sendCommand(CMD_WEAKPOINT_THRESHOLD, &value, 1);
    printf("[%d,%d]set weakpoint threshold: %d\n", addressType(), addressId(), value);
    ui->label_wp_threshold->setText(WAITING_FOR_ACK);
}

void weakpointconfig::on_btn_wp_threshold_read_clicked()
{
    // The same command with no data asks for the threshold; with one byte it sets it.
    sendCommand(CMD_WEAKPOINT_THRESHOLD, nullptr, 0);
    printf("[%d,%d]read weakpoint threshold...\n", addressType(), addressId());
    ui->label_wp_threshold->setText(WAITING_FOR_ACK);
}

void weakpointconfig::sendCommand(std::uint8_t command, const unsigned char* data, int length)
{
    mainWindow->sendSerialCommand(ucRobotAddr, command, data, length);
}

// Goes over the command twice: first to find the data length its layout needs, then to read the
// data. Longer data passes, and the surplus is ignored.
void weakpointconfig::handleRobotReply(const unsigned char* frame)
{
    const auto* header = reinterpret_cast<const CommonHeader*>(frame);
    const unsigned char* data = frame + SHORT_HEADER_LENGTH;
    int layoutLength = 0;
    switch (header->command) {
    case CMD_SET_WEAKPOINT_PARAMS:
        layoutLength = SET_WEAKPOINT_REPLY_LENGTH;
        break;
    case CMD_READ_WEAKPOINT_PARAMS:
        layoutLength = READ_WEAKPOINT_REPLY_LENGTH;
        break;
    case CMD_WEAKPOINT_THRESHOLD:
        layoutLength = int(sizeof(ThresholdReply));
        break;
    default:
        return;
    }
    // Nothing is read beyond the frame received.
    if (header->dataLength < layoutLength) {
        printf("weakpoint reply 0x%.2X ignored: %d data bytes, %d expected\n",
               header->command, header->dataLength, layoutLength);
        return;
    }
    switch (header->command) {
    case CMD_SET_WEAKPOINT_PARAMS:
        printf("set weakpoint info ack = 0x%.2X\n", data[0]);
        break;
    case CMD_READ_WEAKPOINT_PARAMS:
        printf("read weakpoint info ack.\n");
        showWeakpointTable(data);
        break;
    // Only CMD_WEAKPOINT_THRESHOLD gets here, as the first switch returned for unknown commands.
    // Replies to reading and to writing both replace the waiting text.
    default: {
        ThresholdReply reply;
        std::memcpy(&reply, data, sizeof reply);
        printf("Weakpoint threshold,ack = %d, ID = %d,data = %d\n", reply.ack, reply.id, reply.value);
        ui->label_wp_threshold->setText(QString::number(reply.value));
        break;
    }
    }
}

void weakpointconfig::showWeakpointTable(const unsigned char* data)
{
    for (int point = 0; point < WEAKPOINT_COUNT; ++point) {
        WeakpointEntry entry;
        // Copied rather than cast, because the bytes in the frame need not be aligned for the
        // struct.
        std::memcpy(&entry, data + point * int(sizeof entry), sizeof entry);
        QLabel* const* row = valueLabels[point];
        row[COLUMN_K]->setText(QStringLiteral("%1").arg(entry.k));
        row[COLUMN_MIN]->setText(QStringLiteral("%1").arg(entry.min));
        row[COLUMN_MAX]->setText(QStringLiteral("%1").arg(entry.max));
        // A min of 30 with a max of 20 turns both cells red; an equal pair does not, and a valid
        // pair clears an earlier red.
        const QString style = entry.max < entry.min ? INVALID_RANGE_STYLE : QString();
        row[COLUMN_MIN]->setStyleSheet(style);
        row[COLUMN_MAX]->setStyleSheet(style);
    }
}
