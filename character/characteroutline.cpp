// SPDX-License-Identifier: GPL-3.0-or-later
// The character window's outline (see characteroutline.h).
#include "character/characteroutline.h"

#include <QImage>
#include <QPainter>

namespace speech {

QBitmap CharacterOutline::outline(QSize size, const QTransform &transform, const QRect &art,
                                  const QPixmap &body, bool drawn, const std::optional<QString> &keep)
{
    if (m_ratio != body.devicePixelRatio()) {
        m_kept.clear();
        m_ratio = body.devicePixelRatio();
    }
    if (keep) {
        if (const auto it = m_kept.constFind(*keep); it != m_kept.constEnd())
            return *it;
    }
    QImage shape(size, QImage::Format_ARGB32);
    shape.fill(Qt::transparent);
    if (drawn) {
        QPainter p(&shape);
        p.setTransform(transform);
        p.drawPixmap(art, body);
    }
    // Everything the eye can see belongs to the window, the faint edges of the outline included.
    for (int y = 0; y < shape.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(shape.scanLine(y));
        for (int x = 0; x < shape.width(); ++x)
            line[x] = qAlpha(line[x]) > 12 ? 0xff000000 : 0;
    }
    const QBitmap outline = QBitmap::fromImage(shape.createAlphaMask());
    if (keep)
        m_kept.insert(*keep, outline);
    return outline;
}

} // namespace speech
