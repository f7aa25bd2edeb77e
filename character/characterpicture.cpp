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

// The bounding box of the pixels where `a` and `b` differ, and whether one is drawn where the other
// is not (the outline); both are of the same size.
std::pair<QRect, bool> difference(const QImage &a, const QImage &b)
{
    QRect box;
    bool outline = false;
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (la[x] == lb[x])
                continue;
            box |= QRect(x, y, 1, 1);
            outline = outline || (qAlpha(la[x]) > 12) != (qAlpha(lb[x]) > 12);
        }
    }
    return { box, outline };
}

// A rectangle of device pixels as art pixels, rounded outwards.
QRect toArt(const QRect &device, qreal ratio)
{
    return QRectF(QPointF(device.topLeft()) / ratio, QSizeF(device.size()) / ratio).toAlignedRect();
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
    m_art = &art;
    m_poses.clear();
    m_looks.clear();
    const QSize size = art.size;
    m_body = renderSvg(art.body, size, ratio);
    auto layer = [this](const QByteArray &svg, QRect &area) { return renderLayer(svg, area); };
    m_eyesArea = m_mouthArea = QRect();
    m_eyes[int(Eyes::Open)] = layer(art.eyesOpen, m_eyesArea);
    m_eyes[int(Eyes::Closed)] = layer(art.eyesClosed, m_eyesArea);
    for (int i = 0; i < visemeCount; ++i)
        m_mouths[i] = layer(art.mouths[i], m_mouthArea);
}

// The eyes and mouths are small parts of the art: each is kept as the part that shows.
CharacterPicture::Layer CharacterPicture::renderLayer(const QByteArray &svg, QRect &area) const
{
    const QImage image = renderSvgImage(svg, m_art->size, m_ratio);
    const QRect shown = visiblePart(image);
    if (shown.isEmpty())
        return Layer{};
    // In art pixels, rounded outwards to whole pixels of the screen.
    const QRect rect = toArt(shown, m_ratio);
    QPixmap pixmap = QPixmap::fromImage(image.copy(
            QRectF(QPointF(rect.topLeft()) * m_ratio, QSizeF(rect.size()) * m_ratio).toAlignedRect()));
    pixmap.setDevicePixelRatio(m_ratio);
    area |= rect;
    return Layer{ pixmap, rect };
}

const CharacterPicture::Pose *CharacterPicture::pose(const QString &name)
{
    if (name.isEmpty() || !m_art || !m_art->poses.contains(name))
        return nullptr;
    auto it = m_poses.find(name);
    if (it == m_poses.end()) {
        const QImage image = renderSvgImage(m_art->poses.value(name), m_art->size, m_ratio);
        const auto [changed, outline] = difference(
                m_body.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), image);
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(m_ratio);
        it = m_poses.insert(name, Pose{ pixmap, toArt(changed, m_ratio), !outline });
    }
    return &*it;
}

const CharacterPicture::Layer *CharacterPicture::look(const QString &name)
{
    if (name.isEmpty() || !m_art || !m_art->looks.contains(name))
        return nullptr;
    auto it = m_looks.find(name);
    if (it == m_looks.end())
        it = m_looks.insert(name, renderLayer(m_art->looks.value(name), m_eyesArea));
    return &*it;
}

const QPixmap &CharacterPicture::body(const GestureFrame *frame)
{
    const Pose *shown = frame ? pose(frame->pose) : nullptr;
    return shown ? shown->pixmap : m_body;
}

QRect CharacterPicture::changedArea(const GestureFrame *a, const GestureFrame *b)
{
    QRect area;
    for (const GestureFrame *f : { a, b }) {
        if (const Pose *shown = f ? pose(f->pose) : nullptr)
            area |= shown->changed;
        if (f && look(f->eyes))
            area |= m_eyesArea;
    }
    return area;
}

void CharacterPicture::prepare(const GestureArt &gesture)
{
    for (const GestureFrame &frame : gesture.frames) {
        pose(frame.pose);
        look(frame.eyes);
    }
}

bool CharacterPicture::outlineChanges(const GestureFrame *a, const GestureFrame *b)
{
    // (Each looked up only once both are drawn: drawing one may move the other in the table.)
    const auto outline = [this](const GestureFrame *f) {
        const Pose *shown = f ? pose(f->pose) : nullptr;
        return std::pair{ shown ? f->pose : QString(), !shown || shown->sameOutline };
    };
    const auto [nameA, restA] = outline(a);
    const auto [nameB, restB] = outline(b);
    return nameA != nameB && !(restA && restB);
}

void CharacterPicture::paint(QPainter &p, const QRect &art, Viseme mouth, Eyes eyes,
                             const GestureFrame *frame)
{
    p.drawPixmap(art, body(frame));
    const Layer *shownEyes = &m_eyes[int(eyes)];
    // A look stays while it is shown: a blink over eyes shut with joy would change their shape.
    if (const Layer *l = frame ? look(frame->eyes) : nullptr)
        shownEyes = l;
    for (const Layer *layer : { static_cast<const Layer *>(&m_mouths[int(mouth)]), shownEyes }) {
        if (!layer->pixmap.isNull())
            p.drawPixmap(layer->rect.translated(art.topLeft()), layer->pixmap);
    }
}

} // namespace speech
