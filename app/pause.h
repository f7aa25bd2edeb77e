// SPDX-License-Identifier: GPL-3.0-or-later
// The timed pause, the clock it measures with, and the program's "ending" state.
//
// Pause() waits on a nested event loop: window events keep being handled while it waits, and the
// processor sleeps in between (one timer, no polling). It measures on the clock's steady time, so
// setting the computer's clock or midnight passing neither shortens nor stretches a pause; the
// wall clock plays no part. The clock is replaceable, so tests move time by hand instead of
// waiting. Pause never decides anything about screens: a handler that waited checks for itself
// whether its window is still there (and whether ProgramEnding()).
//
// Qt's rule for deferred deletes holds inside a pause: what is deleted later by a handler that
// runs during the wait goes during the wait; what the waiting handler itself (or its callers)
// asked to delete before pausing goes only once it has returned to the event loop.
#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>

// Where the program reads the time.
class Clock : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Clock() override;

    // Milliseconds on a steady clock that never goes back and is not moved by setting the time.
    virtual qint64 steadyMs() const = 0;
    // Seconds since local midnight, with fractions; restarts at 0 at midnight.
    virtual double secondsSinceMidnight() const = 0;
    // True when the steady time advances by itself, so a pause may arm a real timer.
    virtual bool runsByItself() const = 0;

Q_SIGNALS:
    // The time was moved by hand (tests): waiting pauses look at the clock again.
    void moved();
    // A pause of `seconds` begins to wait on this clock. Tests end it from here by moving their
    // ManualClock on, instead of guessing from what the program does which wait has begun.
    void pauseStarted(double seconds);
};

// The computer's clocks.
class SystemClock final : public Clock
{
    Q_OBJECT
public:
    using Clock::Clock;
    qint64 steadyMs() const override;
    double secondsSinceMidnight() const override;
    bool runsByItself() const override { return true; }
};

// A clock that only moves when told to; for tests.
class ManualClock final : public Clock
{
    Q_OBJECT
public:
    explicit ManualClock(double secondsSinceMidnight = 12 * 3600, QObject *parent = nullptr);
    qint64 steadyMs() const override { return m_steadyMs; }
    double secondsSinceMidnight() const override { return m_wall; }
    bool runsByItself() const override { return false; }

    // Time passes: both the steady time and the wall clock move on (the wall clock wraps at
    // midnight).
    void advance(double seconds);
    // Someone sets the wall clock: only secondsSinceMidnight changes.
    void setWallClock(double secondsSinceMidnight);

private:
    qint64 m_steadyMs = 0;
    double m_wall;
};

// Nanoseconds on the computer's steady clock, whichever Clock is installed: the time base of the
// audio's playback reports, which threads compare with each other, and of the benchmarks.
qint64 steadyNs();

// The clock in use. Until setCurrentClock() is called it is a SystemClock. setCurrentClock(nullptr) goes back
// to the system clock; the caller keeps ownership of what it installs, and keeps it alive until
// every pause that started on it has returned.
Clock &currentClock();
void setCurrentClock(Clock *clock);

// Waits at least `seconds` while events keep being handled; see the header comment.
// Pauses nest: an inner pause started by a handler runs to its end before the outer one resumes.
// A pause of 0 or less (or NaN), or one asked for while the program is ending, returns at once
// without handling any event; an infinite one lasts until the program ends. A pause also returns
// when something stops every event loop (QCoreApplication::exit()).
void Pause(float seconds);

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
void PauseUntil(float atLeast, float atMost, const Sender *sender, Signal signal, const std::function<bool()> &done)
{
    pause_detail::Waker waker;
    QObject::connect(sender, signal, &waker, &pause_detail::Waker::wake);
    pause_detail::pauseUntil(atLeast, atMost, done, waker);
}

// Once the program has been told to end, every pause returns and handlers start no new work.
bool ProgramEnding();
// Marks the program as ending: waiting pauses return at once, later ones do not wait, and the
// program's event loop (QCoreApplication::exec(), and a modal dialog's) stops with `exitCode`
// as soon as control is back in it. Only the first call counts.
void EndProgram(int exitCode = 0);
// For tests that run several programs' worth of screens in one process: the program is no longer
// ending, and an event loop stop that EndProgram() asked for and that has not happened yet is
// dropped.
void ResetProgramEnding();
