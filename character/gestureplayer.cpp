// SPDX-License-Identifier: GPL-3.0-or-later
// Playing a gesture's frames (see gestureplayer.h).
#include "character/gestureplayer.h"

namespace speech {

namespace {

// The window's frame clock: every frame lasts a whole number of its ticks.
constexpr int frameTickMs = 33;

int frameTime(const GestureFrame &frame)
{
    return qMax(1, (frame.ms + frameTickMs / 2) / frameTickMs) * frameTickMs;
}

} // namespace

GesturePlayer::GesturePlayer(std::function<void(const GestureFrame *)> changed)
    : m_changed(std::move(changed))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { next(); });
}

const GestureFrame *GesturePlayer::frame() const
{
    return m_gesture ? &m_gesture->frames[m_frame] : nullptr;
}

void GesturePlayer::play(const QString &name, const GestureArt *gesture, bool withSentence)
{
    if (!gesture || gesture->frames.isEmpty()) {
        end();
        return;
    }
    // The same gesture asked again while it plays alone (a child typing on): it goes on.
    if (gesture == m_gesture && !withSentence && !m_withSentence) {
        m_askedAgain = true;
        return;
    }
    m_name = name;
    m_withSentence = withSentence;
    m_askedAgain = false;
    const GestureFrame *before = frame();
    m_gesture = gesture;
    m_frame = -1;
    show(m_still ? gesture->frames.size() - 1 : 0);
    m_changed(before);
}

void GesturePlayer::end()
{
    m_timer.stop();
    if (!m_gesture)
        return;
    const GestureFrame *before = frame();
    m_gesture = nullptr;
    m_name.clear();
    m_withSentence = false;
    m_changed(before);
}

void GesturePlayer::show(qsizetype index)
{
    m_frame = index;
    const GestureFrame &f = m_gesture->frames[index];
    // Still, the one frame stays as long as the whole gesture would play.
    int ms = frameTime(f);
    if (m_still && !m_withSentence) {
        ms = 0;
        for (const GestureFrame &each : m_gesture->frames)
            ms += frameTime(each);
    }
    if (m_still && m_withSentence)
        return; // held until the sentence ends
    m_timer.start(ms);
}

void GesturePlayer::next()
{
    if (!m_gesture)
        return;
    const GestureFrame *before = frame();
    qsizetype index = m_frame + 1;
    if (m_still || index >= m_gesture->frames.size()) {
        const bool again = m_withSentence || std::exchange(m_askedAgain, false);
        if (m_still || !again || m_gesture->repeatFrom < 0) {
            if (m_withSentence && !m_still)
                return; // the last frame stays until the sentence ends
            end();
            return;
        }
        index = m_gesture->repeatFrom;
    }
    show(index);
    if (&m_gesture->frames[index] != before)
        m_changed(before);
}

} // namespace speech
