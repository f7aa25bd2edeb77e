// SPDX-License-Identifier: GPL-3.0-or-later
// One utterance's stream and its clock: when its sound is heard, and how much has been played.
#include "voice/utterancestream.h"

#include "core/clock.h"
#include "voice/pulsestreams.h"
#include "voice/serverconnection.h"

namespace speech {

namespace {

// A stream the server has not made ready by then is not waited for: a server with no session
// manager (PipeWire and pipewire-pulse without wireplumber, as a crashed one leaves them) takes the
// connection and every stream, and never links one to a device. Its streams are then tried again in
// the background (StreamProbe), and the first one that starts brings the sound back.
constexpr pa_usec_t streamTimeoutUs = connectTimeoutUs;
// A stream made before the session manager went (PipeWire's spare), or playing when it went, stays
// ready but is linked to nothing: it takes no more PCM, and tells nothing. PipeWire takes from a
// linked stream every cycle (43 ms at its longest), and a device that wakes says it sleeps
// meanwhile; one that has taken nothing of the PCM it holds for as long as a stream is waited for,
// awake, is a stream that does not start.
constexpr pa_usec_t unreadStreamUs = streamTimeoutUs;
// How often the playback clock is asked for (a round trip to the server): every few milliseconds
// until it shows the sound begun, often while it starts, then seldom; in between playedUs() runs on
// from the last reading by the steady clock.
constexpr pa_usec_t beginningIntervalUs = 4'000;
// The longest a server's sound is waited for once it has the PCM (Bluetooth headphones take about
// 200 ms): PulseAudio's null sink, with no other stream, may take nothing for two seconds.
constexpr pa_usec_t longestLatencyUs = 300'000;
constexpr pa_usec_t firstPositionIntervalUs = 10'000;
constexpr pa_usec_t positionIntervalUs = 500'000;
constexpr int firstPositionReadings = 6;

} // namespace

void UtteranceStream::begin(quint64 seq, int rate)
{
    drop();
    m_cur.seq = seq;
    m_cur.rate = rate;
    m_position.restart(seq);
}

void UtteranceStream::open()
{
    m_cur.stream = newPlaybackStream(m_server.context(), m_cur.rate, false,
                                     &UtteranceStream::onState, &UtteranceStream::onWrite, this);
    if (!m_cur.stream) {
        m_owner.streamRefused(m_server.lastError());
        return;
    }
    waitReady();
}

void UtteranceStream::adopt(pa_stream *spare)
{
    m_cur.stream = spare;
    m_cur.corked = true;
    moveStream(spare, &UtteranceStream::onState, &UtteranceStream::onWrite, this);
    if (pa_stream_get_state(spare) == PA_STREAM_READY)
        ready();
    else
        waitReady();
}

void UtteranceStream::waitReady()
{
    m_cur.readyTimer = pa_context_rttime_new(m_server.context(), pa_rtclock_now() + streamTimeoutUs,
                                             &UtteranceStream::onReadyTimeout, this);
}

void UtteranceStream::write(const qint16 *samples, int count)
{
    m_cur.pcm.append(reinterpret_cast<const char *>(samples),
                     qsizetype(count) * qsizetype(sizeof(qint16)));
    pump();
}

void UtteranceStream::end()
{
    m_cur.ended = true;
    pump();
}

void UtteranceStream::drop()
{
    pa_mainloop_api *api = m_server.api();
    if (m_cur.positionTimer)
        api->time_free(m_cur.positionTimer);
    if (m_cur.readyTimer)
        api->time_free(m_cur.readyTimer);
    if (m_cur.drain) {
        pa_operation_cancel(m_cur.drain);
        pa_operation_unref(m_cur.drain);
    }
    if (m_cur.stream)
        forgetStream(m_cur.stream);
    m_cur = Playing{};
}

void UtteranceStream::endWithoutOutput()
{
    if (!m_cur.seq)
        return;
    const quint64 seq = m_cur.seq;
    const bool heard = m_cur.heard;
    const qint64 at = m_position.playedUs(seq);
    drop();
    if (heard)
        m_listener.audioLost(seq, at);
    else
        m_listener.audioSilent(seq);
}

// The stream can play.
void UtteranceStream::ready()
{
    freeTimer(m_server.api(), m_cur.readyTimer);
    if (m_cur.corked) {
        m_cur.corked = false;
        if (pa_operation *o = pa_stream_cork(m_cur.stream, 0, nullptr, nullptr))
            pa_operation_unref(o);
    }
    m_owner.streamPlaying();
    m_cur.positionTimer =
            pa_context_rttime_new(m_server.context(), pa_rtclock_now() + beginningIntervalUs,
                                  &UtteranceStream::onPositionTimer, this);
    pump();
}

void UtteranceStream::pump()
{
    if (!m_cur.stream || pa_stream_get_state(m_cur.stream) != PA_STREAM_READY)
        return;
    handOver();
    if (m_cur.ended && m_cur.written == m_cur.pcm.size() && !m_cur.drain) {
        if (!m_cur.started) { // nothing to play at all
            finished();
            return;
        }
        m_cur.drain = pa_stream_drain(m_cur.stream, &UtteranceStream::onDrained, this);
    }
}

// Hands the server as much of the PCM as it takes now.
void UtteranceStream::handOver()
{
    const size_t writable = pa_stream_writable_size(m_cur.stream);
    if (writable == size_t(-1))
        return;
    size_t n = qMin(writable, size_t(m_cur.pcm.size() - m_cur.written));
    n &= ~size_t(1); // whole 16-bit samples
    if (n == 0)
        return;
    pa_stream_write(m_cur.stream, m_cur.pcm.constData() + m_cur.written, n, nullptr, 0,
                    PA_SEEK_RELATIVE);
    m_cur.written += qsizetype(n);
    m_cur.writtenBytes += qint64(n);
    if (!m_cur.started) {
        m_cur.started = true;
        m_cur.startedNs = steadyNs();
        m_cur.handedAtUs = pa_rtclock_now();
    }
    // Keep the buffer from growing with what has been handed over already.
    if (m_cur.written > 256 * 1024) {
        m_cur.pcm.remove(0, m_cur.written);
        m_cur.written = 0;
    }
}

void UtteranceStream::readPosition(bool running)
{
    pa_usec_t t = 0;
    if (!m_cur.stream || pa_stream_get_time(m_cur.stream, &t) < 0)
        return;
    if (m_server.pipeWire() && unread(pa_rtclock_now())) {
        m_owner.streamsNotStarting();
        return;
    }
    // The mouth and the balloon start with the sound, not with the PCM handed over, however
    // long the server takes to play it.
    if (!m_cur.heard) {
        // Each reading tells anew (a server's latency may change as the stream starts), but
        // PipeWire's once it has taken the second block (see whenHeard).
        if (!m_cur.heardAtUs || !m_server.pipeWire())
            m_cur.heardAtUs = whenHeard();
        pa_usec_t due = m_cur.heardAtUs;
        // A latency beyond any device's is not believed, but a device that sleeps is waited for
        // (the utterance queue goes on without it if it does not wake).
        if (m_cur.started && !pa_stream_is_suspended(m_cur.stream))
            due = qMin(due ? due : ~pa_usec_t(0), m_cur.handedAtUs + longestLatencyUs);
        const pa_usec_t now = pa_rtclock_now();
        if (!due || now < due) {
            if (m_cur.positionTimer)
                pa_context_rttime_restart(m_server.context(), m_cur.positionTimer,
                                          due ? qMin(due, now + beginningIntervalUs)
                                              : now + beginningIntervalUs);
            return;
        }
    }
    const qint64 handedUs = m_cur.rate > 0 ? m_cur.writtenBytes * 500'000 / m_cur.rate : 0;
    m_position.read(qMax<qint64>(0, qint64(t) - m_cur.aheadUs), running, handedUs);
    if (!m_cur.heard)
        heard();
}

// The stream has taken nothing of the PCM it holds for unreadStreamUs, awake.
bool UtteranceStream::unread(pa_usec_t now)
{
    const pa_timing_info *info = pa_stream_get_timing_info(m_cur.stream);
    if (!m_cur.started || !info)
        return false;
    if (info->read_index != m_cur.readIndex || info->read_index >= m_cur.writtenBytes
        || pa_stream_is_suspended(m_cur.stream)) {
        m_cur.readIndex = info->read_index;
        m_cur.readAtUs = now;
        return false;
    }
    return now >= qMax(m_cur.readAtUs, m_cur.handedAtUs) + unreadStreamUs;
}

// When the utterance's first sample will be heard (pa_rtclock time), by the last timing reading; 0
// while it cannot tell yet. The server has taken so much of it, and its device plays what it takes
// that much later. PipeWire (pipewire-pulse) counts what it takes in a cycle as played, but plays
// it only from its next cycle on (measured on its null sink: its clock then ran one to two cycles
// ahead of the sound, 5-11 ms at the voice's latency, 43-85 ms at PipeWire's longest period):
// there the sound begins when it takes its second block, and its clock runs ahead by the first
// block and half a cycle, the middle of where it can be.
pa_usec_t UtteranceStream::whenHeard()
{
    const pa_timing_info *info = pa_stream_get_timing_info(m_cur.stream);
    if (!info || info->read_index <= 0)
        return 0;
    const qint64 takenUs = info->read_index * 500'000 / m_cur.rate; // 16-bit mono
    qint64 playedUs = takenUs;
    if (m_server.pipeWire()) {
        if (!m_cur.firstTakeUs)
            m_cur.firstTakeUs = takenUs;
        if (takenUs == m_cur.firstTakeUs)
            return 0;
        m_cur.aheadUs = (m_cur.firstTakeUs + takenUs) / 2;
        playedUs = 0;
    }
    const qint64 toGoUs = qint64(info->sink_usec) - qint64(info->transport_usec) - playedUs;
    return pa_rtclock_now() + pa_usec_t(qMax<qint64>(0, toGoUs));
}

void UtteranceStream::heard()
{
    m_cur.heard = true;
    m_listener.audioPlaying(m_cur.seq, m_cur.startedNs);
}

void UtteranceStream::finished()
{
    const quint64 seq = m_cur.seq;
    drop();
    m_listener.audioFinished(seq);
}

void UtteranceStream::onState(pa_stream *s, void *userdata)
{
    auto *d = static_cast<UtteranceStream *>(userdata);
    if (s != d->m_cur.stream)
        return;
    switch (pa_stream_get_state(s)) {
    case PA_STREAM_READY: d->ready(); break;
    case PA_STREAM_FAILED:
        // With the connection still there, it is the device (or its loss) that failed.
        if (d->m_server.ready())
            d->m_owner.streamRefused(d->m_server.lastError());
        break;
    default: break;
    }
}

void UtteranceStream::onWrite(pa_stream *s, size_t, void *userdata)
{
    auto *d = static_cast<UtteranceStream *>(userdata);
    if (s == d->m_cur.stream)
        d->pump();
}

void UtteranceStream::onReadyTimeout(pa_mainloop_api *, pa_time_event *, const struct timeval *,
                                     void *userdata)
{
    auto *d = static_cast<UtteranceStream *>(userdata);
    freeTimer(d->m_server.api(), d->m_cur.readyTimer);
    if (d->m_cur.stream && pa_stream_get_state(d->m_cur.stream) != PA_STREAM_READY)
        d->m_owner.streamsNotStarting();
}

void UtteranceStream::onDrained(pa_stream *s, int success, void *userdata)
{
    auto *d = static_cast<UtteranceStream *>(userdata);
    if (s != d->m_cur.stream || !success)
        return;
    pa_operation_unref(d->m_cur.drain);
    d->m_cur.drain = nullptr;
    d->readPosition(false);
    if (!d->m_cur.heard) // played before the clock was read
        d->heard();
    d->finished();
}

void UtteranceStream::onTimingInfo(pa_stream *s, int success, void *userdata)
{
    auto *d = static_cast<UtteranceStream *>(userdata);
    if (s == d->m_cur.stream && success)
        d->readPosition(true);
}

void UtteranceStream::onPositionTimer(pa_mainloop_api *, pa_time_event *e, const struct timeval *,
                                      void *userdata)
{
    auto *d = static_cast<UtteranceStream *>(userdata);
    if (pa_operation *o =
                pa_stream_update_timing_info(d->m_cur.stream, &UtteranceStream::onTimingInfo, d))
        pa_operation_unref(o);
    pa_usec_t interval = beginningIntervalUs;
    if (d->m_cur.heard)
        interval = ++d->m_cur.positionReadings < firstPositionReadings ? firstPositionIntervalUs
                                                                       : positionIntervalUs;
    pa_context_rttime_restart(d->m_server.context(), e, pa_rtclock_now() + interval);
}

} // namespace speech
