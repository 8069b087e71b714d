#include "textpicturelabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

void TextPictureLabel::changeEvent(QEvent* event)
{
    // The font, the colours or the style may draw the text otherwise.
    picture = QPixmap();
    QLabel::changeEvent(event);
}

void TextPictureLabel::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    if (picture.isNull() || picture.size() != size() * ratio || drawnText != text()) {
        picture = QPixmap(size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setFont(font());
        // As the label draws plain text.
        style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                              palette(), isEnabled(), text(), foregroundRole());
        drawnText = text();
    }
    QPainter(this).drawPixmap(0, 0, picture);
}
