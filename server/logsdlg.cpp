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
    // Every line is one line high: the list then places a new line without
    // asking every other line for its size.
    ui.listWidget->setUniformItemSizes(true);
    connect(this, &LogsDlg::resetListWidget, ui.listWidget, &QListWidget::clear);
}

QString LogsDlg::singleLine(const QString& text)
{
    QString line = text;
    for (QChar& character : line) {
        const QChar::Category category = character.category();
        if ((category == QChar::Other_Control && character != QLatin1Char('\t'))
            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            character = QLatin1Char(' ');
    }
    return line;
}

void LogsDlg::appendLog(const QString& text, int level)
{
    const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
    const QString line = "[ " + stamp + "]\t" + singleLine(text);
    auto* item = new QListWidgetItem(line);
    // Every line is as wide as the first one (uniform sizes) and a longer one
    // is cut short: hovering shows it whole.
    item->setToolTip(line);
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
    // The window shows the last lines only: each new line then costs the list
    // the same whatever has been logged. Every line is in the server log.
    if (ui.listWidget->count() >= MAX_LINES)
        delete ui.listWidget->takeItem(0);
    ui.listWidget->addItem(item);
    // Scrolling lays the whole list out: once for all the lines added before
    // the event loop runs again, not once per line.
    if (!scrollPending) {
        scrollPending = true;
        QMetaObject::invokeMethod(this, [this] {
            scrollPending = false;
            ui.listWidget->scrollToBottom();
        }, Qt::QueuedConnection);
    }
}
