#include "pause.h"

#include "logging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTime>
#include <QTimer>

#include <cmath>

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
    if (!(seconds > 0) || ending)
        return;

    Clock &c = currentClock();
    const qint64 deadline = c.steadyMs() + static_cast<qint64>(std::ceil(double(seconds) * 1000.0));
    qCDebug(lcPause) << "pause" << seconds << "s";

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&c, &Clock::moved, &loop, &QEventLoop::quit);

    while (!ending) {
        const qint64 left = deadline - c.steadyMs();
        if (left <= 0)
            break;
        if (c.runsByItself())
            timer.start(std::chrono::milliseconds(left));
        // A loop that refuses to run (the application has been told to quit) must not turn
        // this wait into a busy loop.
        if (loop.exec() != 0)
            break;
    }
    qCDebug(lcPause) << "pause over" << (ending ? "(ending)" : "");
}

bool ProgramEnding()
{
    return ending;
}

void EndProgram(int exitCode)
{
    qCDebug(lcScreens) << "end" << exitCode;
    ending = true;
    QCoreApplication::exit(exitCode);
}

void ResetProgramEnding()
{
    ending = false;
}
