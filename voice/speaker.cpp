// SPDX-License-Identifier: GPL-3.0-or-later
// The speech thread: the Synthesizer and the AudioOutput on a thread of their own, and its reports
// to the stage.
#include "voice/speaker.h"

#include "voice/logging.h"

#include <QMetaObject>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace speech {

using namespace Qt::StringLiterals;

namespace {

// A voice makes "no sound" for a text when less than this much of what it made rises above a
// whisper. A real word lasts well over 100 ms; a voice whose dictionary is missing makes about 7 ms
// of silence for a whole sentence.
constexpr int audibleMsAtLeast = 50;
constexpr int audibleLevel = 300; // of 32767

// Whether the text holds anything to say; punctuation and blanks alone may rightly make no sound.
bool hasWords(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

qint64 audibleSamples(const qint16 *pcm, int count)
{
    return std::count_if(pcm, pcm + count, [](qint16 s) { return std::abs(int(s)) >= audibleLevel; });
}

// espeak-ng begins most sentences with up to 55 ms of digital silence (a pause of its own, or the
// closure of a first "k" or "t"). It is left out, so that the first sound is played as soon as it
// is made; the events' times move back with it, so the balloon and the mouth still follow the
// sound. Anything above this level is sound.
constexpr int silenceLevel = 16;

// Steps `pcm` over the silence it begins with: how many samples were left out.
int leaveOutSilence(const qint16 *&pcm, int &count)
{
    const qint16 *first =
            std::find_if(pcm, pcm + count, [](qint16 v) { return std::abs(int(v)) > silenceLevel; });
    const int n = int(first - pcm);
    count -= n;
    pcm = first;
    return n;
}

// How many of the voice's chunks (100 ms of sound each) go by between two reports of events.
constexpr int eventBatchChunks = 4;

// The events of a chunk, their times counted from the first sound.
QList<VoiceEvent> fromFirstSound(QList<VoiceEvent> events, qint64 leftOutMs)
{
    for (VoiceEvent &e : events)
        e.audioMs = int(qMax<qint64>(0, e.audioMs - leftOutMs));
    return events;
}

// A text that ends in a blank after a word goes on in the next one ("Igual a ", then the result).
// The voice says it with a word after it, heard up to where that word begins: so it keeps the
// reading of a phrase that goes on (an unstressed, short "a", no fall), where on its own it would
// end as a sentence does.
const QString goesOnWith = u"dois"_s;
// The sound is faded out over its last milliseconds there, so that the cut makes no click.
constexpr int goesOnFadeMs = 8;

void fadeOut(qint16 *pcm, int count, int fade)
{
    fade = std::min(fade, count);
    for (int i = 0; i < fade; ++i)
        pcm[count - fade + i] = qint16(int(pcm[count - fade + i]) * (fade - i) / (fade + 1));
}

bool goesOn(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return end < text.size() && end > 0 && text[end - 1].isLetter();
}

// The events with the text positions of the text as the stage gave it, before the voice's grapheme
// joiners and respellings went in (`inserted` and `removed`, in order: voice/reading/pronunciation.h).
QList<VoiceEvent> beforeJoiners(QList<VoiceEvent> events, const QList<qsizetype> &inserted,
                                const QList<qsizetype> &removed)
{
    if (inserted.isEmpty() && removed.isEmpty())
        return events;
    auto back = [&](int position) {
        return position
                - int(std::lower_bound(inserted.begin(), inserted.end(), position) - inserted.begin())
                + int(std::upper_bound(removed.begin(), removed.end(), position) - removed.begin());
    };
    for (VoiceEvent &e : events) {
        if (e.kind != VoiceEvent::Word)
            continue;
        const int start = back(e.textPosition);
        e.textLength = back(e.textPosition + e.textLength) - start;
        e.textPosition = start;
    }
    return events;
}

} // namespace

struct SpeakerThread::Worker
{
    explicit Worker(SpeakerThread &t) : thread(t), audio(t.m_events) { }

    SpeakerThread &thread;
    AudioOutput audio;
    Synthesizer voice;
    // The voice was found to make no sound: from then on every utterance goes without it.
    bool silent = false;

    void start()
    {
        // The connection first: it is made by libpulse's thread while espeak-ng loads here.
        audio.connectEarly();
        QString reason;
        if (!voice.initialize(&reason)) {
            thread.m_events.voiceReady(false, reason);
            return;
        }
        if (!voice.setLanguage(u"pt-br"_s)) {
            thread.m_events.voiceReady(false, u"espeak-ng has no Brazilian Portuguese voice"_s);
            return;
        }
        // espeak-ng takes a voice whose data is damaged without a word to the program, and then
        // makes a few milliseconds of silence for every sentence: it is heard once before it is
        // trusted (a word costs well under a millisecond to make).
        qint64 audible = 0;
        voice.synthesize(u"Olá"_s, [&](const qint16 *pcm, int count, const QList<VoiceEvent> &) {
            audible += audibleSamples(pcm, count);
            return true;
        });
        if (const QString fault = silenceFault(audible, u"Olá"_s); !fault.isEmpty()) {
            thread.m_events.voiceSilent(fault);
            return;
        }
        thread.m_events.voiceReady(true, u"pt-br, %1 Hz"_s.arg(voice.sampleRate()));
    }

