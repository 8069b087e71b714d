/*
 * Picks plain or blurred drawing afresh at each paint.
 */
#include "glowshadow.h"

#include <QLabel>
#include <QPixmap>

GlowShadow::GlowShadow(QLabel* label, QObject* parent)
    : QGraphicsDropShadowEffect(parent), label(label)
{
}

void GlowShadow::draw(QPainter* painter)
{
    // A label with only a pixmap still glows.
    if (label->text().isEmpty() && label->pixmap().isNull())
        drawSource(painter);
    else
        QGraphicsDropShadowEffect::draw(painter);
}
