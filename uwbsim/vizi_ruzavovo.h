#pragma once

// Tagcaster's window: the arena map with the ten robot markers, which the
// user drags; every 10 ms each marker's position goes to the console on this
// machine as a UWB position datagram.

#include "ui_vizi_ruzavovo.h"

#include <QWidget>

#include <array>

class MiniMapItem;
class QGraphicsScene;
class QGraphicsView;
class QTimer;
class QUdpSocket;

class VIZIruzavovo : public QWidget {
    Q_OBJECT
public:
    explicit VIZIruzavovo(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

private slots:
    void onSendUWBData();

private:
    void setupMiniMap();

    Ui::VIZIruzavovoClass ui;
    QGraphicsScene* minimapScene = nullptr;
    QGraphicsView* minimapView = nullptr;
    std::array<MiniMapItem*, 10> markers{};  // index i carries tag i + 1
    QUdpSocket* uwbSender = nullptr;         // never bound
    QTimer* sendTimer = nullptr;
};
