#include "picturelabel.h"

#include <QHash>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOption>

namespace {

constexpr int kTile = 32;
constexpr int kStripRows = 64;

// True when a pixel of the rectangle is not fully transparent.
bool drawsIn(const QImage& image, const QRect& rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (qAlpha(line[x]) != 0)
                return true;
        }
    }
    return false;
}

// The part of a picture that is not fully transparent, in tiles of 32
// pixels: a frame's transparent middle, or the space between a robot and
// its arrow, is neither drawn nor repainted.
QRegion coveredTiles(const QPixmap& picture)
{
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal ratio = picture.devicePixelRatio();
    const QRect all = image.rect();
    QRegion covered;
    const auto cover = [&](int left, int top, int right, int bottom) {
        covered += QRectF(QPointF(left, top) / ratio, QPointF(right, bottom) / ratio).toAlignedRect();
    };
    for (int top = 0; top < image.height(); top += kTile) {
        const int bottom = qMin(top + kTile, image.height());
        int runStart = -1;
        for (int left = 0; left < image.width(); left += kTile) {
            const bool draws = drawsIn(image, QRect(left, top, kTile, bottom - top) & all);
            if (draws && runStart < 0)
                runStart = left;
            if (!draws && runStart >= 0) {
                cover(runStart, top, left, bottom);
                runStart = -1;
            }
        }
        if (runStart >= 0)
            cover(runStart, top, image.width(), bottom);
    }
    return covered;
}

} // namespace

PictureLabel::PictureLabel(QWidget* parent) : QLabel(parent)
{
}

void PictureLabel::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity + 1.0, pictureOpacity + 1.0))
        return;
    pictureOpacity = opacity;
    update(pictureRegion());
}

void PictureLabel::setPictureStyle(const QString& styleSheet)
{
    if (styleSheet == sheet)
        return;
    const QRegion old = pictureRegion();
    sheet = styleSheet;
    picture = QPixmap();
    update(old | pictureRegion());
}

QRegion PictureLabel::pictureRegion()
{
    drawPicture();
    return covered;
}

void PictureLabel::resizeEvent(QResizeEvent* event)
{
    picture = QPixmap();
    QLabel::resizeEvent(event);
}

void PictureLabel::drawPicture()
{
    if (!picture.isNull() && picture.deviceIndependentSize().toSize() == size())
        return;
    if (drawnSize != size()) {
        drawn.clear();
        drawnSize = size();
    }
    auto known = drawn.constFind(sheet);
    if (known == drawn.constEnd()) {
        const qreal ratio = devicePixelRatioF();
        QPixmap image(size() * ratio);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        stamp.setStyleSheet(sheet);
        stamp.resize(size());
        stamp.ensurePolished();
        QPainter painter(&image);
        QStyleOption option;
        option.initFrom(&stamp);
        stamp.style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, &stamp);
        painter.end();
        known = drawn.insert(sheet, Drawn{image, coveredTiles(image)});
    }
    picture = known->picture;
    covered = known->covered;
}

void PictureLabel::paintEvent(QPaintEvent* event)
{
    drawPicture();
    if (qFuzzyIsNull(pictureOpacity))
        return;
    // Only what is repainted and covered: a clip alone would still have the
    // painter blend the whole picture for a small change. In strips of a
    // few rows: the painter hands a taller blend to its thread pool, whose
    // wake-ups cost more than such a blend itself (measured in bench/client).
    const qreal ratio = picture.devicePixelRatio();
    QPainter painter(this);
    painter.setOpacity(pictureOpacity);
    for (const QRect& part : event->region() & covered) {
        for (int top = part.top(); top <= part.bottom(); top += kStripRows) {
            const QRect strip(part.left(), top, part.width(), qMin(kStripRows, part.bottom() + 1 - top));
            painter.drawPixmap(QRectF(strip), picture,
                               QRectF(QPointF(strip.topLeft()) * ratio, QSizeF(strip.size()) * ratio));
        }
    }
}
