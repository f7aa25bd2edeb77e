// SPDX-License-Identifier: GPL-3.0-or-later
// The queue of utterances and its playback clock: which request is said next, where the one being
// said has got to (by the audio's position, or by time alone without sound), and when it ends. It
// drives the voice thread and hears its reports; what the windows show meanwhile is the
// UtteranceDisplay's business.
#pragma once

#include "character/stage.h"
#include "character/stagediagnostics.h"
#include "characterfile/characterfile.h"
#include "voice/reading/numberreading.h"
#include "voice/speaker.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace speech {

class ScreenReaderWatch;

// One Speak call (or a click on the character asking for the last one again), waiting its turn.
struct Request
{
    RequestId id = 0;
    quint64 owner;
    QString text;
    Reading reading;
    QString language;
    VoiceSettings style;
    qint64 speakNs;
    bool repeat = false; // asked by a click on the character, not by a Speak call
    QString gesture; // played as it begins, until it ends (empty: none)
};

// A request being said: how far it has got, and what the voice said about its timing.
struct Utterance
{
    quint64 seq = 0;
    Request request;
    enum class Mode { Waiting, Audio, Silent } mode = Mode::Waiting;
    qint64 silentZeroMs = 0; // on currentClock(): where position 0 of the silent clock is
    qint64 durationMs = -1; // known once synthesis is done
    bool voiceDone = false;
    bool audioDone = false;
    bool timedOnly = false; // no voice events: the mouth and balloon go by time alone
    QList<VoiceEvent> phonemes, words;
    qsizetype phonemeAt = -1, wordAt = -1;
    QElapsedTimer waiting; // since synthesis ended, while the audio has not answered
    QElapsedTimer playing; // since the audio started
    std::optional<qint64> cutFromMs; // to end at the first word boundary after this position
};

// Makes the request of a Speak call: the text as the voice will read it, in the language asked,
// with the voice settings of the character. Logs the text the voice reads when it differs.
Request makeRequest(quint64 owner, const QString &text, int languageId, const VoiceSettings &style);

// What the windows show of an utterance; the queue tells it when one starts, where it has got to
// and when it ends.
class UtteranceDisplay
{
public:
    virtual void started(const Utterance &u) = 0;
    // Shows `u` at `positionMs`; returns how soon to look again, or -1 when nothing is on view.
    virtual int update(Utterance &u, qint64 positionMs) = 0;
    virtual void finished(bool cut) = 0;

protected:
    ~UtteranceDisplay() = default;
};

class UtteranceQueue : public QObject, public SpeakerEvents
{
public:
    // Without `voice`, no thread is started and utterances take their time silently. Unset,
    // `screenReaderRunning` is the desktop's accessibility flag.
    UtteranceQueue(Stage &stage, bool voice, std::function<bool()> screenReaderRunning,
                   UtteranceDisplay &display);
    ~UtteranceQueue() override;

    void ensureSpeaker();
    // Queues `r`, numbered as a new request, and starts it when nothing is being said.
    RequestId append(Request r);
    // The last request started, for a click on the character; nothing while a repeat waits.
    std::optional<Request> toRepeat() const;
    void repeat(Request r);
    // Takes the waiting requests that `drop` picks out of the queue, each logged as skipped.
    void dropWaiting(const std::function<bool(const Request &)> &drop);
    // Drops the waiting requests that `which` picks out; the one being spoken, when it is picked
    // too, ends at its next word boundary.
    void cut(const std::function<bool(const Request &)> &which);

    const QList<Request> &waiting() const { return queue; }
    const std::optional<Utterance> &speaking() const { return current; }
    bool inQueue(RequestId request) const;
    // Ends the one being spoken now, as if it had been said (diagnostics).
    void finishCurrent();
    StageDiagnostics::FirstAudio firstAudioProbe;

private:
    void startNext();
    void finish(bool cut = false);
    void tick();
    qint64 positionMs() const;
    void goSilent(qint64 fromMs);

    // SpeakerEvents: called on other threads; each only posts to this one.
    template<typename F>
    void post(F &&f)
    {
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
    }
    void voiceReady(bool ok, const QString &detail) override
    {
        post([this, ok, detail] { onVoiceReady(ok, detail); });
    }
    void voiceEvents(quint64 seq, const QList<VoiceEvent> &events) override
    {
        post([this, seq, events] { onVoiceEvents(seq, events); });
    }
    void voiceDone(quint64 seq, qint64 durationMs) override
    {
        post([this, seq, durationMs] { onVoiceDone(seq, durationMs); });
    }
    void voiceSilent(const QString &reason) override
    {
        post([this, reason] { onVoiceSilent(reason); });
    }
    void audioPlaying(quint64 seq, qint64 ns) override
    {
        post([this, seq, ns] { onAudioPlaying(seq, ns); });
    }
    void audioSilent(quint64 seq) override
    {
        post([this, seq] { onAudioSilent(seq); });
    }
    void audioFinished(quint64 seq) override
    {
        post([this, seq] { onAudioFinished(seq); });
    }
    void audioLost(quint64 seq, qint64 us) override
    {
        post([this, seq, us] { onAudioLost(seq, us); });
    }
    void outputChanged(AudioOutput::State state, const QString &detail) override;

    bool isCurrent(quint64 seq) const { return current && current->seq == seq; }
    void onVoiceReady(bool ok, const QString &detail);
    void onVoiceEvents(quint64 seq, const QList<VoiceEvent> &events);
    void onVoiceDone(quint64 seq, qint64 durationMs);
    void onVoiceSilent(const QString &reason);
    void onAudioPlaying(quint64 seq, qint64 ns);
    void onAudioSilent(quint64 seq);
    void onAudioFinished(quint64 seq);
    void onAudioLost(quint64 seq, qint64 playedUs);

    Stage &q;
    UtteranceDisplay &display;
    const bool voice;
    std::function<bool()> screenReaderRunning;
    quint64 nextSeq = 1;
    RequestId nextRequest = 1;
    QList<Request> queue;
    std::optional<Utterance> current;
    // The last request started, which a click on the character asks for again.
    std::optional<Request> lastSaid;
    QTimer tickTimer;
    QMetaObject::Connection clockMoved;
    std::unique_ptr<SpeakerThread> speaker;
    std::unique_ptr<ScreenReaderWatch> screenReader;
    enum class VoiceState { Starting, Ready, Unavailable } voiceState = VoiceState::Starting;
};

} // namespace speech
