#include "textfaults.h"

#include "elidedlabel.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGroupBox>
#include <QHeaderView>
#include <QHash>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Pixels a text keeps from the widgets beside it, and a push button's text
// from the button's sides: closer, it reads as run together.
constexpr int kNeighbourGap = 2;
constexpr int kButtonPadding = 4;
// Least contrast of a tick against its box (WCAG's figure for the parts of
// a control).
constexpr double kTickContrast = 3.0;
// A group box's title starts this far in from the box's side.
constexpr int kTitleInset = 8;

// One visible widget as the user sees it, in the window's coordinates.
struct Item {
    QWidget* widget = nullptr;
    QString text;   // what it shows; empty for widgets without text
    QRect textRect; // where that text is drawn
    QRect body;     // what a neighbouring text must keep clear of; empty for containers
    bool mayRunInto = false;  // a label or check box text that can run into others
};

QString describe(const QWidget* widget, const QString& text)
{
    QString shown = text;
    shown.replace('\n', ' ');
    return QString("%1 \"%2\" (%3x%4)").arg(widget->objectName(), shown).arg(widget->width()).arg(widget->height());
}

QRect inWindow(const QWidget* widget, const QWidget* window, const QRect& local)
{
    return local.translated(widget->mapTo(window, QPoint(0, 0)));
}

bool isRich(const QLabel* label)
{
    return label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

QString labelText(const QLabel* label)
{
    if (auto* elided = qobject_cast<const ElidedLabel*>(label))
        return elided->shownText();
    return isRich(label) ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

QFont labelFont(const QLabel* label)
{
    QFont font = label->font();
    font.setBold(font.bold() || (isRich(label) && label->text().contains("<b>")));
    return font;
}

// The contents less margin and indent, where a label lays its text out.
QRect labelArea(const QLabel* label)
{
    const int margin = label->margin();
    QRect area = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    if (indent > 0) {
        const Qt::Alignment align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        if (align & Qt::AlignLeft)
            area.setLeft(area.left() + indent);
        if (align & Qt::AlignRight)
            area.setRight(area.right() - indent);
    }
    return area;
}

// Where the label's text lies: its advance across, the ink of a single line
// (a large clock may drop the empty part of its line) or the lines' height.
QRect labelTextRect(const QLabel* label, const QString& text)
{
    const QFontMetrics metrics(labelFont(label));
    const QRect area = labelArea(label);
    int flags = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    const bool wrapped = label->wordWrap() && !qobject_cast<const ElidedLabel*>(label);
    if (wrapped)
        flags |= Qt::TextWordWrap;
    QRect drawn = metrics.boundingRect(area, flags, text);
    if (!wrapped && !text.contains('\n')) {
        const QRect ink = metrics.tightBoundingRect(text);
        const int baseline = drawn.top() + metrics.ascent();
        drawn.setTop(baseline + ink.top());
        drawn.setBottom(baseline + ink.bottom());
    }
    return drawn;
}

QString labelFault(const QLabel* label, const QRect& drawn)
{
    const QRect area = labelArea(label);
    if (label->wordWrap() && !qobject_cast<const ElidedLabel*>(label)) {
        const int needed = label->heightForWidth(label->width());
        if (label->height() < needed)
            return QString("needs height %1").arg(needed);
    } else if (!qobject_cast<const ElidedLabel*>(label) && label->width() < label->sizeHint().width()) {
        return QString("needs width %1").arg(label->sizeHint().width());
    }
    if (drawn.left() < area.left() || drawn.right() > area.right())
        return QString("needs width %1 for its text, has %2").arg(drawn.width()).arg(area.width());
    if (drawn.top() < area.top() || drawn.bottom() > area.bottom())
        return QString("needs height %1 for its text, has %2").arg(drawn.height()).arg(area.height());
    return {};
}

// A tool tip's text as the user reads it.
QString plainTipText(const QString& tip)
{
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// The tool tip on the screen: the label Qt shows it in.
const QLabel* shownTip(const QString& tip)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (label && label->isVisible() && label->objectName() == "qtooltip_label" && label->text() == tip)
            return label;
    }
    return nullptr;
}

// A tool tip lies over everything, panels too: where it lays out its text
// must be within the screen, and the text within that. (A line as wide as
// the screen may leave a few pixels of the tip's padding beyond its edge.)
QString tipLayoutFault(const QLabel* tip)
{
    const QRect area = labelArea(tip);
    const QRect shown(tip->mapToGlobal(area.topLeft()), area.size());
    const QRect screen = tip->screen()->geometry();
    if (!screen.contains(shown))
        return QString("its tool tip's text (%1,%2 %3x%4) lies outside the screen (%5x%6)")
            .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height()).arg(screen.width())
            .arg(screen.height());
    const QString problem = labelFault(tip, labelTextRect(tip, plainTipText(tip->text())));
    return problem.isEmpty() ? QString() : "its tool tip " + problem;
}

