// SPDX-License-Identifier: GPL-3.0-or-later
// The spare stream kept ready on PipeWire.
#include "voice/sparestream.h"

#include "voice/pulsestreams.h"
#include "voice/serverconnection.h"

namespace speech {

namespace {

// On PipeWire a stream is kept ready between utterances, corked, for the next one to play at once:
// there a new stream takes 7-17 ms before it can play. A corked stream costs no wake-ups and does
// not keep the device running; it is let go after this long without speech, so at rest the program
// holds nothing on the server. PulseAudio makes a stream in under a millisecond and starts a new
// one at once, but an uncorked one only with the sink's next block (10 ms later): there each
// utterance has a new stream.
constexpr pa_usec_t spareKeptUs = 20'000'000;

} // namespace

void SpareStream::make(int rate)
{
    m_stream = newPlaybackStream(m_server.context(), rate, true, &SpareStream::onState, nullptr, this);
    m_rate = rate;
}

void SpareStream::adopt(pa_stream *stream, int rate)
{
    m_stream = stream;
    m_rate = rate;
    moveStream(stream, &SpareStream::onState, nullptr, this);
}

pa_stream *SpareStream::take(int rate)
{
    if (!m_stream || m_rate != rate)
        return nullptr;
    return std::exchange(m_stream, nullptr);
}

// The spare is let go spareKeptUs after the last utterance began.
void SpareStream::keep()
{
    if (!m_stream)
        return;
    const pa_usec_t at = pa_rtclock_now() + spareKeptUs;
    if (m_timer)
        pa_context_rttime_restart(m_server.context(), m_timer, at);
    else
        m_timer = pa_context_rttime_new(m_server.context(), at, &SpareStream::onTimer, this);
}

void SpareStream::drop()
{
    freeTimer(m_server.api(), m_timer);
    if (m_stream) {
        forgetStream(m_stream);
        m_stream = nullptr;
    }
}

void SpareStream::onState(pa_stream *s, void *userdata)
{
    auto *d = static_cast<SpareStream *>(userdata);
    // The next utterance makes its own.
    if (s == d->m_stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
        d->drop();
}

void SpareStream::onTimer(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    auto *d = static_cast<SpareStream *>(userdata);
    freeTimer(d->m_server.api(), d->m_timer);
    if (d->m_speaking())
        d->keep(); // still speaking: the spare is let go after the last utterance
    else
        d->drop();
}

} // namespace speech
