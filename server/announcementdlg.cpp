/*
 * Shows the match schedule as a table and the selected game on a team page, and stores that game's
 * round and state through DataManager. reloadSchedule fills the table from DataManager's list in
 * the same order, so a table row also indexes the list. selectGame copies one game to the team
 * page and remembers its row in currentRow, which decides the game that setCurrentRound and
 * onGameStatusChanged store to; both then reload and select it again. Until reloadSchedule has
 * run, schedule is null and no game can be selected.
 */
#include "announcementdlg.h"

#include "datamanager.h"

#include <QGraphicsDropShadowEffect>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableWidgetItem>

#include <iterator>

AnnouncementDlg::AnnouncementDlg(QWidget* parent)
    : QWidget(parent)
{
    // The server library is static: register the board's images explicitly.
    Q_INIT_RESOURCE(announcement);

    ui.setupUi(this);
    ui.tableWidget->setStyleSheet(
        QStringLiteral("QTableWidget{border : 3px solid green;border-radius:5px;}\t\t\t\t\t\t\t\t  "
                       "QTableWidget::item:selected{color:white;background:rgb(35, 175, 75);}"));
    addGlow(ui.widget_info, 5);
    addGlow(ui.tableWidget, 13);
    initScheduleTable();
}

void AnnouncementDlg::initScheduleTable()
{
    QTableWidget* table = ui.tableWidget;
    QHeaderView* header = table->horizontalHeader();
    header->setSectionsClickable(false);
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setFixedHeight(35);
    header->setStyleSheet(QStringLiteral("QHeaderView::section{background:skyblue;}"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->setContextMenuPolicy(Qt::NoContextMenu);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setShowGrid(true);
    table->setIconSize(QSize(32, 32));
    table->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar{background:transparent; width: 10px;}"
        "QScrollBar::handle{background:lightgray; border:2px solid transparent; border-radius:5px;}"
        "QScrollBar::handle:hover{background:gray;}"
        "QScrollBar::sub-line{background:transparent;}"
        "QScrollBar::add-line{background:transparent;}"));
    // A header item exists only once the form or some code has set one, hence the null check.
    if (QTableWidgetItem* first = table->horizontalHeaderItem(0))
        first->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// With no offset the shadow spreads evenly on all sides and looks like a glow. The widget takes
// ownership of its effect, and installing another one deletes this one.
void AnnouncementDlg::addGlow(QWidget* widget, int blurRadius)
{
    auto* glow = new QGraphicsDropShadowEffect(this);
    glow->setOffset(0, 0);
    glow->setColor(QColor(255, 255, 255, 100));
    glow->setBlurRadius(blurRadius);
    widget->setGraphicsEffect(glow);
}

void AnnouncementDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
    event->accept();
}

QString AnnouncementDlg::stateText(int state)
{
    switch (state) {
    case SCHEDULE_QUEUING:
        return tr("Queuing");
    case SCHEDULE_PREPARING:
        return tr("Preparing");
    case SCHEDULE_FIGHTING:
        return tr("Fighting");
    case SCHEDULE_VALIDATING:
        return tr("Validating");
    case SCHEDULE_FINISHED:
        return tr("Finished");
    // An unknown state gives an empty text, which leaves the table cell or the state label blank.
    default:
        return QString();
    }
}

// The image paths resolve only after the constructor has registered the announcement resource. An
// unknown state gives a null icon.
QIcon AnnouncementDlg::stateIcon(int state)
{
    switch (state) {
    case SCHEDULE_QUEUING:
        return QIcon(QStringLiteral(":/Resources/sleep.png"));
    case SCHEDULE_PREPARING:
        return QIcon(QStringLiteral(":/Resources/wait.png"));
    case SCHEDULE_FIGHTING:
        return QIcon(QStringLiteral(":/Resources/fighting.png"));
    case SCHEDULE_VALIDATING:
        return QIcon(QStringLiteral(":/Resources/validating.png"));
    case SCHEDULE_FINISHED:
        return QIcon(QStringLiteral(":/Resources/check.png"));
    default:
        return QIcon();
    }
}

void AnnouncementDlg::reloadSchedule()
{
    // Keeps the address of DataManager's list, not a copy, so that list must stay alive while the
    // board uses it.
    schedule = &DataManager::instance()->loadSchedule();
    while (ui.tableWidget->rowCount() > 0)
        ui.tableWidget->removeRow(0);
    for (const ScheduleEntry& entry : *schedule)
        appendScheduleRow(entry);
}

void AnnouncementDlg::appendScheduleRow(const ScheduleEntry& entry)
{
    insertScheduleRow(ui.tableWidget->rowCount(), entry);
}

