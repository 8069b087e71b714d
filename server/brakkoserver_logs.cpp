#include "brakkoserver.h"
#include "gbk.h"
#include "logsdlg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QResizeEvent>
#include <QTime>

namespace {

const int kLogPanelHiddenWidth = 1260;
const int kLogPanelShownWidth = 1750;
// Between the log panel and the window's right edge.
const int kLogPanelRightMargin = 10;

QFile* openLogFile(const QString& path)
{
    auto* file = new QFile(path);
    // A log that cannot be opened only loses its lines: the server log's
    // failure is told at start-up.
    file->open(QIODevice::ReadWrite | QIODevice::Append);
    return file;
}

QString timeStamp(const QTime& time)
{
    return "[" + time.toString("hh:mm:ss") + "]";
}

} // namespace

void BrakkoServer::initLogFiles()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = QCoreApplication::applicationDirPath() + "/Logs";
    if (!QDir(folder).exists())
        QDir().mkpath(folder);

    const QString prefix = folder + "/" + now.toString("yyyyMMddhhmmss");
    serverLog = openLogFile(prefix + "_server.log");
    moduleTimingLog = openLogFile(prefix + "_server_433.log");
    weakpointLog = openLogFile(prefix + "_server_weakpoint.log");
    if (!serverLog->isOpen())
        logFolderProblem = tr("The log folder %1 cannot be written (%2): the console's lines are shown in the "
                              "log window only.")
                               .arg(QDir::toNativeSeparators(folder), serverLog->errorString());

    serverLog->write(toGbk(timeStamp(now.time()) + "Server Started!\r\n"));
    serverLog->flush();
}

void BrakkoServer::writeServerLog(const QString& text)
{
    if (!serverLog->isOpen())
        return;
    // One text, one line: a station cannot write a line of its own.
    serverLog->write(toGbk(timeStamp(QTime::currentTime()) + LogsDlg::singleLine(text) + "\r\n"));
    serverLog->flush();
}

// Every line of the window is also written through to the server log at
// once, so that a crash loses nothing that was shown, and the window may
// drop its oldest lines.
void BrakkoServer::addLog(const QString& text, int level)
{
    writeServerLog(text);
    logsDlg->appendLog(text, level);
}

void BrakkoServer::showLog(const QString& text)
{
    addLog(text, LOG_LEVEL_SYSTEM);
}

// With the log panel shown the window may be widened beyond its width: the
// panel takes the extra width, and its lines show more of their text.
void BrakkoServer::on_BTN_SHOW_LOGS_clicked()
{
    if (ui.widget->isVisibleTo(this)) {
        ui.widget->hide();
        setFixedWidth(kLogPanelHiddenWidth);
    } else {
        ui.widget->show();
        setMinimumWidth(kLogPanelShownWidth);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void BrakkoServer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!logsDlg)
        return;  // still being built
    const int panelWidth = qMax(ui.widget->minimumWidth(), width() - ui.widget->x() - kLogPanelRightMargin);
    ui.widget->setMaximumWidth(panelWidth);
    ui.widget->resize(panelWidth, ui.widget->height());
    logsDlg->resize(panelWidth, logsDlg->height());
}
