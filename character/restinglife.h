// SPDX-License-Identifier: GPL-3.0-or-later
// What the character does while it has nothing to do (RestingLife): now and then a breath, and now
// and then a look toward the window the child is using. Each is a small gesture played alone, a few
// seconds apart, so that it costs a repaint of a part of the art now and then and nothing between;
// nothing at all where the desktop asks for reduced motion.
#pragma once

#include "characterfile/characterfile.h"

#include <QList>
#include <QTimer>

#include <functional>

namespace speech {

class GesturePlayer;

class RestingLife
{
public:
    // `side`: where the window in use lies, seen from the character: -1 to its left on the
    // screen, 1 to its right, 0 none. `prepare` draws the pictures of the gestures given, once,
    // soon after the character first comes on stage, so that the first breath and glance at rest
    // cost no more than the others.
    RestingLife(GesturePlayer &player, std::function<int()> side,
                std::function<void(QList<const GestureArt *>)> prepare);

    void setArt(const CharacterArt *art);
    // Lives while on stage; still otherwise, and always where the desktop asks for reduced motion.
    void start();
    void stop();
    void setStill(bool still);

private:
    void schedule();
    void liven();

    GesturePlayer &m_player;
    std::function<int()> m_side;
    std::function<void(QList<const GestureArt *>)> m_prepare;
    bool m_prepared = false;
    QTimer m_timer;
    const GestureArt *m_breath = nullptr;
    GestureArt m_lookLeft, m_lookRight;
    bool m_still = false;
    int m_turns = 0;
};

} // namespace speech
