#include "hudscale.h"

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QHash>
#include <QImage>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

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
    scaled += styleSheet.mid(from);
    // A background image is drawn at its own size (a border image is
    // stretched): a bar's chunk would fill only part of a bigger bar.
    static const QRegularExpression background(QStringLiteral("background-image:\\s*url\\(([^)]+)\\)"));
    QString withImages;
    from = 0;
    for (const QRegularExpressionMatch& match : background.globalMatch(scaled)) {
        withImages += scaled.mid(from, match.capturedStart(1) - from) + scaledImageFile(match.captured(1));
        from = match.capturedEnd(1);
    }
    return withImages + scaled.mid(from);
}

QString HudScale::scaledImageFile(const QString& path) const
{
    // Written into the session's runtime folder, one file per picture and
    // scale, named by both, written again by every start (atomically:
    // another station of the session may be reading it). A folder of the
    // process's own would stay behind whenever a station is killed. The name
    // holds a digest of the picture: a station of another version never
    // reads this one's.
    static QHash<QString, QString> written;
    const QString key = path + QStringLiteral("@") + QString::number(scale);
    if (const auto known = written.constFind(key); known != written.constEnd())
        return *known;
    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QString file = path;
    if (!image.isNull() && !folder.isEmpty()) {
        const QByteArray digest = QCryptographicHash::hash(
            QByteArrayView(image.constBits(), image.sizeInBytes()), QCryptographicHash::Sha1).toHex().left(16);
        const QString name = QStringLiteral("%1/BrakkoClient-hud-%2-%3.png")
                                 .arg(folder, QString::number(scale), QString::fromLatin1(digest));
        QSaveFile out(name);
        if (out.open(QIODevice::WriteOnly)
            && image.scaled(size(image.width(), image.height()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .save(&out, "PNG")
            && out.commit())
            file = name;
    }
    written.insert(key, file);
    return file;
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