// Hovering the widget at a point of its own shows the whole text in a tool
// tip that lies within the screen.
QString hoverFault(QWidget* target, const QPoint& at, const QString& whole)
{
    QHelpEvent hover(QEvent::ToolTip, at, target->mapToGlobal(at));
    QCoreApplication::sendEvent(target, &hover);
    const QString tip = QToolTip::text();
    QString problem;
    if (plainTipText(tip) != whole)
        problem = QString("its tool tip is \"%1\" instead of the whole text").arg(plainTipText(tip));
    else if (const QLabel* shown = shownTip(tip))
        problem = tipLayoutFault(shown);
    else
        problem = "its tool tip does not show";
    QToolTip::hideText();
    return problem;
}

// A shortened label must give its whole text on hover.
QString elisionFault(ElidedLabel* label)
{
    if (!label->isElided())
        return {};
    const QString problem = hoverFault(label, label->rect().center(), label->text());
    return problem.isEmpty() ? QString() : "is shortened, and " + problem;
}

// The indicator and the text of a check box or radio button, or the text
// of a push button, where the style draws them.
QString buttonFault(const QAbstractButton* button, QRect* textRect, QRect* body)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const bool check = qobject_cast<const QCheckBox*>(button) != nullptr;
    const bool radio = qobject_cast<const QRadioButton*>(button) != nullptr;
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    const QFontMetrics metrics = button->fontMetrics();
    int width = metrics.horizontalAdvance(text);

    if (check || radio) {
        const QRect area = button->style()->subElementRect(
            check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, button);
        const QRect indicator = button->style()->subElementRect(
            check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, button);
        *textRect = QRect(area.left(), area.top() + (area.height() - metrics.height()) / 2, width, metrics.height());
        *body = textRect->united(indicator);
        if (area.width() < width || area.height() < metrics.height())
            return QString("needs %1x%2 for its text, has %3x%4")
                .arg(width).arg(metrics.height()).arg(area.width()).arg(area.height());
        return {};
    }

    const QRect area = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    if (!option.icon.isNull())
        width += option.iconSize.width() + 4;
    *textRect = QRect(area.left() + (area.width() - width) / 2, area.top() + (area.height() - metrics.height()) / 2,
                      width, metrics.height());
    const auto* push = qobject_cast<const QPushButton*>(button);
    *body = push && push->isFlat() ? *textRect : button->rect();
    if (area.width() < width || area.height() < metrics.height())
        return QString("needs %1x%2 for its text, has %3x%4")
            .arg(width).arg(metrics.height()).arg(area.width()).arg(area.height());
    const int padding = (button->width() - width) / 2;
    if (push && !push->isFlat() && padding < kButtonPadding)
        return QString("its text reaches its sides (%1 px left of %2 on each side)").arg(padding).arg(kButtonPadding);
    return {};
}

double luminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The tick of a checked box against the box's own fill (the colour most of
// the inside of the indicator has).
QString tickFault(QCheckBox* box)
{
    if (!box->isChecked())
        return {};
    QStyleOptionButton option;
    option.initFrom(box);
    option.state |= QStyle::State_On;
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QImage image = box->grab(indicator.adjusted(2, 2, -2, -2)).toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 255)
                ++counts[pixel];
        }
    }
    if (counts.isEmpty())
        return {};
    QRgb fill = counts.begin().key();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > counts.value(fill))
            fill = it.key();
    double best = 1.0;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        best = std::max(best, contrast(fill, it.key()));
    if (best < kTickContrast)
        return QString("its tick hardly shows (contrast %1:1 against its box, needs %2:1)")
            .arg(best, 0, 'f', 1).arg(kTickContrast, 0, 'f', 1);
    return {};
}

QString groupBoxFault(const QGroupBox* box)
{
    const int width = QFontMetrics(box->font()).horizontalAdvance(box->title());
    if (width + 2 * kTitleInset > box->width())
        return QString("needs width %1 for its title").arg(width + 2 * kTitleInset);
    return {};
}

QString comboBoxFault(const QComboBox* combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.iconSize = combo->iconSize();
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const QFontMetrics metrics = combo->fontMetrics();
    for (int i = 0; i < combo->count(); ++i) {
        int width = metrics.horizontalAdvance(combo->itemText(i));
        if (!combo->itemIcon(i).isNull())
            width += combo->iconSize().width() + 4;
        if (width > field.width())
            return QString("item \"%1\" needs width %2, has %3").arg(combo->itemText(i)).arg(width).arg(field.width());
    }
    return {};
}

