#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// The HUD is laid out in pixels of a 1920x1080 screen. On another screen
// every length of it (sizes, positions, spacings, font sizes, the minimap)
// is scaled by the largest factor at which that layout fits the screen, so
// that the proportions stay and nothing lies off the screen. (Qt's own
// scaling does not draw below a device-pixel ratio of 1.)
constexpr int HUD_DESIGN_WIDTH = 1920;
constexpr int HUD_DESIGN_HEIGHT = 1080;

class HudScale
{
public:
    explicit HudScale(double factor = 1.0) : scale(factor) {}
    // The factor for a screen: 1 at 1920x1080 and for an unknown screen.
    static HudScale forScreen(const QSize& screen);

    double factor() const { return scale; }
    int px(int length) const;
    QSize size(int width, int height) const { return QSize(px(width), px(height)); }
    QPoint point(int x, int y) const { return QPoint(px(x), px(y)); }
    QRect rect(int x, int y, int width, int height) const { return QRect(point(x, y), size(width, height)); }
    // A style sheet with every "<n>px" scaled, and its background images.
    QString sheet(const QString& styleSheet) const;
    // A picture of the resources at the scale, decoded and scaled once.
    QPixmap picture(const QString& path) const;

private:
    // A copy of a background image at the scale, in a file of the session.
    QString scaledImageFile(const QString& path) const;

    double scale;
};
