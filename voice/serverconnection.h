// SPDX-License-Identifier: GPL-3.0-or-later
// The audio output's connection to the sound server, and its back-off: what happens when the
// server is not there, goes away, or takes the connection and does not answer. It also holds the
// output's state (connected, no server, no device, lost, streams not starting) and reports each
// change. Runs with the libpulse lock held. Internal to the voice.
#pragma once

#include "voice/audiooutput.h"
#include "voice/soundlibraries.h"

namespace speech {

// A server that has not answered by then is treated as absent for this utterance, and is tried
// again in the background as ServerBackoff says, with no utterance waiting for it. A stream the
// server has not made ready is given as long (UtteranceStream).
constexpr pa_usec_t connectTimeoutUs = 1'500'000;

class ServerConnection
{
public:
    using State = AudioOutput::State;

    // What the rest of the output does when the connection changes. Called with the lock held.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        // The server answered: an utterance waiting for it may make its stream.
        virtual void connectionReady() = 0;
        // The connection failed, ended or never answered: the utterance playing cannot go on.
        virtual void connectionGone() = 0;
        // The connection is let go: so are the streams kept on it.
        virtual void dropStreams() = 0;
        // A background attempt is due while the server's streams never start.
        virtual void retryStreams() = 0;
    };

    ServerConnection(AudioOutput::Listener &listener, Owner &owner)
        : m_listener(listener), m_owner(owner)
    {
    }
    ServerConnection(const ServerConnection &) = delete;
    ServerConnection &operator=(const ServerConnection &) = delete;

    // The main loop's API, once libpulse's thread runs.
    void setApi(pa_mainloop_api *api) { m_api = api; }
    pa_mainloop_api *api() const { return m_api; }
    pa_context *context() const { return m_context; }
    // The connection is made and answered.
    bool ready() const;
    // The server is PipeWire: a spare stream is kept, its clock is read apart.
    bool pipeWire() const { return m_pipeWire; }
    // The server is known to hang: nothing waits for it until it answers.
    bool holding() const { return m_backoff.holding(); }
    State state() const { return m_state; }
    void setState(State s, const QString &detail);
    // setState(Connected) with the server's name.
    void setConnected();
    // Why the server refused what it was last asked.
    QString lastError() const;

    // Connects unless connected or connecting.
    void ensure();
    void drop();
    // At the end: the connection and any attempt to come.
    void close();
    // The server did not answer something in time: the next attempt waits, ever longer.
    void holdOff();
    // The server answered: attempts are no longer held off.
    void endHold();

private:
    void gone(const QString &reason, bool unanswered = false);
    void onReady();

    static void onContextState(pa_context *c, void *userdata);
    static void onServerInfo(pa_context *c, const pa_server_info *info, void *userdata);
    static void onConnectTimeout(pa_mainloop_api *, pa_time_event *, const struct timeval *,
                                 void *userdata);
    static void onRetry(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata);
    static void onDropDeadContext(pa_mainloop_api *, void *userdata);

    AudioOutput::Listener &m_listener;
    Owner &m_owner;
    pa_mainloop_api *m_api = nullptr; // null when libpulse could not be loaded
    pa_context *m_context = nullptr;
    pa_time_event *m_connectTimer = nullptr;
    bool m_dead = false; // failed, ended or never answered; dropped soon
    ServerBackoff m_backoff;
    pa_time_event *m_retryTimer = nullptr; // the next attempt, while the server is held off
    State m_state = State::Unknown;
    bool m_pipeWire = false;
};

} // namespace speech
