// SPDX-License-Identifier: GPL-3.0-or-later
// The stream kept ready for the next utterance on PipeWire, connected corked, and when it is let
// go. Runs with the libpulse lock held. Internal to the voice.
#pragma once

#include "voice/soundlibraries.h"

#include <functional>
#include <utility>

namespace speech {

class ServerConnection;

class SpareStream
{
public:
    // `speaking` tells whether an utterance is playing: the spare is kept while one is.
    SpareStream(ServerConnection &server, std::function<bool()> speaking)
        : m_server(server), m_speaking(std::move(speaking))
    {
    }
    SpareStream(const SpareStream &) = delete;
    SpareStream &operator=(const SpareStream &) = delete;

    bool has() const { return m_stream != nullptr; }
    // Makes a spare at `rate`, while one plays.
    void make(int rate);
    // Keeps `stream`, made at `rate` for another purpose, as the spare.
    void adopt(pa_stream *stream, int rate);
    // The spare, if it is at `rate`, handed over with its callbacks still set here; else null.
    pa_stream *take(int rate);
    // Keeps the spare spareKeptUs from now on.
    void keep();
    void drop();

private:
    static void onState(pa_stream *s, void *userdata);
    static void onTimer(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata);

    ServerConnection &m_server;
    std::function<bool()> m_speaking;
    pa_stream *m_stream = nullptr;
    int m_rate = 0;
    pa_time_event *m_timer = nullptr;
};

} // namespace speech
