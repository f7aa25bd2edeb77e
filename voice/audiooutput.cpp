// SPDX-License-Identifier: GPL-3.0-or-later
// The audio output on libpulse: the connection to the sound server, one stream per utterance, and
// the position played.
#include "voice/audiooutput.h"

#include "core/clock.h"
#include "voice/soundlibraries.h"

#include <QByteArray>
#include <QByteArrayView>

#include <mutex>

#include <sys/time.h>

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
// On PipeWire a stream is kept ready between utterances, corked, for the next one to play at once:
// there a new stream takes 7-17 ms before it can play. A corked stream costs no wake-ups and does
// not keep the device running; it is let go after this long without speech, so at rest the program
// holds nothing on the server. PulseAudio makes a stream in under a millisecond and starts a new
// one at once, but an uncorked one only with the sink's next block (10 ms later): there each
// utterance has a new stream.
constexpr pa_usec_t spareKeptUs = 20'000'000;
// A server that has not answered by then is treated as absent for this utterance, and is tried
// again in the background as ServerBackoff says, with no utterance waiting for it.
constexpr pa_usec_t connectTimeoutUs = 1'500'000;
// A stream the server has not made ready by then is not waited for either: a server with no session
// manager (PipeWire and pipewire-pulse without wireplumber, as a crashed one leaves them) takes the
// connection and every stream, and never links one to a device. Its streams are then tried again in
// the background, as ServerBackoff says, and the first one that starts brings the sound back.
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

} // namespace

// Everything below runs with the libpulse lock held: either inside one of its callbacks, or from a
// public method that took the lock.
struct AudioOutput::Private
{
    explicit Private(Listener &l) : listener(l) { }

    Listener &listener;
    pa_threaded_mainloop *loop = nullptr;
    pa_mainloop_api *api = nullptr; // with the loop, null when libpulse could not be loaded
    QString missing; // then why
    pa_context *context = nullptr;
    pa_time_event *connectTimer = nullptr;
    bool contextDead = false; // failed, ended or never answered; dropped soon
    ServerBackoff backoff;
    pa_time_event *retryTimer = nullptr; // the next attempt, while the server is held off
    State state = State::Unknown;
    // While the server's streams never start (State::NotStarting): the background attempt, a stream
    // connected corked at the rate of the utterance that found it so.
    pa_stream *probe = nullptr;
    int probeRate = 0;

    // The stream kept ready for the next utterance (connected corked), and when to let it go.
    bool pipeWire = false; // the server is PipeWire: a spare is kept, its clock is read apart
    pa_stream *spare = nullptr;
    int spareRate = 0;
    pa_time_event *spareTimer = nullptr;

    // The utterance being played; seq 0 when none.
    struct Playing
    {
        quint64 seq = 0;
        int rate = 0;
        QByteArray pcm;
        qsizetype written = 0;
        qint64 writtenBytes = 0; // all of the utterance handed over so far
        int positionReadings = 0;
        bool ended = false;
        bool started = false; // some PCM was handed over
        qint64 startedNs = 0;
        pa_usec_t handedAtUs = 0; // the same on libpulse's clock
        bool heard = false; // the server's clock began: audioPlaying was reported
        qint64 firstTakeUs = 0; // PipeWire: what it took in its first cycle
        qint64 aheadUs = 0; // PipeWire: how far its clock runs ahead of the sound
        pa_usec_t heardAtUs = 0; // when the sound will be heard, once a timing reading tells
        qint64 readIndex = 0; // what the server had taken at the last reading, and since when
        pa_usec_t readAtUs = 0;
        bool corked = false; // taken from the spare before it was ready: uncorked once it is
        pa_stream *stream = nullptr;
        pa_operation *drain = nullptr;
        pa_time_event *positionTimer = nullptr;
        pa_time_event *readyTimer = nullptr; // until the stream is ready
    } cur;

