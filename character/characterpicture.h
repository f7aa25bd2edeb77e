// SPDX-License-Identifier: GPL-3.0-or-later
// The character's art drawn once at the screen's scale, for its window: the body whole, the eyes
// and the mouth shapes each kept as the part of it that shows, so that a blink or a new mouth shape
// repaints that part alone and the frames take little memory. The gestures' poses and looks are
// drawn the first time they are shown, each with what it changes against the body at rest.
#pragma once

#include "characterfile/characterfile.h"

#include <QHash>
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
    // The body in the pose of `frame` (the body at rest for none), drawn at first use.
    const QPixmap &body(const GestureFrame *frame);
    // Where any of the eye or mouth layers draws (art pixels): what a blink or a new mouth shape
    // repaints. The looks' areas join the eyes' as they are first drawn.
    QRect eyesArea() const { return m_eyesArea; }
    QRect mouthArea() const { return m_mouthArea; }
    // What changes on the screen from frame `a` to frame `b` of a gesture (either may be none,
    // the body at rest) when neither moves the drawing: the parts of the art (art pixels) where
    // their bodies or eyes differ, and whether the outline changes too.
    QRect changedArea(const GestureFrame *a, const GestureFrame *b);
    bool outlineChanges(const GestureFrame *a, const GestureFrame *b);
    // Draws the poses and looks of `gesture`'s frames now rather than at their first showing.
    void prepare(const GestureArt &gesture);
    // Paints the body in the pose of `frame`, then the mouth shape and the eyes (the frame's
    // look, if it has one, whether they blink or not), into `art` (the art's place in `p`).
    void paint(QPainter &p, const QRect &art, Viseme mouth, Eyes eyes,
               const GestureFrame *frame = nullptr);

private:
    // A layer: only the part of it that shows, and where that part goes (art pixels).
    struct Layer
    {
        QPixmap pixmap;
        QRect rect;
    };

    // A pose's body, where it differs from the body at rest, and whether its outline does.
    struct Pose
    {
        QPixmap pixmap;
        QRect changed;
        bool sameOutline = true;
    };
    Layer renderLayer(const QByteArray &svg, QRect &area) const;
    const Pose *pose(const QString &name);
    const Layer *look(const QString &name);

    const CharacterArt *m_art = nullptr;
    qreal m_ratio = 0;
    QPixmap m_body;
    QHash<QString, Pose> m_poses;
    QHash<QString, Layer> m_looks;
    std::array<Layer, 2> m_eyes;
    std::array<Layer, visemeCount> m_mouths;
    QRect m_eyesArea, m_mouthArea;
};

} // namespace speech
