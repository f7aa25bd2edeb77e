// SPDX-License-Identifier: GPL-3.0-or-later
// The speech thread: owns the Synthesizer (espeak-ng) and the AudioOutput (libpulse), so that
// neither ever runs on the user-interface thread. The stage hands it one utterance at a time; it
// reports back through SpeakerEvents, from its own thread or libpulse's, so every report must only
// post to the stage's thread.
#pragma once

#include "characterfile/characterfile.h"
#include "voice/audiooutput.h"
#include "voice/synthesizer.h"

#include <QThread>

#include <atomic>
#include <memory>

namespace speech {

class SpeakerEvents : public AudioOutput::Listener
{
public:
    // espeak-ng is loaded (or cannot be); `detail` says which voice or why not.
    virtual void voiceReady(bool ok, const QString &detail) = 0;
    virtual void voiceEvents(quint64 seq, const QList<VoiceEvent> &events) = 0;
    // Synthesis of `seq` is complete and lasts `durationMs`; -1 when nothing could be synthesised.
    virtual void voiceDone(quint64 seq, qint64 durationMs) = 0;
    // The voice made no sound for a text with something to say, and is treated as missing from
    // now on; `reason` names the voice and what looks wrong. Reported once.
    virtual void voiceSilent(const QString &reason) = 0;
};

class SpeakerThread
{
public:
    // Starts the thread at once; loading espeak-ng and connecting to the sound server happen on it.
    explicit SpeakerThread(SpeakerEvents &events);
    // Stops any synthesis and waits for the thread.
    ~SpeakerThread();
    SpeakerThread(const SpeakerThread &) = delete;
    SpeakerThread &operator=(const SpeakerThread &) = delete;

    void speak(quint64 seq, const QString &text, const QString &language, const VoiceSettings &style);
    // Stops synthesising and playing `seq`.
    void stop(quint64 seq);
    // Microseconds of `seq` played on the audio output.
    qint64 playedUs(quint64 seq) const;

private:
    struct Worker;
    SpeakerEvents &m_events;
    QThread m_thread;
    QObject *m_context;
    std::unique_ptr<Worker> m_worker; // created and destroyed on m_thread
    std::atomic<AudioOutput *> m_audio{ nullptr };
    std::atomic<quint64> m_stopped{ 0 }; // the highest seq told to stop
    std::atomic<bool> m_ending{ false };
};

} // namespace speech