    // The last reading of the playback clock, for playedUs() on any thread.
    struct Position
    {
        quint64 seq = 0;
        qint64 us = 0; // played at atNs
        qint64 atNs = 0;
        bool running = false; // the clock moved between the last two readings
        qint64 endUs = 0; // all that has been handed over: the clock stops there
    };
    mutable std::mutex positionLock;
    Position position;

    void setPosition(qint64 us, bool running)
    {
        std::lock_guard lock(positionLock);
        position.running = running && us > position.us;
        position.us = us;
        position.atNs = steadyNs();
        position.endUs = cur.rate > 0 ? cur.writtenBytes * 500'000 / cur.rate : 0;
    }
    qint64 playedNow(quint64 seq) const
    {
        std::lock_guard lock(positionLock);
        if (position.seq != seq)
            return 0;
        qint64 us = position.us;
        if (position.running)
            us += (steadyNs() - position.atNs) / 1000;
        return qMin(us, qMax(position.us, position.endUs));
    }
    void readPosition(bool running)
    {
        pa_usec_t t = 0;
        if (!cur.stream || pa_stream_get_time(cur.stream, &t) < 0)
            return;
        if (pipeWire && unread(pa_rtclock_now())) {
            streamsNotStarting();
            return;
        }
        // The mouth and the balloon start with the sound, not with the PCM handed over, however
        // long the server takes to play it.
        if (!cur.heard) {
            // Each reading tells anew (a server's latency may change as the stream starts), but
            // PipeWire's once it has taken the second block (see whenHeard).
            if (!cur.heardAtUs || !pipeWire)
                cur.heardAtUs = whenHeard();
            pa_usec_t due = cur.heardAtUs;
            // A latency beyond any device's is not believed, but a device that sleeps is waited for
            // (the utterance queue goes on without it if it does not wake).
            if (cur.started && !pa_stream_is_suspended(cur.stream))
                due = qMin(due ? due : ~pa_usec_t(0), cur.handedAtUs + longestLatencyUs);
            const pa_usec_t now = pa_rtclock_now();
            if (!due || now < due) {
                if (cur.positionTimer)
                    pa_context_rttime_restart(context, cur.positionTimer,
                                              due ? qMin(due, now + beginningIntervalUs)
                                                  : now + beginningIntervalUs);
                return;
            }
        }
        setPosition(qMax<qint64>(0, qint64(t) - cur.aheadUs), running);
        if (!cur.heard)
            heard();
    }
    // The current stream has taken nothing of the PCM it holds for unreadStreamUs, awake.
    bool unread(pa_usec_t now)
    {
        const pa_timing_info *info = pa_stream_get_timing_info(cur.stream);
        if (!cur.started || !info)
            return false;
        if (info->read_index != cur.readIndex || info->read_index >= cur.writtenBytes
            || pa_stream_is_suspended(cur.stream)) {
            cur.readIndex = info->read_index;
            cur.readAtUs = now;
            return false;
        }
        return now >= qMax(cur.readAtUs, cur.handedAtUs) + unreadStreamUs;
    }
    // When the current utterance's first sample will be heard (pa_rtclock time), by the last timing
    // reading; 0 while it cannot tell yet. The server has taken so much of it, and its device plays
    // what it takes that much later. PipeWire (pipewire-pulse) counts what it takes in a cycle as
    // played, but plays it only from its next cycle on (measured on its null sink: its clock then
    // ran one to two cycles ahead of the sound, 5-11 ms at the voice's latency, 43-85 ms at
    // PipeWire's longest period): there the sound begins when it takes its second block, and
    // its clock runs ahead by the first block and half a cycle, the middle of where it can be.
    pa_usec_t whenHeard()
    {
        const pa_timing_info *info = pa_stream_get_timing_info(cur.stream);
        if (!info || info->read_index <= 0)
            return 0;
        const qint64 takenUs = info->read_index * 500'000 / cur.rate; // 16-bit mono
        qint64 playedUs = takenUs;
        if (pipeWire) {
            if (!cur.firstTakeUs)
                cur.firstTakeUs = takenUs;
            if (takenUs == cur.firstTakeUs)
                return 0;
            cur.aheadUs = (cur.firstTakeUs + takenUs) / 2;
            playedUs = 0;
        }
        const qint64 toGoUs = qint64(info->sink_usec) - qint64(info->transport_usec) - playedUs;
        return pa_rtclock_now() + pa_usec_t(qMax<qint64>(0, toGoUs));
    }
    void heard()
    {
        cur.heard = true;
        listener.audioPlaying(cur.seq, cur.startedNs);
    }

