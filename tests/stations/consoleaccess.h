#pragma once

// What the station tests read and drive inside the console window.

#include "brakkoserver.h"
#include "gamestatusrecord.h"
#include "portenumerator.h"

#include <QFile>
#include <QListWidget>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>

struct BrakkoServerTestAccess {
    static RobotRow* row(BrakkoServer& w, int index) { return w.robotRows[size_t(index)]; }
    static Ui::BrakkoServerClass& ui(BrakkoServer& w) { return w.ui; }
    static GameStatusRecord& status(BrakkoServer& w) { return w.gameStatusRecord; }
    static quint32* moduleIds(BrakkoServer& w) { return w.moduleIds; }
    static int* moduleSilence(BrakkoServer& w) { return w.moduleSilence; }
    static int& redBaseSilence(BrakkoServer& w) { return w.redBaseSilence; }
    static QTcpServer* tcpServer(BrakkoServer& w) { return w.tcpServer; }
    static QGraphicsView* minimapView(BrakkoServer& w) { return w.minimapView; }
    static QUdpSocket* multicastSocket(BrakkoServer& w) { return w.multicastSocket; }

    // The timers would tick into what the test drives by hand.
    static void stopTimers(BrakkoServer& w)
    {
        w.tickTimer->stop();
        w.heartbeatTimer->stop();
    }

    static void heartbeat(BrakkoServer& w) { w.onHeartbeat(); }
    static QTimer* heldLogTimer(BrakkoServer& w) { return w.heldLogTimer; }
    static QTimer* heartbeatTimer(BrakkoServer& w) { return w.heartbeatTimer; }
    static void broadcastGameStatus(BrakkoServer& w) { w.broadcastGameStatus(); }
    static void forwardRobotStatus(BrakkoServer& w, const CommonHeader* frame) { w.forwardRobotStatus(frame); }
    // The status-frame handler, as the serial side hands a frame over.
    static void statusFrame(BrakkoServer& w, const CommonHeader* frame) { w.onRobotCmdReceived(frame); }
    static void connectDevice(BrakkoServer& w, const PortInfo& info) { w.onDeviceConnected(info); }
    static void removeDevice(BrakkoServer& w, const PortInfo& info) { w.onDeviceRemoved(info); }
    static void sendToTeam(BrakkoServer& w, int team, quint8 type, const QByteArray& payload)
    {
        w.sendToTeam(team, type, payload.constData(), int(payload.size()));
    }
    static void sendToAllClients(BrakkoServer& w, quint8 type, const QByteArray& payload)
    {
        w.sendToAllClients(type, payload.constData(), int(payload.size()));
    }
    static void sendToClient(BrakkoServer& w, int index, quint8 type, const QByteArray& payload)
    {
        w.sendToClient(quint8(index), type, payload.constData(), int(payload.size()));
    }
    static void sendMessageButton(BrakkoServer& w) { w.on_BTN_SEND_MSG_clicked(); }

    // The texts of the log window, without their time stamps.
    static QStringList logLines(BrakkoServer& w)
    {
        QStringList lines;
        auto* list = w.logsDlg->findChild<QListWidget*>();
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text().section('\t', 1);
        return lines;
    }

    static QString serverLogPath(BrakkoServer& w) { return w.serverLog->fileName(); }

    // The server log lines of this window, without their time stamps.
    // Windows made in the same second share one file (the second names it):
    // this window's lines are those after the last start line, as the tests
    // make one window at a time.
    static QStringList serverLogLines(BrakkoServer& w)
    {
        QFile file(w.serverLog->fileName());
        file.open(QIODevice::ReadOnly);
        QStringList lines;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line).section(']', 1).trimmed();
            if (text == QLatin1String("Server Started!"))
                lines.clear();
            lines << text;
        }
        return lines;
    }
};
