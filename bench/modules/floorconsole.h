#pragma once

#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// What the console's design makes every status frame cost, and nothing more:
// the floor under the console's figures. One thread per link device waits on
// its terminal, reads what came and cuts the frames; each frame is handed to
// the GUI thread through a blocking queued connection, as the console does
// (a futex pair and a wake); the GUI thread writes and flushes the timing-log
// line and multicasts the robot status. The match status leaves every 50 ms
// and the stations' connections are accepted and read.
class FloorConsole : public QObject
{
    Q_OBJECT

public:
    // Ports as named below /dev/.
    explicit FloorConsole(const QStringList& portNames);
    ~FloorConsole() override;

signals:
    void frameReceived(const unsigned char* frame);

private:
    void handleFrame(const unsigned char* frame);
    void readLink(int fd);
    void acceptStation();

    QFile timingLog;
    QUdpSocket multicast;
    QTcpServer stations;
    QTimer statusTick;
    std::uint32_t previousMs[256] = {};
    int stopFd = -1;
    std::vector<int> links;
    std::vector<std::thread> threads;
    std::atomic<int> runningThreads{0};
};
