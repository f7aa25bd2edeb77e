// SPDX-License-Identifier: GPL-3.0-or-later
#include "calculator/displaylabel.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

namespace {
// No more characters than these ever fit the label; measuring only them keeps painting cheap
// however long the entry grows.
constexpr qsizetype MeasuredTail = 256;
// No character is narrower than a quarter of the font's size: a text longer than that allows is
// shown at the floor without being measured at every size on the way down.
constexpr qreal NarrowestCharacter = 0.25;
} // namespace

DisplayFit fitDisplayText(const QString &text, const QFont &font, int width)
{
    return DisplayFonts().fit(text, font, width);
}

const DisplayFonts::Size &DisplayFonts::at(int pixels)
{
    std::optional<Size> &size = m_sizes[size_t(pixels - DisplayFloorPixels)];
    if (!size) {
        QFont f = m_font;
        f.setPixelSize(pixels);
        size.emplace(Size{ f, QFontMetricsF(f) });
    }
    return *size;
}

DisplayFit DisplayFonts::fit(const QString &text, const QFont &font, int width)
{
    if (m_sizes.empty() || font != m_font) {
        m_font = font;
        m_largest = qMax(DisplayFloorPixels, QFontInfo(font).pixelSize());
        const int sizes = m_largest - DisplayFloorPixels + 1;
        m_sizes.assign(size_t(sizes), std::nullopt);
    }
    if (text.size() * DisplayFloorPixels * NarrowestCharacter <= width) {
        for (int pixels = m_largest; pixels >= DisplayFloorPixels; --pixels) {
            const Size &size = at(pixels);
            if (size.metrics.horizontalAdvance(text) <= width)
                return { size.font, text };
        }
    }
    const Size &floor = at(DisplayFloorPixels);
    // Beyond MeasuredTail characters the tail alone is far wider than the label, so eliding just
    // the tail still puts the ellipsis in front.
    const QString tail = text.size() > MeasuredTail ? text.right(MeasuredTail) : text;
    return { floor.font, QFontMetrics(floor.font).elidedText(tail, Qt::ElideLeft, width) };
}

QRect DisplayLabel::textRect() const
{
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

const DisplayFit &DisplayLabel::fit() const
{
    const int width = textRect().width();
    if (width != m_fitWidth || text() != m_fitText || font() != m_fitFont) {
        m_fit = m_fonts.fit(text(), font(), width);
        m_fitText = text();
        m_fitFont = font();
        m_fitWidth = width;
    }
    return m_fit;
}

void DisplayLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    const DisplayFit &shown = fit();
    painter.setFont(shown.font);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(textRect(), int(alignment()) | Qt::TextSingleLine, shown.shown);
}
