// SPDX-License-Identifier: GPL-3.0-or-later
// A playback stream as the voice makes it: the server's buffer and latency.
#include "voice/pulsestreams.h"

namespace speech {

namespace {

// The server's buffer: the voice is made far faster than it is played, so the server is handed
// a second at a time and asks for more half a second at a time (two wake-ups a second while
// speaking, not fifty). Playback starts as soon as the first 20 ms are there. The position we
// report is the server's own playback clock, latency included, so a larger buffer does not move the
// mouth away from the sound.
constexpr pa_usec_t bufferUs = 1'000'000;
constexpr pa_usec_t requestUs = 500'000;
constexpr pa_usec_t startUs = 20'000;
// The latency the voice asks of the server itself, beyond that buffer, for a key's word to be heard
// at once. PulseAudio and PipeWire (pipewire-pulse) both take half of what the buffer holds beyond
// two requests as the stream's own latency (PA_STREAM_ADJUST_LATENCY); with a buffer of just two
// requests they take a whole request, 500 ms, and PipeWire, which runs its whole graph at the
// period its streams ask for, ran at its longest (43 ms) whenever the program played alone.
constexpr pa_usec_t serverLatencyUs = 10'000;

} // namespace

pa_stream *newPlaybackStream(pa_context *context, int rate, bool corked, pa_stream_notify_cb_t onState,
                             pa_stream_request_cb_t onWrite, void *userdata)
{
    const pa_sample_spec format{ PA_SAMPLE_S16LE, uint32_t(rate), 1 };
    pa_stream *s = pa_stream_new(context, "Snapper", &format, nullptr);
    if (!s)
        return nullptr;
    moveStream(s, onState, onWrite, userdata);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    static_assert(bufferUs == 2 * requestUs);
    attr.tlength = uint32_t(pa_usec_to_bytes(bufferUs + 2 * serverLatencyUs, &format));
    attr.prebuf = uint32_t(pa_usec_to_bytes(startUs, &format));
    attr.minreq = uint32_t(pa_usec_to_bytes(requestUs, &format));
    attr.fragsize = uint32_t(-1);
    // Timing updates are asked for by the position timer alone: libpulse's own ones would add a
    // round trip to every write. The clock is the server's last reading, run on by the steady
    // clock in between (PlaybackPosition), not libpulse's interpolation: for a stream connected
    // corked ahead of time that one counts from the connection on PipeWire, so a word's clock would
    // start seconds in, and never run back.
    const auto flags =
            pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | (corked ? PA_STREAM_START_CORKED : 0));
    if (pa_stream_connect_playback(s, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        forgetStream(s);
        return nullptr;
    }
    return s;
}

void moveStream(pa_stream *s, pa_stream_notify_cb_t onState, pa_stream_request_cb_t onWrite,
                void *userdata)
{
    pa_stream_set_state_callback(s, onState, userdata);
    pa_stream_set_write_callback(s, onWrite, userdata);
}

void forgetStream(pa_stream *s)
{
    moveStream(s, nullptr, nullptr, nullptr);
    pa_stream_disconnect(s);
    pa_stream_unref(s);
}

} // namespace speech
