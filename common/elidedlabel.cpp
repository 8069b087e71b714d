/*
 * Shortens a plain text to the label's present size and paints it. layOut does the work, and
 * painting, shownText, isElided and the tool tip all call it, so they agree on what is cut.
 * Nothing is cached: a new text, font or size needs no invalidation, but each call lays the text
 * out again.
 */
#include "elidedlabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

// The contents less margin and indent, as QLabel lays its text out.
QRect ElidedLabel::textArea() const
{
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // A negative indent means automatic: half the width of an "x" when the label has a frame,
    // otherwise none. The indent counts only at the edge the text is aligned to, so centred text
    // gets none.
    int indentation = indent();
    if (indentation < 0 && frameWidth() > 0)
        indentation = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    if (indentation > 0) {
        // Swaps left and right in a right-to-left layout, so that the indent falls on the side
        // where the text really starts.
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        if (align & Qt::AlignLeft)
            area.setLeft(area.left() + indentation);
        if (align & Qt::AlignRight)
            area.setRight(area.right() - indentation);
        if (align & Qt::AlignTop)
            area.setTop(area.top() + indentation);
        if (align & Qt::AlignBottom)
            area.setBottom(area.bottom() - indentation);
    }
    return area;
}

ElidedLabel::Shown ElidedLabel::layOut() const
{
    const QString whole = text();
    const QRect area = textArea();
    const QFontMetrics metrics(font());
    if (!wordWrap()) {
        const QString line = metrics.elidedText(whole, Qt::ElideRight, area.width());
        return {line, line != whole};
    }
    // Lines broken at word boundaries, inside a word where it is longer than
    // a line; as many as the height holds, the last one with the rest.
    const int fitting = area.height() < metrics.height()
        ? 1
        : 1 + (area.height() - metrics.height()) / metrics.lineSpacing();
    QTextLayout layout(whole, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    bool elided = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where the line breaks; textLength means nothing before it is set.
        line.setLineWidth(area.width());
        // The last line that fits takes all the remaining text. At a height of 50, with metrics of
        // 16 and a spacing of 20, fitting is 1 + 34 / 20 = 2, so index 1 is the last. fitting is
        // at least 1: even a label that is too low shows one line.
        if (lines.size() == fitting - 1) {
            const QString rest = whole.mid(line.textStart()).trimmed();
            const QString last = metrics.elidedText(rest, Qt::ElideRight, area.width());
            // Compared with the trimmed rest, so that spaces at a break don't count as cut text. A
            // text that ends before the last line leaves elided false.
            elided = last != rest;
            lines << last;
            break;
        }
        lines << whole.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return {lines.join(QLatin1Char('\n')), elided};
}

QSize ElidedLabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    // Room for the "…" alone. The smaller of the two widths wins, so a very short text keeps its
    // own hint; the height stays QLabel's.
    const int least = fontMetrics().horizontalAdvance(QStringLiteral("…")) + 2 * margin()
        + contentsMargins().left() + contentsMargins().right();
    hint.setWidth(qMin(hint.width(), least));
    return hint;
}

bool ElidedLabel::event(QEvent* event)
{
    // A tool tip set on the label itself takes precedence and goes to QLabel.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (isElided()) {
            // Escaped: an outside text is never markup.
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                               QStringLiteral("<qt>") + text().toHtmlEscaped() + QStringLiteral("</qt>"), this);
        } else {
            QToolTip::hideText();
            // Ignored, the event can go on to the parent widget, which may have a tip of its own.
            event->ignore();
        }
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    // No word wrap flag: the lines break only at the "\n" that layOut put in.
    const int flags = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, textArea(), flags, palette(), isEnabled(), shownText(), foregroundRole());
}
