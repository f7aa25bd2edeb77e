// SPDX-License-Identifier: GPL-3.0-or-later
// While the sound server takes streams and never starts them (no session manager): the output's
// NotStarting state, and the test streams tried in the background, as ServerBackoff says, until
// one starts. Runs with the libpulse lock held. Internal to the voice.
#pragma once

#include "voice/soundlibraries.h"

namespace speech {

class ServerConnection;

class StreamProbe
{
public:
    // Called with the lock held when a test stream started: the server plays again.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        // `probe` may keep the started stream with release(); what it leaves is let go.
        virtual void streamsStarted(StreamProbe &probe) = 0;
    };

    StreamProbe(ServerConnection &server, Owner &owner) : m_server(server), m_owner(owner) { }
    StreamProbe(const StreamProbe &) = delete;
    StreamProbe &operator=(const StreamProbe &) = delete;

    // A stream at `rate` did not start: utterances are silent at once from now on, and streams
    // at that rate are tried in the background.
    void notStarting(int rate);
    // A background attempt: a new stream, given until the next attempt to start.
    void tryNow();
    void drop();
    // The test stream that started, and its rate: it is the caller's now.
    pa_stream *release();
    int rate() const { return m_rate; }

private:
    void started();
    void refused(const QString &reason);

    static void onState(pa_stream *s, void *userdata);

    ServerConnection &m_server;
    Owner &m_owner;
    // A stream connected corked at the rate of the utterance that found the streams not starting.
    pa_stream *m_stream = nullptr;
    int m_rate = 0;
};

} // namespace speech
