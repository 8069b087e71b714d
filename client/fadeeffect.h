#pragma once

#include <QGraphicsOpacityEffect>

// An opacity effect that draws its widget straight through the painter at
// its opacity. The toolkit's opacity effect first draws the widget into a
// picture of its own and then blends that, for every frame of a fade; for a
// widget that paints itself in one piece, as the hit overlay does, this
// gives the same pixels with one full-size blend less.
class FadeEffect : public QGraphicsOpacityEffect
{
public:
    using QGraphicsOpacityEffect::QGraphicsOpacityEffect;

protected:
    void draw(QPainter* painter) override;
};
