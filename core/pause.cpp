// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/pause.h"

#include "core/clock.h"
#include "core/lifecycle.h"
#include "core/logging.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// The event loops of the pauses waiting now, innermost last.
QList<QEventLoop *> waitingLoops;

// Longer than any run of the program: such a pause lasts until the program ends.
constexpr qint64 foreverMs = std::numeric_limits<qint64>::max() / 4;
// QTimer counts in int milliseconds; a longer wait re-arms it.
constexpr qint64 longestTimerMs = 3'600'000;

} // namespace

// The wait is measured on the steady clock: setting the computer's clock, or midnight passing,
// can neither cut short nor stretch the time a child gets to hear the character.
void Pause(float seconds)
{
    pause_detail::Waker none;
    pause_detail::pauseUntil(seconds, seconds, {}, none);
}

namespace {

// The steady time `seconds` from `now`.
qint64 deadlineAfter(const Clock &c, qint64 now, float seconds)
{
    // A clock that runs by itself is read in whole milliseconds, so its first reading can be up
    // to one behind the true start: one more keeps the wait at least `seconds` long.
    const double ms = std::ceil(double(seconds) * 1000.0) + (c.runsByItself() ? 1.0 : 0.0);
    return now + (ms < double(foreverMs) ? qint64(ms) : foreverMs);
}

} // namespace

void pause_detail::pauseUntil(float atLeast, float atMost, const std::function<bool()> &done, Waker &waker)
{
    if (!(atMost > 0) || programEnding())
        return;

    Clock &c = currentClock();
    const qint64 now = c.steadyMs();
    const qint64 earliest = deadlineAfter(c, now, qMax(0.0f, std::min(atLeast, atMost)));
    const qint64 latest = deadlineAfter(c, now, atMost);
    if (done)
        qCDebug(lcPause) << "pause" << atLeast << "s, up to" << atMost << "s";
    else
        qCDebug(lcPause) << "pause" << atMost << "s";

    QEventLoop loop;
    bool woken =
            false; // by our timer, the clock or the waker, rather than by someone stopping every loop
    auto wake = [&loop, &woken] {
        woken = true;
        loop.quit();
    };
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, wake);
    QObject::connect(&c, &Clock::moved, &loop, wake);
    QObject::connect(&waker, &Waker::wake, &loop, wake);
    waitingLoops.append(&loop);
    const auto unregister = qScopeGuard([&loop] { waitingLoops.removeOne(&loop); });
    Q_EMIT c.pauseStarted(atMost);

    while (!programEnding()) {
        const qint64 at = c.steadyMs();
        if (at >= latest || (at >= earliest && (!done || done())))
            break;
        // Before the earliest end the condition does not count; after it, only the condition or
        // the latest end can end the wait.
        const qint64 left = (at < earliest ? earliest : latest) - at;
        if (c.runsByItself())
            timer.start(std::chrono::milliseconds(std::min(left, longestTimerMs)));
        woken = false;
        // With the GLib event dispatcher (Qt's default on Linux), a loop nested inside the handler
        // of a posted event does not see the events that were already posted before that handler
        // began (a queued Enter behind the one being handled): they would wait for some
        // unrelated wake-up. Waking the dispatcher makes the loop deliver them at once.
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->wakeUp();
        loop.exec();
        if (!woken && !programEnding()) {
            // QCoreApplication::exit() or quit() from elsewhere: the application is closing
            // and no event loop will run any more, so there is nothing left to wait for.
            qCDebug(lcPause) << "pause cut short: the application is quitting";
            break;
        }
    }
    qCDebug(lcPause) << "pause over" << (programEnding() ? "(ending)" : "");
}

void endWaitingPauses()
{
    for (QEventLoop *loop : std::as_const(waitingLoops))
        loop->quit();
}
