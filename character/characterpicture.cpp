// SPDX-License-Identifier: GPL-3.0-or-later
// The character's art drawn at the screen's scale (see characterpicture.h).
#include "character/characterpicture.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace speech {

namespace {

QImage renderSvgImage(const QByteArray &svg, QSize size, qreal ratio)
{
    if (svg.isEmpty())
        return {};
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer renderer(svg);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size) * ratio));
    return image;
}

QPixmap renderSvg(const QByteArray &svg, QSize size, qreal ratio)
{
    QPixmap pixmap = QPixmap::fromImage(renderSvgImage(svg, size, ratio));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// The pixels of `image` that are not fully transparent.
QRect visiblePart(const QImage &image)
{
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x])) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

bool isDrawableLayer(const QByteArray &svg)
{
    return QSvgRenderer(svg).isValid();
}

void CharacterPicture::render(const CharacterArt &art, qreal ratio)
{
    if (ratio == m_ratio)
        return;
    m_ratio = ratio;
    const QSize size = art.size;
    m_body = renderSvg(art.body, size, ratio);
    // The eyes and mouths are small parts of the art: each is kept as the part that shows.
    auto layer = [&](const QByteArray &svg, QRect &area) {
        const QImage image = renderSvgImage(svg, size, ratio);
        const QRect shown = visiblePart(image);
        if (shown.isEmpty())
            return Layer{};
        // In art pixels, rounded outwards to whole pixels of the screen.
        const QRect rect =
                QRectF(QPointF(shown.topLeft()) / ratio, QSizeF(shown.size()) / ratio).toAlignedRect();
        QPixmap pixmap = QPixmap::fromImage(image.copy(
                QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio).toAlignedRect()));
        pixmap.setDevicePixelRatio(ratio);
        area |= rect;
        return Layer{ pixmap, rect };
    };
    m_eyesArea = m_mouthArea = QRect();
    m_eyes[int(Eyes::Open)] = layer(art.eyesOpen, m_eyesArea);
    m_eyes[int(Eyes::Closed)] = layer(art.eyesClosed, m_eyesArea);
    for (int i = 0; i < visemeCount; ++i)
        m_mouths[i] = layer(art.mouths[i], m_mouthArea);
}

void CharacterPicture::paint(QPainter &p, const QRect &art, Viseme mouth, Eyes eyes) const
{
    p.drawPixmap(art, m_body);
    for (const Layer *layer : { &m_mouths[int(mouth)], &m_eyes[int(eyes)] }) {
        if (!layer->pixmap.isNull())
            p.drawPixmap(layer->rect.translated(art.topLeft()), layer->pixmap);
    }
}

} // namespace speech
