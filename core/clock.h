// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program reads the time: a steady clock and the time of day. The clock is replaceable,
// so that tests move time by hand instead of waiting (ManualClock); the pause and the utterances
// of the speaking character measure on currentClock().
#pragma once

#include <QObject>
#include <QtGlobal>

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

// The clock in use. Until setCurrentClock() is called it is a SystemClock. setCurrentClock(nullptr)
// goes back to the system clock; the caller keeps ownership of what it installs, and keeps it alive
// until every pause that started on it has returned.
Clock &currentClock();
void setCurrentClock(Clock *clock);
