#include "vizi_ruzavovo.h"

#include "matchtypes.h"
#include "minimapitem.h"
#include "minimapscene.h"
#include "uwbdata.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>
#include <QVBoxLayout>

#include <cstdio>

namespace {

constexpr quint16 UWB_UDP_PORT = 5558;
constexpr int SEND_INTERVAL_MS = 10;
constexpr int TRACED_TAG = 6;  // its position goes to the console every tick

} // namespace

// Outside any namespace, as Q_INIT_RESOURCE needs.
static void initUwbsimResources()
{
    Q_INIT_RESOURCE(uwbsim);
}

VIZIruzavovo::VIZIruzavovo(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    initUwbsimResources();
    ui.setupUi(this);
    setupMiniMap();
    uwbSender = new QUdpSocket(this);
    sendTimer = new QTimer(this);
    connect(sendTimer, &QTimer::timeout, this, &VIZIruzavovo::onSendUWBData);
    sendTimer->start(SEND_INTERVAL_MS);
}

// Red 1-5 and blue 1-4 start on a diagonal from the top left corner, blue 5
// in the bottom right corner.
void VIZIruzavovo::setupMiniMap()
{
    minimapScene = createMinimapScene(this);
    for (int index = 0; index < ROBOT_COUNT; ++index) {
        markers[size_t(index)] = addRobotMarker(minimapScene, index, MiniMapItem::Simulator);
        markers[size_t(index)]->setPos(index * 30, index * 20);
    }
    markers[9]->setPos(MINIMAP_SCENE_WIDTH, MINIMAP_SCENE_HEIGHT);

    minimapView = new QGraphicsView(minimapScene, this);
    styleMinimapView(minimapView);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(minimapView);
    minimapView->show();
    setFixedSize(int(MINIMAP_SCENE_RECT_WIDTH), int(MINIMAP_SCENE_RECT_HEIGHT));
}

// Send failures (nobody listening) are left to the next tick.
void VIZIruzavovo::onSendUWBData()
{
    for (int index = 0; index < ROBOT_COUNT; ++index) {
        const int tag = index + 1;
        const QPointF position = markers[size_t(index)]->scenePos();
        if (tag == TRACED_TAG) {
            const QPoint uwb = sceneToUwb(position);
            std::printf("Pos[6] %d ,%d ---- %.3f,%.3f\n", uwb.x(), uwb.y(), position.x(), position.y());
        }
        uwbSender->writeDatagram(buildUwbDatagram(quint16(tag), position), QHostAddress::LocalHost,
                                 UWB_UDP_PORT);
    }
}
