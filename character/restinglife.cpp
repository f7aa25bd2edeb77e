// SPDX-License-Identifier: GPL-3.0-or-later
// The character's breathing and glances at rest (see restinglife.h).
#include "character/restinglife.h"

#include "character/gestureplayer.h"

#include <QRandomGenerator>

#include <utility>

using namespace Qt::StringLiterals;

namespace speech {

namespace {

// A breath every several seconds, and every other turn a look toward the window in use instead:
// each costs two small repaints (bench/idle measures the CPU at rest).
constexpr int leastPauseMs = 7000;
constexpr int mostPauseMs = 11000;
constexpr int lookEvery = 2;
constexpr int lookMs = 1300;
// After the character has appeared, when its pictures for resting are drawn.
constexpr int prepareMs = 1500;

GestureArt lookingGesture(const CharacterArt &art, const QString &look)
{
    if (!art.looks.contains(look))
        return {};
    GestureArt g;
    g.frames.append(GestureFrame{ {}, look, lookMs, {} });
    return g;
}

} // namespace

RestingLife::RestingLife(GesturePlayer &player, std::function<int()> side,
                         std::function<void(QList<const GestureArt *>)> prepare)
    : m_player(player), m_side(std::move(side)), m_prepare(std::move(prepare))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { liven(); });
}

void RestingLife::setArt(const CharacterArt *art)
{
    m_breath = art && art->gestures.contains(u"breathe"_s) ? &*art->gestures.constFind(u"breathe"_s)
                                                           : nullptr;
    m_lookLeft = art ? lookingGesture(*art, u"left"_s) : GestureArt{};
    m_lookRight = art ? lookingGesture(*art, u"right"_s) : GestureArt{};
    m_prepared = false;
}

void RestingLife::start()
{
    if (!m_timer.isActive())
        schedule();
}

void RestingLife::stop()
{
    m_timer.stop();
}

void RestingLife::setStill(bool still)
{
    m_still = still;
    if (still)
        stop();
}

void RestingLife::schedule()
{
    if (m_still || (!m_breath && m_lookLeft.frames.isEmpty()))
        return;
    m_timer.start(m_prepared ? QRandomGenerator::global()->bounded(leastPauseMs, mostPauseMs)
                             : prepareMs);
}

void RestingLife::liven()
{
    if (!std::exchange(m_prepared, true)) {
        if (m_prepare)
            m_prepare({ m_breath, &m_lookLeft, &m_lookRight });
        schedule();
        return;
    }
    // Busy with a gesture of its own: the next turn will do.
    if (m_player.playing().isEmpty()) {
        const int side = ++m_turns % lookEvery == 0 && m_side ? m_side() : 0;
        const GestureArt &look = side < 0 ? m_lookLeft : m_lookRight;
        if (side != 0 && !look.frames.isEmpty())
            m_player.play(side < 0 ? u"look-left"_s : u"look-right"_s, &look, false);
        else if (m_breath)
            m_player.play(u"breathe"_s, m_breath, false);
    }
    schedule();
}

} // namespace speech
