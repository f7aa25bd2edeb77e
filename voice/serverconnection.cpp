// SPDX-License-Identifier: GPL-3.0-or-later
// The connection to the sound server and its back-off.
#include "voice/serverconnection.h"

#include "voice/pulsestreams.h"

#include <QByteArrayView>

#include <sys/time.h>

namespace speech {

// Keeps one libpulse context alive on demand and turns its fate into states for the listener and
// calls to the owner. ensure() starts an attempt, which ends in onReady() or in gone(), reached
// from a state change, a connect that fails at once or the timeout. gone() only marks the context
// dead and queues its release; drop() does the releasing. m_dead links the two, so a dead context
// is neither reused nor reported again.
void ServerConnection::close()
{
    drop();
    freeTimer(m_api, m_retryTimer);
}

bool ServerConnection::ready() const
{
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

void ServerConnection::setState(State s, const QString &detail)
{
    // Only a change of state is reported: the same state with a new detail does not reach the
    // listener.
    if (s == m_state)
        return;
    m_state = s;
    m_listener.outputChanged(s, detail);
}

void ServerConnection::setConnected()
{
    setState(State::Connected, QString::fromUtf8(pa_context_get_server(m_context)));
}

QString ServerConnection::lastError() const
{
    return QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
}

void ServerConnection::ensure()
{
    if (m_context) {
        // m_dead is tested apart from the state because a context that timed out may still be
        // connecting, which PA_CONTEXT_IS_GOOD accepts.
        if (!m_dead && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
            return;
        drop();
    }
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Bolachim");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "bolachim");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "bolachim");
    m_context = pa_context_new_with_proplist(m_api, "Bolachim", props);
    pa_proplist_free(props);
    if (!m_context) {
        gone(QStringLiteral("libpulse could not make a context"));
        return;
    }
    pa_context_set_state_callback(m_context, &ServerConnection::onContextState, this);
    // Never start a sound server ourselves: the desktop has one, or the child hears nothing.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        // This runs before ensure() returns, so the owner can get connectionGone() from inside its
        // own call.
        gone(lastError());
        return;
    }
    m_connectTimer = pa_context_rttime_new(m_context, pa_rtclock_now() + connectTimeoutUs,
                                           &ServerConnection::onConnectTimeout, this);
}

void ServerConnection::drop()
{
    if (m_api)
        freeTimer(m_api, m_connectTimer);
    m_owner.dropStreams();
    if (m_context) {
        // Cleared before disconnecting, since the disconnect itself changes the state and would
        // otherwise come back through onContextState() as a lost connection.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    m_dead = false;
}

// The connection failed, ended or never answered. A server that refuses at once, or goes away,
// is tried again at the next utterance; one that never answered only in the background.
void ServerConnection::gone(const QString &reason, bool unanswered)
{
    // Read before setState() below overwrites it: it decides between Lost, for a connection that
    // had been made, and NoServer.
    const bool wasConnected = m_state == State::Connected || m_state == State::NoDevice
            || m_state == State::NotStarting;
    m_dead = true;
    if (unanswered)
        holdOff();
    else
        m_backoff.answered();
    m_owner.connectionGone();
    setState(wasConnected ? State::Lost : State::NoServer, reason);
    // Not from inside the context's own callback: after it has returned.
    pa_mainloop_api_once(m_api, &ServerConnection::onDropDeadContext, this);
}

void ServerConnection::holdOff()
{
    const qint64 nowMs = qint64(pa_rtclock_now() / 1000);
    m_backoff.unanswered(nowMs);
    if (m_retryTimer)
        m_api->time_free(m_retryTimer);
    // The main loop's timers are on the time of day.
    timeval at{};
    gettimeofday(&at, nullptr);
    // The back-off counts on the monotonic clock, so only the remaining delay is carried over to
    // the time of day. With tv_usec at 700,000 and 2,500 ms to wait, us is 3,200,000: three
    // seconds are added and tv_usec becomes 200,000.
    const qint64 us = qint64(at.tv_usec) + (m_backoff.retryAtMs() - nowMs) * 1000;
    at.tv_sec += time_t(us / 1'000'000);
    at.tv_usec = suseconds_t(us % 1'000'000);
    m_retryTimer = m_api->time_new(m_api, &at, &ServerConnection::onRetry, this);
}

void ServerConnection::endHold()
{
    m_backoff.answered();
    freeTimer(m_api, m_retryTimer);
}

void ServerConnection::onReady()
{
    freeTimer(m_api, m_connectTimer);
    m_backoff.answered();
    // Stays false until the server's reply reaches onServerInfo(), so connectionReady() below
    // still sees false, even on PipeWire.
    m_pipeWire = false;
    if (pa_operation *o = pa_context_get_server_info(m_context, &ServerConnection::onServerInfo, this))
        pa_operation_unref(o);
    setConnected();
    m_owner.connectionReady();
}

void ServerConnection::onContextState(pa_context *c, void *userdata)
{
    auto *d = static_cast<ServerConnection *>(userdata);
    // A late READY from a context already given up is ignored here.
    if (c != d->m_context || d->m_dead)
        return;
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY: d->onReady(); break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: d->gone(d->lastError()); break;
    default: break;
    }
}

void ServerConnection::onServerInfo(pa_context *c, const pa_server_info *info, void *userdata)
{
    auto *d = static_cast<ServerConnection *>(userdata);
    // info is null when the query fails, which leaves m_pipeWire false.
    if (c == d->m_context && info && info->server_name)
        d->m_pipeWire = QByteArrayView(info->server_name).contains("PipeWire");
}

void ServerConnection::onConnectTimeout(pa_mainloop_api *, pa_time_event *, const struct timeval *,
                                        void *userdata)
{
    auto *d = static_cast<ServerConnection *>(userdata);
    freeTimer(d->m_api, d->m_connectTimer);
    if (d->m_context && pa_context_get_state(d->m_context) != PA_CONTEXT_READY)
        d->gone(QStringLiteral("the sound server did not answer; tried again in the background"), true);
}

void ServerConnection::onRetry(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    auto *d = static_cast<ServerConnection *>(userdata);
    freeTimer(d->m_api, d->m_retryTimer);
    // An attempt under way or a working connection is left alone; only streams that never start
    // are tried again on it.
    if (!d->m_context || d->m_dead)
        d->ensure();
    else if (d->m_state == State::NotStarting && d->ready())
        d->m_owner.retryStreams();
}

void ServerConnection::onDropDeadContext(pa_mainloop_api *, void *userdata)
{
    auto *d = static_cast<ServerConnection *>(userdata);
    // If ensure() has already replaced the dead context, drop() has cleared m_dead and the new one
    // is kept.
    if (d->m_dead)
        d->drop();
}

} // namespace speech
