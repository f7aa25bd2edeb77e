// SPDX-License-Identifier: GPL-3.0-or-later
// The audio output: plays the voice's PCM on the default output of the desktop's sound server
// through libpulse (PulseAudio, and PipeWire's PulseAudio service). libpulse runs its own thread;
// the methods below may be called from any thread except the user-interface thread (they take the
// libpulse lock, and a sound server can be slow). The server is never started by us. A connection
// that fails or is lost is tried again at the next utterance, so a server that appears later, or
// comes back, is used. Without a server or device an utterance is reported silent at once and the
// caller times it itself. A server that takes the connection and does not answer costs one
// utterance a wait (connectTimeoutUs): after that, utterances are silent at once while the server
// is tried again in the background, less and less often (ServerBackoff), until it answers. A server
// that takes the connection and never starts a stream (no session manager) is treated the same:
// one utterance waits for its stream, then streams are tried in the background until one starts
// (on PipeWire also when a stream stops being read: its session manager went while it played).
#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

namespace speech {

// When to try again a sound server that took the connection and did not answer in time: a server
// that hangs would otherwise cost every utterance that wait. Each attempt that goes unanswered
// doubles the time to the next (2 s, 4 s, ... up to 30 s); one that is answered, or refused at once
// (no server there at all), ends the back-off. Times are milliseconds on any steady clock.
class ServerBackoff
{
public:
    static constexpr qint64 firstMs = 2000;
    static constexpr qint64 longestMs = 30000;

    void unanswered(qint64 nowMs)
    {
        m_waitMs = m_waitMs > 0 ? qMin(2 * m_waitMs, longestMs) : firstMs;
        m_retryAtMs = nowMs + m_waitMs;
    }
    void answered() { m_waitMs = 0; }
    // The server is known to hang: nothing waits for it until it answers.
    bool holding() const { return m_waitMs > 0; }
    // When the next attempt may be made.
    qint64 retryAtMs() const { return m_retryAtMs; }
    bool mayTry(qint64 nowMs) const { return !holding() || nowMs >= m_retryAtMs; }

private:
    qint64 m_waitMs = 0;
    qint64 m_retryAtMs = 0;
};

class AudioOutput
{
public:
    // NotStarting: connected, but the server never made a stream ready.
    enum class State { Unknown, Connected, NoServer, NoDevice, Lost, NotStarting };

    // Called on libpulse's thread, with its lock held: post, do not call back into AudioOutput.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // The sound of utterance `seq` has begun to play: the server's clock, its latency left out,
        // has passed its first sample; playedUs() counts from there. `handedNs`: when its first
        // PCM was handed to the server (steady clock).
        virtual void audioPlaying(quint64 seq, qint64 handedNs) = 0;
        // Utterance `seq` has no output (no server, no device, no answer), or it went before any
        // of it was played.
        virtual void audioSilent(quint64 seq) = 0;
        // Everything of `seq` has been played.
        virtual void audioFinished(quint64 seq) = 0;
        // The output went away while `seq` was playing, after `playedUs`.
        virtual void audioLost(quint64 seq, qint64 playedUs) = 0;
        // The output changed: connected, no server, no device, lost. `detail` says which server.
        virtual void outputChanged(State state, const QString &detail) = 0;
    };

    explicit AudioOutput(Listener &listener);
    ~AudioOutput();
    AudioOutput(const AudioOutput &) = delete;
    AudioOutput &operator=(const AudioOutput &) = delete;

    // Starts connecting to the server now, so the first utterance finds the connection made.
    void connectEarly();
    // A new utterance of 16-bit mono PCM at `sampleRate`; any other one still going is dropped.
    void begin(quint64 seq, int sampleRate);
    void write(quint64 seq, const qint16 *samples, int count);
    // No more PCM for `seq`: play what is left, then report audioFinished.
    void end(quint64 seq);
    // Drop `seq` at once, without reports.
    void cancel(quint64 seq);

    // Microseconds of `seq` played so far (0 before it starts, or for another seq). Any thread.
    qint64 playedUs(quint64 seq) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace speech
