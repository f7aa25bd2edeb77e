// SPDX-License-Identifier: GPL-3.0-or-later
// The outline the character's window is cut to (CharacterOutline): everything of the body that the
// eye can see, in the pose on view. The outline of a pose standing still is kept, by a name for
// the pose and its place, so that a gesture coming back to it (a hop, a wave) costs no new one.
#pragma once

#include <QBitmap>
#include <QHash>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

#include <optional>

namespace speech {

class CharacterOutline
{
public:
    // The outline of a window of `size` where `body` is drawn into `art` through `transform`
    // (none drawn while `drawn` is false). With a `keep` name it is looked up, or made and kept,
    // under that name; without one it is made anew.
    QBitmap outline(QSize size, const QTransform &transform, const QRect &art, const QPixmap &body,
                    bool drawn, const std::optional<QString> &keep);
    // The window's size or its art's place changed: the outlines kept no longer fit.
    void clear() { m_kept.clear(); }

private:
    QHash<QString, QBitmap> m_kept;
    qreal m_ratio = 0;
};

} // namespace speech
