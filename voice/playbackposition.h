// SPDX-License-Identifier: GPL-3.0-or-later
// How much of an utterance has been played: the last reading of the server's playback clock, run
// on by the steady clock until the next one, for AudioOutput::playedUs() on any thread. Internal
// to the voice.
#pragma once

#include "core/clock.h"

#include <QtGlobal>

#include <mutex>

namespace speech {

class PlaybackPosition
{
public:
    // A new utterance: nothing of `seq` played yet.
    void restart(quint64 seq)
    {
        std::lock_guard lock(m_lock);
        m_reading = Reading{ seq };
    }
    // A reading: `us` of the utterance played now, `handedUs` of it handed to the server so far
    // (the clock stops there). `running`: the clock moves.
    void read(qint64 us, bool running, qint64 handedUs)
    {
        std::lock_guard lock(m_lock);
        m_reading.running = running && us > m_reading.us;
        m_reading.us = us;
        m_reading.atNs = steadyNs();
        m_reading.endUs = handedUs;
    }
    // Microseconds of `seq` played by now; 0 for another utterance.
    qint64 playedUs(quint64 seq) const
    {
        std::lock_guard lock(m_lock);
        if (m_reading.seq != seq)
            return 0;
        qint64 us = m_reading.us;
        if (m_reading.running)
            us += (steadyNs() - m_reading.atNs) / 1000;
        return qMin(us, qMax(m_reading.us, m_reading.endUs));
    }

private:
    struct Reading
    {
        quint64 seq = 0;
        qint64 us = 0; // played at atNs
        qint64 atNs = 0;
        bool running = false; // the clock moved between the last two readings
        qint64 endUs = 0; // all that has been handed over
    };
    mutable std::mutex m_lock;
    Reading m_reading;
};

} // namespace speech
