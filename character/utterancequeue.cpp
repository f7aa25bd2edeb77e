// SPDX-License-Identifier: GPL-3.0-or-later
// The queue of utterances and its playback clock (see utterancequeue.h). Without a voice, or with
// a sound server that does not answer, an utterance is timed silently at about the voice's pace,
// on currentClock().
#include "character/utterancequeue.h"

#include "character/screenreader.h"
#include "core/clock.h"
#include "voice/logging.h"

#include <algorithm>

namespace speech {

using namespace Qt::StringLiterals;

namespace {

// How long the stage waits for the sound server to take an utterance that is already synthesised
// before it goes on without sound.
constexpr qint64 audioAnswerMs = 2000;
// How far playback may fall behind its length before the stage stops waiting for it.
constexpr qint64 stallMarginMs = 2500;
// How long an utterance lasts when there is no voice to time it: about the pace of the voice.
qint64 estimatedMs(const QString &voiceText)
{
    return 300 + 70 * qMin<qint64>(voiceText.size(), 2000);
}

QString languageCode(int languageId)
{
    switch (languageId) {
    case 2070: return u"pt"_s;
    case 1033: return u"en-us"_s;
    case 2057: return u"en-gb"_s;
    case 1034:
    case 3082: return u"es"_s;
    case 1036: return u"fr"_s;
    case 1031: return u"de"_s;
    case 1040: return u"it"_s;
    default: return u"pt-br"_s; // BrazilianPortuguese, and everything the program does not know
    }
}

QString outputStateText(AudioOutput::State state)
{
    switch (state) {
    case AudioOutput::State::Connected: return u"connected"_s;
    case AudioOutput::State::NoServer: return u"no server"_s;
    case AudioOutput::State::NoDevice: return u"no device"_s;
    case AudioOutput::State::Lost: return u"lost"_s;
    case AudioOutput::State::NotStarting: return u"streams never start"_s;
    case AudioOutput::State::Unknown: break;
    }
    return u"unknown"_s;
}

// Where a sentence asked to stop at its next word boundary ends: where the voice's next word
// begins (or, with no word events, the next blank of the text on its timing); its end when the
// word being said is the last; -1 while the voice has not yet told where the next word is.
qint64 cutBoundaryMs(const Utterance &c)
{
    const qint64 from = *c.cutFromMs;
    if (c.timedOnly) {
        const QString &text = c.request.text;
        if (c.durationMs <= 0 || text.isEmpty())
            return 0;
        qsizetype at = qMin<qsizetype>(text.size(), text.size() * from / c.durationMs);
        while (at > 0 && at < text.size() && !text[at].isSpace())
            ++at;
        return qMin(c.durationMs, (qint64(at) * c.durationMs + text.size() - 1) / text.size());
    }
    for (const VoiceEvent &w : c.words) {
        if (w.audioMs > from)
            return w.audioMs;
    }
    return c.voiceDone ? qMax<qint64>(0, c.durationMs) : -1;
}

} // namespace

Request makeRequest(quint64 owner, const QString &text, int languageId, const VoiceSettings &style)
{
    Request r;
    r.owner = owner;
    r.text = text;
    r.language = languageCode(languageId);
    if (r.language.startsWith(u"pt"_s)) {
        r.reading = readAloud(text);
    } else {
        r.reading.text = text;
        r.reading.sourceSize = text.size();
    }
    if (r.reading.text != text)
        qCDebug(lcSpeech).noquote() << "voice:" << jsonString(r.reading.text);
    r.style = style;
    return r;
}

UtteranceQueue::UtteranceQueue(Stage &stage, bool voice, std::function<bool()> screenReaderRunning,
                               UtteranceDisplay &display)
    : q(stage), display(display), voice(voice), screenReaderRunning(std::move(screenReaderRunning))
{
    // (Never a bus started for it: only the desktop's own session bus is asked.)
    if (!this->screenReaderRunning && voice && qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        screenReader = std::make_unique<ScreenReaderWatch>();
        this->screenReaderRunning = [watch = screenReader.get()] { return watch->running(); };
    }
    tickTimer.setSingleShot(true);
    tickTimer.setTimerType(Qt::PreciseTimer);
    connect(&tickTimer, &QTimer::timeout, this, [this] { tick(); });
}

UtteranceQueue::~UtteranceQueue()
{
    // The thread first: after it, no report can arrive.
    speaker.reset();
    tickTimer.stop();
    disconnect(clockMoved);
}

// The voice thread starts when a character is first loaded, not with the stage: the program's
// first window goes on the screen before espeak-ng and the sound server are touched, and the
// screen that loads the character speaks right after.
void UtteranceQueue::ensureSpeaker()
{
    if (voice && !speaker)
        speaker = std::make_unique<SpeakerThread>(*this);
}

RequestId UtteranceQueue::append(Request r)
{
    r.id = nextRequest++;
    const RequestId id = r.id;
    queue.append(std::move(r));
    startNext();
    return id;
}

std::optional<Request> UtteranceQueue::toRepeat() const
{
    // A second click before the first repeat has started asks for nothing more.
    if (std::any_of(queue.cbegin(), queue.cend(), [](const Request &r) { return r.repeat; }))
        return std::nullopt;
    return lastSaid;
}

void UtteranceQueue::repeat(Request r)
{
    r.repeat = true;
    r.speakNs = steadyNs();
    qCDebug(lcSpeech).noquote() << "repeat:" << jsonString(r.text);
    queue.append(std::move(r));
    startNext();
}

bool UtteranceQueue::inQueue(RequestId request) const
{
    if (request == 0)
        return false;
    if (current && current->request.id == request)
        return true;
    return std::any_of(queue.cbegin(), queue.cend(),
                       [request](const Request &r) { return r.id == request; });
}

void UtteranceQueue::finishCurrent()
{
    if (current)
        finish();
}

void UtteranceQueue::dropWaiting(const std::function<bool(const Request &)> &drop)
{
    QList<RequestId> dropped;
    for (auto it = queue.begin(); it != queue.end();) {
        if (drop(*it)) {
            qCDebug(lcSpeech).noquote() << "skip:" << jsonString(it->text);
            dropped.append(it->id);
            it = queue.erase(it);
        } else {
            ++it;
        }
    }
    for (RequestId id : std::as_const(dropped))
        Q_EMIT q.requestDone(id);
}

qint64 UtteranceQueue::positionMs() const
{
    switch (current->mode) {
    case Utterance::Mode::Waiting: return 0;
    case Utterance::Mode::Audio: return speaker ? speaker->playedUs(current->seq) / 1000 : 0;
    case Utterance::Mode::Silent: return currentClock().steadyMs() - current->silentZeroMs;
    }
    return 0;
}

void UtteranceQueue::goSilent(qint64 fromMs)
{
    // The balloon comes up when the utterance begins: with its sound, or with its silent clock.
    if (current->mode == Utterance::Mode::Waiting)
        display.started(*current);
    current->mode = Utterance::Mode::Silent;
    current->silentZeroMs = currentClock().steadyMs() - fromMs;
}

void UtteranceQueue::startNext()
{
    if (current || queue.isEmpty())
        return;
    current = Utterance{};
    current->seq = nextSeq++;
    current->request = queue.takeFirst();
    const Request &r = current->request;
    ensureSpeaker();
    const bool screenReaderSpeaks = screenReaderRunning && screenReaderRunning();
    if (speaker && voiceState != VoiceState::Unavailable && !screenReaderSpeaks) {
        speaker->speak(current->seq, r.reading.text, r.language, r.style);
    } else {
        current->timedOnly = true;
        current->voiceDone = true;
        current->durationMs = estimatedMs(r.reading.text);
        goSilent(0);
    }
    disconnect(clockMoved);
    clockMoved = connect(&currentClock(), &Clock::moved, this, [this] { tick(); });

    qCDebug(lcSpeech).noquote() << "utterance start:" << jsonString(r.text);
    lastSaid = r;
    const QString text = r.text;
    Q_EMIT q.utteranceStarted(text);
    tick();
}

void UtteranceQueue::finish(bool cut)
{
    const Utterance done = std::move(*current);
    current.reset();
    tickTimer.stop();
    if (speaker && !(done.mode == Utterance::Mode::Audio && done.audioDone))
        speaker->stop(done.seq);
    display.finished(cut);
    qCDebug(lcSpeech).noquote() << "utterance end:" << jsonString(done.request.text);
    Q_EMIT q.utteranceFinished(done.request.text);
    Q_EMIT q.requestDone(done.request.id);
    startNext();
}

void UtteranceQueue::tick()
{
    if (!current)
        return;
    Utterance &c = *current;
    const qint64 pos = positionMs();
    switch (c.mode) {
    case Utterance::Mode::Waiting:
        if (c.voiceDone && c.waiting.isValid() && c.waiting.elapsed() > audioAnswerMs) {
            qCDebug(lcSpeech) << "audio: no answer in time, going on without sound";
            if (speaker)
                speaker->stop(c.seq);
            goSilent(0);
        }
        break;
    case Utterance::Mode::Silent:
        if (c.durationMs >= 0 && pos >= c.durationMs) {
            finish();
            return;
        }
        break;
    case Utterance::Mode::Audio:
        if (c.voiceDone && c.audioDone) {
            finish();
            return;
        }
        if (c.voiceDone && c.playing.elapsed() > c.durationMs + stallMarginMs) {
            qCDebug(lcSpeech) << "audio: playback stalled, going on without it";
            finish();
            return;
        }
        break;
    }
    const qint64 cutAt = c.cutFromMs ? cutBoundaryMs(c) : -1;
    if (cutAt >= 0 && pos >= cutAt) {
        finish(true);
        return;
    }

    // Until it begins, what is on view is the last utterance's.
    int next = c.mode == Utterance::Mode::Waiting ? -1 : display.update(c, pos);
    if (next < 0) {
        // Nothing on view to keep up with: only the end matters.
        if (c.mode == Utterance::Mode::Silent) {
            if (c.durationMs >= 0 && currentClock().runsByItself())
                next = int(qMax<qint64>(1, c.durationMs - pos));
        } else {
            next = 100; // the audio reports its end; this only keeps the guards above awake
        }
    }
    if (cutAt > pos && (next >= 0 || c.mode == Utterance::Mode::Audio || currentClock().runsByItself()))
        next = int(next >= 0 ? qMin<qint64>(next, cutAt - pos) : cutAt - pos);
    if (next >= 0)
        tickTimer.start(next);
}

void UtteranceQueue::cut(const std::function<bool(const Request &)> &which)
{
    dropWaiting(which);
    if (!current || !which(current->request) || current->cutFromMs)
        return;
    qCDebug(lcSpeech).noquote() << "cut:" << jsonString(current->request.text);
    // Nothing of it has been heard yet: it ends here.
    if (current->mode == Utterance::Mode::Waiting) {
        finish(true);
        return;
    }
    current->cutFromMs = positionMs();
    tick();
}

void UtteranceQueue::onVoiceReady(bool ok, const QString &detail)
{
    voiceState = ok ? VoiceState::Ready : VoiceState::Unavailable;
    qCDebug(lcSpeech).noquote() << (ok ? "espeak-ng: ready" : "espeak-ng: unavailable") << detail;
}

void UtteranceQueue::onVoiceSilent(const QString &reason)
{
    voiceState = VoiceState::Unavailable;
    qCWarning(lcSpeech).noquote() << "espeak-ng:" << reason;
}

void UtteranceQueue::onVoiceEvents(quint64 seq, const QList<VoiceEvent> &events)
{
    if (!isCurrent(seq))
        return;
    for (const VoiceEvent &e : events)
        (e.kind == VoiceEvent::Word ? current->words : current->phonemes).append(e);
    // The next change may be sooner than the stage meant to look again.
    if (current->mode != Utterance::Mode::Waiting)
        tick();
}

void UtteranceQueue::onVoiceDone(quint64 seq, qint64 durationMs)
{
    if (!isCurrent(seq))
        return;
    Utterance &c = *current;
    c.voiceDone = true;
    if (durationMs < 0) {
        c.timedOnly = true;
        c.durationMs = estimatedMs(c.request.reading.text);
        // The sound may already have begun; the rest is timed from where it is.
        if (c.mode != Utterance::Mode::Silent)
            goSilent(positionMs());
    } else {
        c.durationMs = durationMs;
        c.waiting.start();
    }
    tick();
}

void UtteranceQueue::onAudioPlaying(quint64 seq, qint64 ns)
{
    if (!isCurrent(seq) || current->mode != Utterance::Mode::Waiting)
        return;
    current->mode = Utterance::Mode::Audio;
    current->playing.start();
    display.started(*current);
    if (firstAudioProbe)
        firstAudioProbe(current->request.text, current->request.speakNs, ns);
    tick();
}

void UtteranceQueue::onAudioSilent(quint64 seq)
{
    if (!isCurrent(seq) || current->mode != Utterance::Mode::Waiting)
        return;
    goSilent(0);
    tick();
}

void UtteranceQueue::onAudioFinished(quint64 seq)
{
    if (!isCurrent(seq))
        return;
    current->audioDone = true;
    tick();
}

void UtteranceQueue::onAudioLost(quint64 seq, qint64 playedUs)
{
    if (!isCurrent(seq) || current->mode != Utterance::Mode::Audio)
        return;
    // The rest of the utterance goes on, unheard, from where the sound stopped.
    goSilent(playedUs / 1000);
    tick();
}

void UtteranceQueue::outputChanged(AudioOutput::State state, const QString &detail)
{
    post([state, detail] {
        const QString line = u"audio: %1 (%2)"_s.arg(outputStateText(state), detail);
        // Why the child hears nothing though a server is there: a warning, which the log shows
        // unless told not to; once, when it begins.
        if (state == AudioOutput::State::NotStarting)
            qCWarning(lcSpeech).noquote() << line;
        else
            qCDebug(lcSpeech).noquote() << line;
    });
}

} // namespace speech
