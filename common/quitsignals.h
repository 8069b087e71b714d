#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into an orderly quit on the GUI thread: the
// handler only writes a byte to a pipe, which the event loop reads.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested(int signalNumber);

private:
    void onPipeReadable();

    QSocketNotifier* notifier = nullptr;
};