    void setState(State s, const QString &detail)
    {
        if (s == state)
            return;
        state = s;
        listener.outputChanged(s, detail);
    }

    void ensureContext()
    {
        if (context) {
            if (!contextDead && PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
                return;
            dropContext();
        }
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Bolachim");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "bolachim");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "bolachim");
        context = pa_context_new_with_proplist(api, "Bolachim", props);
        pa_proplist_free(props);
        if (!context) {
            contextGone(QStringLiteral("libpulse could not make a context"));
            return;
        }
        pa_context_set_state_callback(context, &Private::onContextState, this);
        // Never start a sound server ourselves: the desktop has one, or the child hears nothing.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            contextGone(QString::fromUtf8(pa_strerror(pa_context_errno(context))));
            return;
        }
        connectTimer = pa_context_rttime_new(context, pa_rtclock_now() + connectTimeoutUs,
                                             &Private::onConnectTimeout, this);
    }

    void dropContext()
    {
        if (connectTimer) {
            api->time_free(connectTimer);
            connectTimer = nullptr;
        }
        dropSpare();
        dropProbe();
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        contextDead = false;
    }

    // The connection failed, ended or never answered. A server that refuses at once, or goes away,
    // is tried again at the next utterance; one that never answered only in the background.
    void contextGone(const QString &reason, bool unanswered = false)
    {
        const bool wasConnected = state == State::Connected || state == State::NoDevice
                || state == State::NotStarting;
        contextDead = true;
        if (unanswered)
            holdOff();
        else
            backoff.answered();
        endCurrentWithoutOutput();
        setState(wasConnected ? State::Lost : State::NoServer, reason);
        // Not from inside the context's own callback: after it has returned.
        pa_mainloop_api_once(api, &Private::onDropDeadContext, this);
    }

    void holdOff()
    {
        const qint64 nowMs = qint64(pa_rtclock_now() / 1000);
        backoff.unanswered(nowMs);
        if (retryTimer)
            api->time_free(retryTimer);
        // The main loop's timers are on the time of day.
        timeval at{};
        gettimeofday(&at, nullptr);
        const qint64 us = qint64(at.tv_usec) + (backoff.retryAtMs() - nowMs) * 1000;
        at.tv_sec += time_t(us / 1'000'000);
        at.tv_usec = suseconds_t(us % 1'000'000);
        retryTimer = api->time_new(api, &at, &Private::onRetry, this);
    }

    // The current utterance cannot be played (further): tell the listener how far it got.
    void endCurrentWithoutOutput()
    {
        if (!cur.seq)
            return;
        const quint64 seq = cur.seq;
        const bool heard = cur.heard;
        const qint64 at = playedNow(seq);
        clearCurrent();
        if (heard)
            listener.audioLost(seq, at);
        else
            listener.audioSilent(seq);
    }

    void clearCurrent()
    {
        if (cur.positionTimer)
            api->time_free(cur.positionTimer);
        if (cur.readyTimer)
            api->time_free(cur.readyTimer);
        if (cur.drain) {
            pa_operation_cancel(cur.drain);
            pa_operation_unref(cur.drain);
        }
        if (cur.stream)
            forgetStream(cur.stream);
        cur = Playing{};
    }

