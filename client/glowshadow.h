#pragma once

#include <QGraphicsDropShadowEffect>

class QLabel;

// The white glow of the HUD's big labels: a drop shadow without offset. The
// HUD is translucent, so whatever repaints beneath a glowing label repaints
// the label too, and a drop shadow blurs its label anew at every paint: a
// label that shows nothing has no glow to blur and is drawn as it is.
class GlowShadow : public QGraphicsDropShadowEffect
{
public:
    GlowShadow(QLabel* label, QObject* parent);

protected:
    void draw(QPainter* painter) override;

private:
    QLabel* label;
};
