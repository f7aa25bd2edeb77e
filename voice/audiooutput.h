// SPDX-License-Identifier: GPL-3.0-or-later
// The audio output: plays the voice's PCM on the default output of the desktop's sound server
// through libpulse (PulseAudio, and PipeWire's PulseAudio service). libpulse runs its own thread;
// the methods below may be called from any thread except the user-interface thread (they take the
// libpulse lock, and a sound server can be slow). The server is never started by us. A connection
// that fails or is lost is tried again at the next utterance, so a server that appears later, or
// comes back, is used. Without a server or device an utterance is reported silent at once and the
// caller times it itself; nothing waits for a server that does not answer.
#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

namespace speech {

class AudioOutput
{
public:
    enum class State { Unknown, Connected, NoServer, NoDevice, Lost };

    // Called on libpulse's thread, with its lock held: post, do not call back into AudioOutput.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // The first PCM of utterance `seq` was handed to the server; playedUs() counts from here.
        virtual void audioPlaying(quint64 seq, qint64 steadyNs) = 0;
        // Utterance `seq` has no output (no server, no device, no answer).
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