QString progressBarFault(const QProgressBar* bar)
{
    const QString text = bar->text();
    if (!bar->isTextVisible() || text.isEmpty())
        return {};
    const QFontMetrics metrics(bar->font());
    const int width = metrics.horizontalAdvance(text);
    const int height = metrics.tightBoundingRect(text).height();
    if (width > bar->width() - 4 || height > bar->height() - 2)
        return QString("needs %1x%2 for \"%3\"").arg(width + 4).arg(height + 2).arg(text);
    return {};
}

// A row wider than the list is cut at its right edge: hovering it must show
// it whole.
QString listFault(QListWidget* list)
{
    const QFontMetrics metrics = list->fontMetrics();
    const int room = list->viewport()->width();
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        int width = metrics.horizontalAdvance(item->text()) + 2 * kNeighbourGap;
        if (!item->icon().isNull())
            width += list->iconSize().width() + 4;
        if (width <= room)
            continue;
        list->scrollToItem(item);
        const QRect shown = list->visualItemRect(item).intersected(list->viewport()->rect());
        const QString problem = hoverFault(list->viewport(), shown.center(), item->text());
        if (!problem.isEmpty())
            return QString("row \"%1\" needs width %2, has %3, and %4").arg(item->text()).arg(width).arg(room)
                .arg(problem);
    }
    return {};
}

// A cell or a header wider than its column is cut likewise. A view's item
// keeps 3 px on either side of its text and of its icon.
QString tableFault(const QTableWidget* table, int* texts)
{
    const QHeaderView* header = table->horizontalHeader();
    const QFontMetrics headerMetrics = header->fontMetrics();
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem* title = table->horizontalHeaderItem(column);
        if (!title || header->isHidden())
            continue;
        ++*texts;
        const int needed = headerMetrics.horizontalAdvance(title->text()) + 2 * 4;
        if (needed > header->sectionSize(column))
            return QString("heading \"%1\" needs width %2, has %3").arg(title->text()).arg(needed)
                .arg(header->sectionSize(column));
    }
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem* item = table->item(row, column);
            if (!item || item->text().isEmpty())
                continue;
            ++*texts;
            const QFontMetrics metrics(item->data(Qt::FontRole).isValid() ? item->font() : table->font());
            int needed = metrics.horizontalAdvance(item->text()) + 2 * 3;
            if (!item->icon().isNull())
                needed += table->iconSize().width() + 2 * 3;
            const int room = table->visualItemRect(item).width();
            if (needed > room && item->toolTip() != item->text())
                return QString("cell \"%1\" needs width %2, has %3").arg(item->text()).arg(needed).arg(room);
        }
    }
    return {};
}

// Texts of standard buttons as Qt has them untranslated.
bool isEnglishStandardButton(const QAbstractButton* button)
{
    static const QStringList english = {"OK", "Cancel", "Yes", "No", "Close", "Apply", "Save", "Discard",
                                        "Abort", "Retry", "Ignore", "Help", "Reset", "Open", "Yes to All",
                                        "No to All", "Save All", "Restore Defaults"};
    if (!qobject_cast<const QDialogButtonBox*>(button->parentWidget()))
        return false;
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    return english.contains(text);
}

// Widgets that draw a body a text must keep clear of.
bool hasBody(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget)
        || qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QProgressBar*>(widget)
        || qobject_cast<const QAbstractScrollArea*>(widget))
        return true;
    auto* frame = qobject_cast<const QFrame*>(widget);
    return frame && !qobject_cast<const QLabel*>(widget) && frame->frameShape() != QFrame::NoFrame;
}

// A label without text shows a picture: its pixmap, or a style sheet image
// across it.
QRect pictureRect(const QLabel* label)
{
    const QPixmap picture = label->pixmap();
    if (!picture.isNull()) {
        if (label->hasScaledContents())
            return label->rect();
        return QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                   picture.deviceIndependentSize().toSize(), label->contentsRect());
    }
    if (label->styleSheet().contains("image"))
        return label->rect();
    return {};
}

bool related(const QWidget* a, const QWidget* b)
{
    return a == b || a->isAncestorOf(b) || b->isAncestorOf(a);
}

} // namespace

