// SPDX-License-Identifier: GPL-3.0-or-later
// The test streams tried while the sound server never starts one.
#include "voice/streamprobe.h"

#include "voice/pulsestreams.h"
#include "voice/serverconnection.h"

#include <utility>

namespace speech {

void StreamProbe::notStarting(int rate)
{
    m_rate = rate;
    m_server.holdOff();
    m_server.setState(AudioOutput::State::NotStarting,
                      QStringLiteral("the sound server takes streams but never starts them: no "
                                     "session manager? Tried again in the background"));
}

void StreamProbe::tryNow()
{
    drop();
    m_stream = newPlaybackStream(m_server.context(), m_rate, true, &StreamProbe::onState, nullptr, this);
    if (!m_stream) {
        refused(m_server.lastError());
        return;
    }
    m_server.holdOff();
}

void StreamProbe::drop()
{
    if (m_stream) {
        forgetStream(m_stream);
        m_stream = nullptr;
    }
}

pa_stream *StreamProbe::release()
{
    return std::exchange(m_stream, nullptr);
}

// The attempt started: the server plays again, from the next utterance on.
void StreamProbe::started()
{
    m_server.endHold();
    m_server.setConnected();
    m_owner.streamsStarted(*this);
    drop();
}

// The attempt was refused: the server has no device now, which the next utterance finds out at
// once, as usual.
void StreamProbe::refused(const QString &reason)
{
    drop();
    m_server.endHold();
    m_server.setState(AudioOutput::State::NoDevice, reason);
}

void StreamProbe::onState(pa_stream *s, void *userdata)
{
    auto *d = static_cast<StreamProbe *>(userdata);
    if (s != d->m_stream)
        return;
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_READY)
        d->started();
    else if (!PA_STREAM_IS_GOOD(state) && d->m_server.ready())
        d->refused(d->m_server.lastError());
}

} // namespace speech
