// SPDX-License-Identifier: GPL-3.0-or-later
// The timed pause.
//
// Pause() waits on a nested event loop: window events keep being handled while it waits, and the
// processor sleeps in between (one timer, no polling). It measures on the steady time of the
// clock in use (core/clock.h), so setting the computer's clock or midnight passing neither
// shortens nor stretches a pause; the wall clock plays no part. Pause never decides anything
// about screens: a handler that waited checks for itself whether its window is still there (and
// whether programEnding(), core/lifecycle.h).
//
// Qt's rule for deferred deletes holds inside a pause: what is deleted later by a handler that
// runs during the wait goes during the wait; what the waiting handler itself (or its callers)
// asked to delete before pausing goes only once it has returned to the event loop.
#pragma once

#include <QObject>

#include <functional>

// Waits at least `seconds` while events keep being handled; see the header comment.
// Pauses nest: an inner pause started by a handler runs to its end before the outer one resumes.
// A pause of 0 or less (or NaN), or one asked for while the program is ending, returns at once
// without handling any event; an infinite one lasts until the program ends. A pause also returns
// when something stops every event loop (QCoreApplication::exit()).
void Pause(float seconds);

// For endProgram(): every pause waiting now returns at once.
void endWaitingPauses();

namespace pause_detail {
// Wakes a waiting PauseUntil to look at its condition again.
class Waker final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void wake();
};
void pauseUntil(float atLeast, float atMost, const std::function<bool()> &done, Waker &waker);
} // namespace pause_detail

// Waits like Pause(): at least `atLeast` seconds, then until `done()` holds, and never more than
// `atMost` seconds in all. `done` is looked at once the least time is over and again each time
// `sender` emits `signal`, so a condition that becomes true must come with that signal.
template<typename Sender, typename Signal>
void PauseUntil(float atLeast, float atMost, const Sender *sender, Signal signal,
                const std::function<bool()> &done)
{
    pause_detail::Waker waker;
    QObject::connect(sender, signal, &waker, &pause_detail::Waker::wake);
    pause_detail::pauseUntil(atLeast, atMost, done, waker);
}