TextFaults findTextFaults(QWidget* window, const TextFitRules& rules)
{
    const bool chinese = rules.chinese;
    TextFaults result;
    std::vector<Item> items;
    const auto fault = [&result](const QWidget* widget, const QString& text, const QString& what) {
        result.faults << describe(widget, text) + ": " + what;
    };

    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        Item item;
        item.widget = widget;
        QString problem;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            item.text = labelText(label);
            if (item.text.isEmpty()) {
                item.body = inWindow(widget, window, pictureRect(label));
            } else {
                const QRect drawn = labelTextRect(label, item.text);
                item.textRect = inWindow(widget, window, drawn);
                item.body = item.textRect;
                item.mayRunInto = true;
                problem = labelFault(label, drawn);
                if (problem.isEmpty())
                    if (auto* elided = qobject_cast<ElidedLabel*>(label))
                        problem = elisionFault(elided);
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            item.text = button->text();
            QRect textRect;
            QRect body;
            problem = item.text.isEmpty() ? QString() : buttonFault(button, &textRect, &body);
            if (item.text.isEmpty())
                body = button->rect();
            item.textRect = inWindow(widget, window, textRect);
            item.body = inWindow(widget, window, body);
            item.mayRunInto = !item.text.isEmpty() && !qobject_cast<QPushButton*>(button);
            if (problem.isEmpty())
                if (auto* box = qobject_cast<QCheckBox*>(button))
                    problem = tickFault(box);
            if (problem.isEmpty() && chinese && isEnglishStandardButton(button))
                problem = "a standard button in English in the Chinese interface";
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            item.text = group->title();
            problem = groupBoxFault(group);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            item.text = combo->currentText();
            item.body = inWindow(widget, window, widget->rect());
            problem = comboBoxFault(combo);
        } else if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
            item.text = bar->isTextVisible() ? bar->text() : QString();
            item.body = inWindow(widget, window, widget->rect());
            problem = progressBarFault(bar);
        } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
            item.body = inWindow(widget, window, widget->rect());
            problem = tableFault(table, &result.textsChecked);
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            item.body = inWindow(widget, window, widget->rect());
            result.textsChecked += list->count();
            problem = listFault(list);
        } else if (hasBody(widget)) {
            item.body = inWindow(widget, window, widget->rect());
        }
        if (!item.text.isEmpty())
            ++result.textsChecked;
        // What lies outside its parent is cut off: for a label or a button
        // its text, for anything else the widget.
        if (problem.isEmpty() && !item.text.isEmpty() && widget->parentWidget()) {
            const QWidget* parent = widget->parentWidget();
            const QRect shown = item.textRect.isEmpty() ? inWindow(widget, window, widget->rect()) : item.textRect;
            if (!inWindow(parent, window, parent->rect()).contains(shown))
                problem = "lies partly outside its parent";
        }
        // Every tool tip shows whole, on the screen.
        if (problem.isEmpty() && !widget->toolTip().isEmpty()) {
            const QString tip = hoverFault(widget, widget->rect().center(), plainTipText(widget->toolTip()));
            if (!tip.isEmpty())
                problem = "when hovered, " + tip;
        }
        if (!problem.isEmpty())
            fault(widget, item.text, problem);
        items.push_back(item);
    }

    // A text that comes within a few pixels of another widget's text or body
    // runs into it; one that lies wholly on another (a picture behind it, a
    // frame around it) does not.
    for (const Item& item : items) {
        if (!item.mayRunInto)
            continue;
        const QRect zone = item.textRect.adjusted(-kNeighbourGap, -kNeighbourGap, kNeighbourGap, kNeighbourGap);
        for (const Item& other : items) {
            if (other.body.isEmpty() || related(item.widget, other.widget) || other.body.contains(item.textRect)
                || rules.readTogether(item.widget->objectName(), other.widget->objectName()))
                continue;
            if (zone.intersects(other.body)) {
                fault(item.widget, item.text,
                      QString("runs into %1 (within %2 px)").arg(describe(other.widget, other.text)).arg(kNeighbourGap));
            }
        }
    }

    if (window->isWindow()) {
        const QRect area = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        if (!area.contains(frame))
            result.faults << QString("%1: the window (%2,%3 %4x%5 with its frame) lies outside the screen's "
                                     "available area (%6x%7)")
                                 .arg(window->objectName()).arg(frame.x()).arg(frame.y())
                                 .arg(frame.width()).arg(frame.height()).arg(area.width()).arg(area.height());
    }
    return result;
}

QString fontFault()
{
    const QString latin = QFontInfo(QApplication::font()).family();
    if (latin != "DejaVu Sans")
        return QString("Latin texts are drawn in \"%1\", not in DejaVu Sans (fonts-dejavu-core)").arg(latin);
    QTextLayout layout(QString::fromUtf8("红队"), QApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QString family = run.rawFont().familyName();
        if (family != "WenQuanYi Micro Hei")
            return QString("Chinese texts are drawn in \"%1\", not in WenQuanYi Micro Hei (fonts-wqy-microhei)")
                .arg(family);
    }
    return {};
}