    // A voice that makes no sound for a text with words is treated as missing: every later
    // utterance goes at reading pace without it. Returns what is wrong, once.
    QString silenceFault(qint64 audible, const QString &text)
    {
        if (silent || !hasWords(text) || audible * 1000 >= qint64(audibleMsAtLeast) * voice.sampleRate())
            return {};
        silent = true;
        return u"the %1 voice makes no sound (%2); speaking without it at reading pace"_s.arg(
                voice.language(), voice.dataFault());
    }

    bool stopped(quint64 seq) const { return thread.m_ending || seq <= thread.m_stopped; }

    // `said`, a text that goes on in the next one, said with a word after it and handed to `play`
    // up to where that word begins, faded out there. The voice makes it whole first (a phrase
    // takes it a millisecond or two): -1, with nothing played, when it cannot be cut.
    qint64 goingOn(quint64 seq, const QString &said, const Synthesizer::Chunk &play)
    {
        std::vector<qint16> pcm;
        QList<VoiceEvent> events;
        qint64 end = -1;
        const qint64 made = voice.synthesize(
                said + goesOnWith, [&](const qint16 *p, int count, const QList<VoiceEvent> &e) {
                    for (const VoiceEvent &event : e) {
                        if (end < 0 && event.kind == VoiceEvent::Word
                            && event.textPosition >= said.size())
                            end = qint64(event.audioMs) * voice.sampleRate() / 1000;
                        if (end < 0)
                            events << event;
                    }
                    pcm.insert(pcm.end(), p, p + count);
                    return !stopped(seq) && (end < 0 || qint64(pcm.size()) < end);
                });
        if (made < 0 || end < 0 || end > qint64(pcm.size()) || stopped(seq))
            return -1;
        pcm.resize(size_t(end));
        fadeOut(pcm.data(), int(end), voice.sampleRate() * goesOnFadeMs / 1000);
        play(pcm.data(), int(end), events);
        return end;
    }

    void speak(quint64 seq, const QString &text, const QString &language, const VoiceSettings &style)
    {
        if (stopped(seq))
            return;
        if (silent || !voice.isReady()
            || !(voice.setLanguage(language) || voice.setLanguage(u"pt-br"_s))) {
            thread.m_events.voiceDone(seq, -1);
            return;
        }
        voice.setStyle(style);
        audio.begin(seq, voice.sampleRate());
        QList<qsizetype> inserted, removed;
        const QString said = voice.withTaps(text, &inserted, &removed);
        qint64 audible = 0;
        qint64 leftOut = 0; // samples of leading silence
        bool sounding = false;
        // The events go to the stage a few chunks at a time (the first at once): the voice runs far
        // ahead of the sound, and each report wakes the user-interface thread.
        QList<VoiceEvent> unsent;
        int chunks = 0;
        const Synthesizer::Chunk play = [&](const qint16 *pcm, int count,
                                            const QList<VoiceEvent> &events) {
            if (stopped(seq))
                return false;
            if (!sounding) {
                leftOut += leaveOutSilence(pcm, count);
                sounding = count > 0;
            }
            audible += audibleSamples(pcm, count);
            unsent += fromFirstSound(beforeJoiners(events, inserted, removed),
                                     leftOut * 1000 / voice.sampleRate());
            if (!unsent.isEmpty() && chunks++ % eventBatchChunks == 0)
                thread.m_events.voiceEvents(seq, std::exchange(unsent, {}));
            if (count > 0)
                audio.write(seq, pcm, count);
            return true;
        };
        qint64 samples = goesOn(text) ? goingOn(seq, said, play) : -1;
        if (samples < 0 && !stopped(seq))
            samples = voice.synthesize(said, play);
        if (stopped(seq)) {
            audio.cancel(seq);
            return;
        }
        if (!unsent.isEmpty())
            thread.m_events.voiceEvents(seq, std::exchange(unsent, {}));
        const QString fault = samples < 0 ? QString() : silenceFault(audible, text);
        if (samples < 0 || !fault.isEmpty()) {
            audio.cancel(seq);
            thread.m_events.voiceDone(seq, -1);
            if (!fault.isEmpty())
                thread.m_events.voiceSilent(fault);
            return;
        }
        audio.end(seq);
        thread.m_events.voiceDone(seq, (samples - leftOut) * 1000 / voice.sampleRate());
    }
};

SpeakerThread::SpeakerThread(SpeakerEvents &events) : m_events(events), m_context(new QObject)
{
    m_thread.setObjectName(u"bolachim-voice"_s);
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
    QMetaObject::invokeMethod(m_context, [this] {
        m_worker = std::make_unique<Worker>(*this);
        m_audio = &m_worker->audio;
        m_worker->start();
    });
}

SpeakerThread::~SpeakerThread()
{
    m_ending = true;
    QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_audio = nullptr;
                m_worker.reset();
            },
            Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void SpeakerThread::speak(quint64 seq, const QString &text, const QString &language,
                          const VoiceSettings &style)
{
    QMetaObject::invokeMethod(m_context, [this, seq, text, language, style] {
        if (m_worker)
            m_worker->speak(seq, text, language, style);
    });
}

void SpeakerThread::stop(quint64 seq)
{
    quint64 old = m_stopped.load();
    while (old < seq && !m_stopped.compare_exchange_weak(old, seq)) { }
    QMetaObject::invokeMethod(m_context, [this, seq] {
        if (m_worker)
            m_worker->audio.cancel(seq);
    });
}

qint64 SpeakerThread::playedUs(quint64 seq) const
{
    const AudioOutput *audio = m_audio.load();
    return audio ? audio->playedUs(seq) : 0;
}

} // namespace speech
