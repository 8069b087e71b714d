/*
 * Fades a widget through the painter's own opacity.
 */
#include "fadeeffect.h"

#include <QPainter>

void FadeEffect::draw(QPainter* painter)
{
    if (qFuzzyIsNull(opacity()))
        return;
    // Opacities multiply: 0.5 under 0.5 gives 0.25.
    painter->save();
    painter->setOpacity(painter->opacity() * opacity());
    drawSource(painter);
    painter->restore();
}