    // A playback stream at `rate`, connecting, with its callbacks set; null (and the context's
    // error set) when the server refused it.
    pa_stream *newStream(int rate, bool corked)
    {
        const pa_sample_spec format{ PA_SAMPLE_S16LE, uint32_t(rate), 1 };
        pa_stream *s = pa_stream_new(context, "Snapper", &format, nullptr);
        if (!s)
            return nullptr;
        pa_stream_set_state_callback(s, &Private::onStreamState, this);
        pa_stream_set_write_callback(s, &Private::onStreamWrite, this);
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        static_assert(bufferUs == 2 * requestUs);
        attr.tlength = uint32_t(pa_usec_to_bytes(bufferUs + 2 * serverLatencyUs, &format));
        attr.prebuf = uint32_t(pa_usec_to_bytes(startUs, &format));
        attr.minreq = uint32_t(pa_usec_to_bytes(requestUs, &format));
        attr.fragsize = uint32_t(-1);
        // Timing updates are asked for by the position timer alone: libpulse's own ones would add a
        // round trip to every write. The clock is the server's last reading, run on by the steady
        // clock in between (playedNow), not libpulse's interpolation: for a stream connected corked
        // ahead of time that one counts from the connection on PipeWire, so a word's clock would
        // start seconds in, and never run back.
        const auto flags =
                pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | (corked ? PA_STREAM_START_CORKED : 0));
        if (pa_stream_connect_playback(s, nullptr, &attr, flags, nullptr, nullptr) < 0) {
            forgetStream(s);
            return nullptr;
        }
        return s;
    }

    void forgetStream(pa_stream *s)
    {
        pa_stream_set_state_callback(s, nullptr, nullptr);
        pa_stream_set_write_callback(s, nullptr, nullptr);
        pa_stream_disconnect(s);
        pa_stream_unref(s);
    }

    void createStream()
    {
        if (spare && spareRate == cur.rate) {
            cur.stream = spare;
            spare = nullptr;
            cur.corked = true;
            if (pa_stream_get_state(cur.stream) == PA_STREAM_READY) {
                streamReady();
                return;
            }
        } else {
            cur.stream = newStream(cur.rate, false);
            if (!cur.stream) {
                noDevice(QString::fromUtf8(pa_strerror(pa_context_errno(context))));
                return;
            }
        }
        cur.readyTimer = pa_context_rttime_new(context, pa_rtclock_now() + streamTimeoutUs,
                                               &Private::onStreamTimeout, this);
    }

    // The current utterance's stream was not made ready in time, or is never read: the server
    // takes streams and does not start them. Until one of the background attempts starts,
    // utterances are silent at once; this one goes on silently from where it is.
    void streamsNotStarting()
    {
        probeRate = cur.rate;
        endCurrentWithoutOutput();
        dropSpare();
        holdOff();
        setState(State::NotStarting,
                 QStringLiteral("the sound server takes streams but never starts them: no session "
                                "manager? Tried again in the background"));
    }

    // A background attempt: a new stream, given until the next attempt to start.
    void tryStream()
    {
        dropProbe();
        probe = newStream(probeRate, true);
        if (!probe) {
            noDeviceForStreams(QString::fromUtf8(pa_strerror(pa_context_errno(context))));
            return;
        }
        holdOff();
    }

    // The attempt started: the server plays again, from the next utterance on; on PipeWire the
    // stream is kept as the next utterance's.
    void probeStarted()
    {
        endHold();
        setState(State::Connected, QString::fromUtf8(pa_context_get_server(context)));
        if (pipeWire && !spare) {
            spare = probe;
            spareRate = probeRate;
            probe = nullptr;
            keepSpare();
        }
        dropProbe();
    }

    // The attempt was refused: the server has no device now, which the next utterance finds
    // out at once, as usual.
    void noDeviceForStreams(const QString &reason)
    {
        dropProbe();
        endHold();
        setState(State::NoDevice, reason);
    }

    void endHold()
    {
        backoff.answered();
        if (retryTimer) {
            api->time_free(retryTimer);
            retryTimer = nullptr;
        }
    }

    void dropProbe()
    {
        if (probe) {
            forgetStream(probe);
            probe = nullptr;
        }
    }

    // The current utterance's stream can play.
    void streamReady()
    {
        if (cur.readyTimer) {
            api->time_free(cur.readyTimer);
            cur.readyTimer = nullptr;
        }
        if (cur.corked) {
            cur.corked = false;
            if (pa_operation *o = pa_stream_cork(cur.stream, 0, nullptr, nullptr))
                pa_operation_unref(o);
        }
        // A device may have come since the last utterance found none.
        setState(State::Connected, QString::fromUtf8(pa_context_get_server(context)));
        cur.positionTimer = pa_context_rttime_new(context, pa_rtclock_now() + beginningIntervalUs,
                                                  &Private::onPositionTimer, this);
        // The next utterance's stream, made while this one plays.
        if (!spare && pipeWire) {
            spare = newStream(cur.rate, true);
            spareRate = cur.rate;
        }
        keepSpare();
        pump();
    }

    // The spare is let go spareKeptUs after the last utterance began.
    void keepSpare()
    {
        if (!spare)
            return;
        const pa_usec_t at = pa_rtclock_now() + spareKeptUs;
        if (spareTimer)
            pa_context_rttime_restart(context, spareTimer, at);
        else
            spareTimer = pa_context_rttime_new(context, at, &Private::onSpareTimer, this);
    }

    void dropSpare()
    {
        if (spareTimer) {
            api->time_free(spareTimer);
            spareTimer = nullptr;
        }
        if (spare) {
            forgetStream(spare);
            spare = nullptr;
        }
    }

    void noDevice(const QString &reason)
    {
        endCurrentWithoutOutput();
        setState(State::NoDevice, reason);
    }

    void pump()
    {
        if (!cur.stream || pa_stream_get_state(cur.stream) != PA_STREAM_READY)
            return;
        const size_t writable = pa_stream_writable_size(cur.stream);
        if (writable != size_t(-1)) {
            size_t n = qMin(writable, size_t(cur.pcm.size() - cur.written));
            n &= ~size_t(1); // whole 16-bit samples
            if (n > 0) {
                pa_stream_write(cur.stream, cur.pcm.constData() + cur.written, n, nullptr, 0,
                                PA_SEEK_RELATIVE);
                cur.written += qsizetype(n);
                cur.writtenBytes += qint64(n);
                if (!cur.started) {
                    cur.started = true;
                    cur.startedNs = steadyNs();
                    cur.handedAtUs = pa_rtclock_now();
                }
                // Keep the buffer from growing with what has been handed over already.
                if (cur.written > 256 * 1024) {
                    cur.pcm.remove(0, cur.written);
                    cur.written = 0;
                }
            }
        }
        if (cur.ended && cur.written == cur.pcm.size() && !cur.drain) {
            if (!cur.started) { // nothing to play at all
                const quint64 seq = cur.seq;
                clearCurrent();
                listener.audioFinished(seq);
                return;
            }
            cur.drain = pa_stream_drain(cur.stream, &Private::onDrained, this);
        }
    }

    static void onContextState(pa_context *c, void *userdata)
    {
        auto *d = static_cast<Private *>(userdata);
        if (c != d->context || d->contextDead)
            return;
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY:
            if (d->connectTimer) {
                d->api->time_free(d->connectTimer);
                d->connectTimer = nullptr;
            }
            d->backoff.answered();
            d->pipeWire = false;
            if (pa_operation *o = pa_context_get_server_info(c, &Private::onServerInfo, d))
                pa_operation_unref(o);
            d->setState(State::Connected, QString::fromUtf8(pa_context_get_server(c)));
            if (d->cur.seq && !d->cur.stream)
                d->createStream();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            d->contextGone(QString::fromUtf8(pa_strerror(pa_context_errno(c))));
            break;
        default: break;
        }
    }

    static void onServerInfo(pa_context *c, const pa_server_info *info, void *userdata)
    {
        auto *d = static_cast<Private *>(userdata);
        if (c == d->context && info && info->server_name)
            d->pipeWire = QByteArrayView(info->server_name).contains("PipeWire");
    }

    static void onConnectTimeout(pa_mainloop_api *, pa_time_event *, const struct timeval *,
                                 void *userdata)
    {
        auto *d = static_cast<Private *>(userdata);
        d->api->time_free(d->connectTimer);
        d->connectTimer = nullptr;
        if (d->context && pa_context_get_state(d->context) != PA_CONTEXT_READY)
            d->contextGone(QStringLiteral("the sound server did not answer; tried again in the "
                                          "background"),
                           true);
    }

    static void onStreamTimeout(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
    {
        auto *d = static_cast<Private *>(userdata);
        d->api->time_free(d->cur.readyTimer);
        d->cur.readyTimer = nullptr;
        if (d->cur.stream && pa_stream_get_state(d->cur.stream) != PA_STREAM_READY)
            d->streamsNotStarting();
    }

    static void onRetry(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
    {
        auto *d = static_cast<Private *>(userdata);
        d->api->time_free(d->retryTimer);
        d->retryTimer = nullptr;
        if (!d->context || d->contextDead)
            d->ensureContext();
        else if (d->state == State::NotStarting && pa_context_get_state(d->context) == PA_CONTEXT_READY)
            d->tryStream();
    }

    static void onDropDeadContext(pa_mainloop_api *, void *userdata)
    {
        auto *d = static_cast<Private *>(userdata);
        if (d->contextDead)
            d->dropContext();
    }

    static void onStreamState(pa_stream *s, void *userdata)
    {
        auto *d = static_cast<Private *>(userdata);
        if (s == d->probe) {
            const pa_stream_state_t state = pa_stream_get_state(s);
            if (state == PA_STREAM_READY)
                d->probeStarted();
            else if (!PA_STREAM_IS_GOOD(state) && d->context
                     && pa_context_get_state(d->context) == PA_CONTEXT_READY)
                d->noDeviceForStreams(QString::fromUtf8(pa_strerror(pa_context_errno(d->context))));
            return;
        }
        if (s == d->spare) {
            // The next utterance makes its own.
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
                d->dropSpare();
            return;
        }
        if (s != d->cur.stream)
            return;
        switch (pa_stream_get_state(s)) {
        case PA_STREAM_READY: d->streamReady(); break;
        case PA_STREAM_FAILED:
            // With the connection still there, it is the device (or its loss) that failed.
            if (d->context && pa_context_get_state(d->context) == PA_CONTEXT_READY)
                d->noDevice(QString::fromUtf8(pa_strerror(pa_context_errno(d->context))));
            break;
        default: break;
        }
    }

    static void onStreamWrite(pa_stream *s, size_t, void *userdata)
    {
        auto *d = static_cast<Private *>(userdata);
        if (s == d->cur.stream)
            d->pump();
    }

    static void onDrained(pa_stream *s, int success, void *userdata)
    {
        auto *d = static_cast<Private *>(userdata);
        if (s != d->cur.stream || !success)
            return;
        pa_operation_unref(d->cur.drain);
        d->cur.drain = nullptr;
        d->readPosition(false);
        if (!d->cur.heard) // played before the clock was read
            d->heard();
        const quint64 seq = d->cur.seq;
        d->clearCurrent();
        d->listener.audioFinished(seq);
    }

    static void onSpareTimer(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
    {
        auto *d = static_cast<Private *>(userdata);
        d->api->time_free(d->spareTimer);
        d->spareTimer = nullptr;
        if (d->cur.seq)
            d->keepSpare(); // still speaking: the spare is let go after the last utterance
        else
            d->dropSpare();
    }

    static void onTimingInfo(pa_stream *s, int success, void *userdata)
    {
        auto *d = static_cast<Private *>(userdata);
        if (s == d->cur.stream && success)
            d->readPosition(true);
    }

    static void onPositionTimer(pa_mainloop_api *api, pa_time_event *e, const struct timeval *,
                                void *userdata)
    {
        auto *d = static_cast<Private *>(userdata);
        if (pa_operation *o = pa_stream_update_timing_info(d->cur.stream, &Private::onTimingInfo, d))
            pa_operation_unref(o);
        pa_usec_t interval = beginningIntervalUs;
        if (d->cur.heard)
            interval = ++d->cur.positionReadings < firstPositionReadings ? firstPositionIntervalUs
                                                                         : positionIntervalUs;
        pa_context_rttime_restart(d->context, e, pa_rtclock_now() + interval);
        Q_UNUSED(api);
    }
};

AudioOutput::AudioOutput(Listener &listener) : d(std::make_unique<Private>(listener))
{
    // Without libpulse there is no server to play on: every utterance is silent.
    if (!loadSoundServerLibrary(&d->missing))
        return;
    d->loop = pa_threaded_mainloop_new();
    d->api = pa_threaded_mainloop_get_api(d->loop);
    pa_threaded_mainloop_set_name(d->loop, "bolachim-audio");
    pa_threaded_mainloop_start(d->loop);
}

AudioOutput::~AudioOutput()
{
    if (!d->loop)
        return;
    {
        Locked lock(d->loop);
        d->clearCurrent();
        d->dropContext();
        if (d->retryTimer)
            d->api->time_free(d->retryTimer);
    }
    pa_threaded_mainloop_stop(d->loop);
    pa_threaded_mainloop_free(d->loop);
}

void AudioOutput::connectEarly()
{
    if (!d->loop) {
        d->setState(State::NoServer, d->missing);
        return;
    }
    Locked lock(d->loop);
    d->ensureContext();
}

void AudioOutput::begin(quint64 seq, int sampleRate)
{
    if (!d->loop) {
        d->setState(State::NoServer, d->missing);
        d->listener.audioSilent(seq);
        return;
    }
    Locked lock(d->loop);
    d->clearCurrent();
    d->cur.seq = seq;
    d->cur.rate = sampleRate;
    {
        std::lock_guard positionLock(d->positionLock);
        d->position = Private::Position{ seq };
    }
    // A server that did not answer is left to the background attempts: this utterance goes on
    // without it at once.
    if (d->backoff.holding()) {
        d->cur = Private::Playing{};
        d->listener.audioSilent(seq);
        return;
    }
    d->ensureContext();
    if (d->cur.seq == seq && d->context && pa_context_get_state(d->context) == PA_CONTEXT_READY)
        d->createStream();
}

void AudioOutput::write(quint64 seq, const qint16 *samples, int count)
{
    if (!d->loop)
        return;
    Locked lock(d->loop);
    if (seq != d->cur.seq || count <= 0)
        return;
    d->cur.pcm.append(reinterpret_cast<const char *>(samples),
                      qsizetype(count) * qsizetype(sizeof(qint16)));
    d->pump();
}

void AudioOutput::end(quint64 seq)
{
    if (!d->loop)
        return;
    Locked lock(d->loop);
    if (seq != d->cur.seq)
        return;
    d->cur.ended = true;
    d->pump();
}

void AudioOutput::cancel(quint64 seq)
{
    if (!d->loop)
        return;
    Locked lock(d->loop);
    if (seq == d->cur.seq)
        d->clearCurrent();
}

qint64 AudioOutput::playedUs(quint64 seq) const
{
    return d->playedNow(seq);
}

} // namespace speech
