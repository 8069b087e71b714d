#include "hudscale.h"

#include <QPixmapCache>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

HudScale HudScale::forScreen(const QSize& screen)
{
    if (screen.width() <= 0 || screen.height() <= 0)
        return HudScale();
    return HudScale(std::min(double(screen.width()) / HUD_DESIGN_WIDTH,
                             double(screen.height()) / HUD_DESIGN_HEIGHT));
}

int HudScale::px(int length) const
{
    if (scale == 1.0 || length == 0)
        return length;
    // Never less than one pixel: a thin line or a small font stays.
    const int scaled = int(std::lround(length * scale));
    return length > 0 ? std::max(scaled, 1) : std::min(scaled, -1);
}

QString HudScale::sheet(const QString& styleSheet) const
{
    if (scale == 1.0)
        return styleSheet;
    static const QRegularExpression length(QStringLiteral("(\\d+)px"));
    QString scaled;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& match : length.globalMatch(styleSheet)) {
        scaled += styleSheet.mid(from, match.capturedStart() - from);
        scaled += QString::number(px(match.captured(1).toInt())) + QStringLiteral("px");
        from = match.capturedEnd();
    }
    return scaled + styleSheet.mid(from);
}

QPixmap HudScale::picture(const QString& path) const
{
    QPixmap image(path);
    if (scale == 1.0 || image.isNull())
        return image;
    const QString key = path + QStringLiteral("@") + QString::number(scale);
    QPixmap scaled;
    if (!QPixmapCache::find(key, &scaled)) {
        scaled = image.scaled(size(image.width(), image.height()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPixmapCache::insert(key, scaled);
    }
    return scaled;
}
