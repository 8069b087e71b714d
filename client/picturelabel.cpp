#include "picturelabel.h"

#include <QEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>

PictureLabel::PictureLabel(QWidget* parent) : QLabel(parent)
{
}

bool PictureLabel::event(QEvent* event)
{
    const bool handled = QLabel::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) {
        // The style drew the picture as the widget's background at every
        // paint; from now on paintEvent draws the kept one instead.
        setAttribute(Qt::WA_StyledBackground, false);
        picture = QPixmap();
    }
    return handled;
}

void PictureLabel::resizeEvent(QResizeEvent* event)
{
    picture = QPixmap();
    QLabel::resizeEvent(event);
}

void PictureLabel::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    if (picture.isNull() || picture.size() != size() * ratio) {
        // Kept by style and size: the hit overlay goes back to the same few
        // pictures again and again.
        const QString key = QStringLiteral("PictureLabel:%1x%2@%3:").arg(width()).arg(height()).arg(ratio)
                            + styleSheet();
        if (!QPixmapCache::find(key, &picture)) {
            picture = QPixmap(size() * ratio);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            QStyleOption option;
            option.initFrom(this);
            style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
            painter.end();
            QPixmapCache::insert(key, picture);
        }
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
}
