// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/clock.h"

#include <QElapsedTimer>
#include <QTime>

#include <chrono>
#include <cmath>

// Implements the real clock and the hand-moved one, and holds the pointer that chooses between
// them: currentClock() falls back to the system clock while nothing is installed.
Clock::~Clock() = default;

qint64 SystemClock::steadyMs() const
{
    // Starts at the first call, so readings count from then and only the difference between two
    // means anything.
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
    : Clock(parent), m_wall(secondsSinceMidnight)
{
}

void ManualClock::advance(double seconds)
{
    m_steadyMs += std::llround(seconds * 1000.0);
    m_wall = std::fmod(m_wall + seconds, 86400.0);
    // fmod keeps the sign of its first operand: moving 20 s back from 10 gives -10, which becomes
    // 86390.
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