void AnnouncementDlg::insertScheduleRow(int row, const ScheduleEntry& entry)
{
    QTableWidget* table = ui.tableWidget;
    table->insertRow(row);

    const QColor red(Qt::red);
    const QColor blue(Qt::blue);
    struct Cell {
        QString text;
        QColor colour; // invalid: the default text colour
    };
    // The order here is the column order, and the literal columns 1, 4 and 9 below depend on it.
    // The first cell shows the row's position, not entry.no: row 0 shows 1.
    const Cell cells[] = {
        {tr("%1").arg(row + 1), {}},
        {entry.redName, red},
        {tr("%1").arg(entry.redScore), red},
        {tr("%1").arg(entry.redMarginHp), red},
        {entry.blueName, blue},
        {tr("%1").arg(entry.blueScore), blue},
        {tr("%1").arg(entry.blueMarginHp), blue},
        {entry.round, {}},
        {entry.startTime, {}},
        {stateText(entry.state), {}},
    };

    const QColor background = row % 2 ? QColor(Qt::lightGray) : QColor(222, 222, 255);
    QFont font(QStringLiteral("Arial"), 15);
    font.setBold(true);
    font.setItalic(false);
    for (int column = 0; column < int(std::size(cells)); ++column) {
        auto* item = new QTableWidgetItem(cells[column].text);
        if (cells[column].colour.isValid())
            item->setForeground(cells[column].colour);
        item->setBackground(background);
        item->setFont(font);
        // The table owns the item from here on.
        table->setItem(row, column, item);
    }
    // A team name longer than its column is shortened with "…": whole on hover.
    for (int column : {1, 4})
        table->item(row, column)->setToolTip(cells[column].text);
    table->item(row, 9)->setIcon(stateIcon(entry.state));
    table->setRowHeight(row, 40);
}

int AnnouncementDlg::selectGame(int row)
{
    // insertScheduleRow is public, so the table can hold rows the list lacks; the list is
    // therefore checked on its own before it is indexed. A rejected row changes nothing, and its 0
    // is the same value that the first row returns.
    if (row < 0 || row >= ui.tableWidget->rowCount() || !schedule || row >= schedule->size())
        return 0;

    ui.tableWidget->selectRow(row);
    const ScheduleEntry& entry = (*schedule)[row];
    DataManager* data = DataManager::instance();
    const TeamInfo red = data->teamInfo(entry.redName);
    const TeamInfo blue = data->teamInfo(entry.blueName);
    // The first argument is the zero-based table row, not the schedule number.
    emit roundChanged(row, red, blue);

    const auto panelTexts = [](const TeamInfo& team) {
        return QStringList{team.TeamName,  team.School,    team.Member[0], team.Member[1],
                           team.Member[2], team.Member[3], team.Member[4]};
    };
    showTeamInfo(TEAM_RED, panelTexts(red));
    showTeamInfo(TEAM_BLUE, panelTexts(blue));
    // The round comes from currentRound, not from the entry, so it stays the same when another
    // game is selected.
    showRound(currentRound);
    showState(entry.state);
    currentRow = row;
    return row;
}

// Moves from the table's own current row, which a click changes too, and not from currentRow. On
// the first row the target is -1, which selectGame rejects.
void AnnouncementDlg::selectPreviousGame()
{
    selectGame(ui.tableWidget->currentRow() - 1);
}

// Does not wrap: on the last row the target equals the row count and is rejected. With no current
// row, -1 + 1 selects the first game.
void AnnouncementDlg::selectNextGame()
{
    selectGame(ui.tableWidget->currentRow() + 1);
}

void AnnouncementDlg::switchPage()
{
    ui.tabWidget->setCurrentIndex(ui.tabWidget->currentIndex() == 0 ? 1 : 0);
}

void AnnouncementDlg::setCurrentRound(int round)
{
    DataManager::instance()->setScheduleRound(selectedScheduleNumber(), round);
    // Has to be set before selectGame, which shows it. The direct showRound call matters while no
    // game is selected, because selectGame then returns early.
    currentRound = round;
    showRound(round);
    // Reloading removes every row and with them the selection, so the game is selected again
    // afterwards, which emits roundChanged once more.
    reloadSchedule();
    selectGame(currentRow);
}

void AnnouncementDlg::onGameStatusChanged(int status)
{
    // Stored before the reload, because selectGame shows the state held by the list entry and not
    // this argument.
    DataManager::instance()->setScheduleState(selectedScheduleNumber(), status);
    reloadSchedule();
    selectGame(currentRow);
}

// The schedule number of the selected game, as its row holds it (numbers may
// have gaps); 0, which matches no game, while none is selected.
int AnnouncementDlg::selectedScheduleNumber() const
{
    // After a reload with fewer games currentRow may lie past the end of the list.
    if (!schedule || currentRow < 0 || currentRow >= schedule->size())
        return 0;
    return (*schedule)[currentRow].no;
}

void AnnouncementDlg::setCountdown(const QString& text)
{
    ui.label_countdown->setText(text);
}

void AnnouncementDlg::showTeamInfo(int side, const QStringList& texts)
{
    // Texts and labels are paired by position, so a list of any other length is ignored as a
    // whole.
    if (texts.size() != 7)
        return;
    QLabel* const red[] = {ui.label_team_a, ui.label_school_red, ui.label_name_1, ui.label_name_2,
                           ui.label_name_3, ui.label_name_4, ui.label_name_5};
    QLabel* const blue[] = {ui.label_team_b, ui.label_school_blue, ui.label_name_6, ui.label_name_7,
                            ui.label_name_8, ui.label_name_9, ui.label_name_10};
    QLabel* const* labels = side == TEAM_RED ? red : side == TEAM_BLUE ? blue : nullptr;
    if (!labels)
        return;
    for (int i = 0; i < 7; ++i)
        labels[i]->setText(texts[i]);
}

void AnnouncementDlg::showRound(int round)
{
    ui.label_no->setText(QStringLiteral("%1/2").arg(round));
}

void AnnouncementDlg::showState(int state)
{
    ui.label_state->setText(stateText(state));
}
