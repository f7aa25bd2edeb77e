// SPDX-License-Identifier: GPL-3.0-or-later
#include "pause.h"

#include "logging.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

Clock::~Clock() = default;

qint64 SystemClock::steadyMs() const
{
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double SystemClock::secondsSinceMidnight() const
{
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

ManualClock::ManualClock(double secondsSinceMidnight, QObject *parent)
    : Clock(parent)
    , m_wall(secondsSinceMidnight)
{
}

void ManualClock::advance(double seconds)
{
    m_steadyMs += std::llround(seconds * 1000.0);
    m_wall = std::fmod(m_wall + seconds, 86400.0);
    if (m_wall < 0)
        m_wall += 86400.0;
    Q_EMIT moved();
}

void ManualClock::setWallClock(double secondsSinceMidnight)
{
    m_wall = secondsSinceMidnight;
    Q_EMIT moved();
}

namespace {

Clock *installedClock = nullptr;
bool ending = false;
// The event loops of the pauses waiting now, innermost last.
QList<QEventLoop *> waitingLoops;
// Receives the request that stops the program's own event loop (EndProgram).
QPointer<QObject> stopRequests;

// Longer than any run of the program: such a pause lasts until the program ends.
constexpr qint64 foreverMs = std::numeric_limits<qint64>::max() / 4;
// QTimer counts in int milliseconds; a longer wait re-arms it.
constexpr qint64 longestTimerMs = 3'600'000;

} // namespace

Clock &currentClock()
{
    static SystemClock systemClock;
    return installedClock ? *installedClock : systemClock;
}

void setCurrentClock(Clock *c)
{
    installedClock = c;
}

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
    if (!(atMost > 0) || ending)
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
    bool woken = false; // by our timer, the clock or the waker, rather than by someone stopping every loop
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

    while (!ending) {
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
        if (!woken && !ending) {
            // QCoreApplication::exit() or quit() from elsewhere: the application is closing
            // and no event loop will run any more, so there is nothing left to wait for.
            qCDebug(lcPause) << "pause cut short: the application is quitting";
            break;
        }
    }
    qCDebug(lcPause) << "pause over" << (ending ? "(ending)" : "");
}

bool ProgramEnding()
{
    return ending;
}

void EndProgram(int exitCode)
{
    if (ending)
        return;
    qCDebug(lcScreens) << "end" << exitCode;
    ending = true;
    for (QEventLoop *loop : std::as_const(waitingLoops))
        loop->quit();

    // The program's own event loop (and a modal dialog's) stops as soon as control is back in
    // it. QCoreApplication::exit() is posted rather than called here because it also marks the
    // thread so that no event loop can run any more, for good, which would leave nothing for
    // ResetProgramEnding() to undo.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (!stopRequests)
        stopRequests = new QObject(app);
    QMetaObject::invokeMethod(
        stopRequests, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

void ResetProgramEnding()
{
    ending = false;
    if (stopRequests)
        QCoreApplication::removePostedEvents(stopRequests);
}
