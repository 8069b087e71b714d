// Lumetra with a receiver on a pseudo-terminal that answers every request,
// Tagcaster and Pixolet.
#include "windowcases.h"

#include "frameformat.h"
#include "lumetraconfig.h"
#include "pixolet.h"
#include "ptypair.h"
#include "vizi_ruzavovo.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {

QByteArray reply(std::uint8_t command, const QByteArray& data)
{
    std::uint8_t frame[SHORT_FRAME_MAX_LENGTH];
    const std::uint32_t size = buildShortFrame(frame, command, 0, 0,
                                               reinterpret_cast<const std::uint8_t*>(data.constData()),
                                               std::uint32_t(data.size()));
    return QByteArray(reinterpret_cast<const char*>(frame), int(size));
}

// The pseudo-terminal lives as long as the case.
class Receiver : public QObject {
public:
    PtyPair port;
};

} // namespace

// The saved port opens at the start ("Close" on the button); the rows are
// every kind the list shows, the widest numbers in them.
QList<QWidget*> openLumetra(CaseObjects& objects)
{
    Receiver& receiver = objects.make<Receiver>();
    qputenv("KARVONA_SIMULATED_PORTS", (receiver.port.portName() + "=1a86:7523").toLatin1());
    QSettings("Karvona", "LumetraConfig").setValue("portName", receiver.port.portName());
    LumetraConfig& window = objects.make<LumetraConfig>();
    window.show();
    waitUntilExposed(&window);

    auto* list = window.findChild<QListWidget*>("listWidget");
    window.findChild<QComboBox*>("cb_vId")->setCurrentIndex(9);
    window.findChild<QPushButton*>("btn_write_vId")->click();
    window.findChild<QPushButton*>("btn_read_vId")->click();
    receiver.port.send(reply(CMD_SET_VIDEO_CHANNEL, QByteArray::fromHex("0100ff"))
                       + reply(CMD_SET_VIDEO_CHANNEL, QByteArray::fromHex("010000"))
                       + reply(CMD_READ_VIDEO_CHANNEL, QByteArray::fromHex("01000a")));
    if (!QTest::qWaitFor([list] { return list->count() == 5; }, 10000))
        reportCaseFault("the receiver's replies never showed");
    window.findChild<QPushButton*>("BTN_OPEN")->click();   // closed: the failure rows
    window.findChild<QPushButton*>("btn_read_vId")->click();
    window.findChild<QPushButton*>("btn_write_vId")->click();
    window.findChild<QPushButton*>("BTN_OPEN")->click();   // open again: "Close"
    return {&window};
}

QList<QWidget*> openTagcaster(CaseObjects& objects)
{
    VIZIruzavovo& window = objects.make<VIZIruzavovo>();
    window.show();
    waitUntilExposed(&window);
    return {&window};
}

// Pixolet builds its window inside its own run; the case is checked in it.
QList<QWidget*> openPixolet(CaseObjects&)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            waitUntilExposed(window);
            return {window};
        }
    }
    return {};
}
