#include "logsdlg.h"

#include <QDateTime>
#include <QIcon>
#include <QListWidgetItem>

LogsDlg::LogsDlg(QWidget* parent)
    : QWidget(parent)
{
    // The server library is static: register its images explicitly.
    Q_INIT_RESOURCE(console);
    ui.setupUi(this);
    connect(this, &LogsDlg::resetListWidget, ui.listWidget, &QListWidget::clear);
}

void LogsDlg::appendLog(const QString& text, int level)
{
    const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
    ui.listWidget->addItem("[ " + stamp + "]\t" + text);
    QListWidgetItem* item = ui.listWidget->item(ui.listWidget->count() - 1);
    switch (level) {
    case LOG_LEVEL_SYSTEM:
        item->setForeground(Qt::black);
        item->setIcon(QIcon(":/Resources/system.png"));
        break;
    case LOG_LEVEL_USER:
        item->setForeground(Qt::red);
        item->setIcon(QIcon(":/Resources/user.png"));
        break;
    case LOG_LEVEL_MESSAGE:
        item->setForeground(Qt::blue);
        item->setIcon(QIcon(":/Resources/messages.png"));
        break;
    default:
        break;
    }
    ui.listWidget->scrollToBottom();
}
