// SPDX-License-Identifier: GPL-3.0-or-later
// What every part of the audio output shares on libpulse: the lock of its thread, its timers, and
// a playback stream as the voice makes it (its buffer and the latency it asks of the server).
// Internal to the voice.
#pragma once

#include "voice/soundlibraries.h"

namespace speech {

// Holds the lock of libpulse's thread for a scope: the audio output's methods run under it.
class Locked
{
public:
    explicit Locked(pa_threaded_mainloop *loop) : m_loop(loop)
    {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~Locked() { pa_threaded_mainloop_unlock(m_loop); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

// Frees a timer of the main loop, if there is one, and forgets it.
inline void freeTimer(pa_mainloop_api *api, pa_time_event *&timer)
{
    if (timer) {
        api->time_free(timer);
        timer = nullptr;
    }
}

// A 16-bit mono playback stream at `rate`, connecting (corked if asked), its state and write
// callbacks set to `onState` and `onWrite` with `userdata`; null (and the context's error set)
// when the server refused it.
pa_stream *newPlaybackStream(pa_context *context, int rate, bool corked, pa_stream_notify_cb_t onState,
                             pa_stream_request_cb_t onWrite, void *userdata);
// Hands a stream to another part: its callbacks now go there.
void moveStream(pa_stream *s, pa_stream_notify_cb_t onState, pa_stream_request_cb_t onWrite,
                void *userdata);
// Disconnects a stream and lets it go, with no more callbacks.
void forgetStream(pa_stream *s);

} // namespace speech
