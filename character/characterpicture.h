// SPDX-License-Identifier: GPL-3.0-or-later
// The character's art drawn once at the screen's scale, for its window: the body whole, the eyes
// and the mouth shapes each kept as the part of it that shows, so that a blink or a new mouth shape
// repaints that part alone and the frames take little memory.
#pragma once

#include "characterfile/characterfile.h"

#include <QPixmap>
#include <QRect>

#include <array>

class QPainter;

namespace speech {

// Whether Qt SVG takes `svg` as a drawing it can render (the character file's check of every
// layer, characterfile.h): what it gives up on (groups nested thousands deep, for one) would leave
// the character without its body.
bool isDrawableLayer(const QByteArray &svg);

class CharacterPicture
{
public:
    enum class Eyes { Open, Closed };

    // Draws the layers of `art` at `ratio` (device pixels per art pixel), unless they are drawn at
    // that ratio already.
    void render(const CharacterArt &art, qreal ratio);
    // The layers drawn are stale: the next render() draws them anew.
    void clear() { m_ratio = 0; }
    bool isRendered() const { return m_ratio != 0; }

    const QPixmap &body() const { return m_body; }
    // Where any of the eye or mouth layers draws (art pixels): what a blink or a new mouth shape
    // repaints.
    QRect eyesArea() const { return m_eyesArea; }
    QRect mouthArea() const { return m_mouthArea; }
    // Paints the body, then the mouth shape and the eyes, into `art` (the art's place in `p`).
    void paint(QPainter &p, const QRect &art, Viseme mouth, Eyes eyes) const;

private:
    // A layer: only the part of it that shows, and where that part goes (art pixels).
    struct Layer
    {
        QPixmap pixmap;
        QRect rect;
    };

    qreal m_ratio = 0;
    QPixmap m_body;
    std::array<Layer, 2> m_eyes;
    std::array<Layer, visemeCount> m_mouths;
    QRect m_eyesArea, m_mouthArea;
};

} // namespace speech
