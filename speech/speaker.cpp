#include "speaker.h"

#include "logging.h"

#include <QMetaObject>

namespace speech {

using namespace Qt::StringLiterals;

struct SpeakerThread::Worker
{
    explicit Worker(SpeakerThread &t) : thread(t), audio(t.m_events) {}

    SpeakerThread &thread;
    AudioOutput audio;
    Voice voice;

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
        thread.m_events.voiceReady(true, u"pt-br, %1 Hz"_s.arg(voice.sampleRate()));
    }

    bool stopped(quint64 seq) const { return thread.m_ending || seq <= thread.m_stopped; }

    void speak(quint64 seq, const QString &text, const QString &language, const CharacterArt::Voice &style)
    {
        if (stopped(seq))
            return;
        if (!voice.isReady() || !(voice.setLanguage(language) || voice.setLanguage(u"pt-br"_s))) {
            thread.m_events.voiceDone(seq, -1);
            return;
        }
        voice.setStyle(style);
        audio.begin(seq, voice.sampleRate());
        const qint64 samples = voice.synthesize(text, [&](const qint16 *pcm, int count, const QList<VoiceEvent> &events) {
            if (stopped(seq))
                return false;
            if (!events.isEmpty())
                thread.m_events.voiceEvents(seq, events);
            audio.write(seq, pcm, count);
            return true;
        });
        if (stopped(seq)) {
            audio.cancel(seq);
            return;
        }
        if (samples < 0) {
            audio.cancel(seq);
            thread.m_events.voiceDone(seq, -1);
            return;
        }
        audio.end(seq);
        thread.m_events.voiceDone(seq, samples * 1000 / voice.sampleRate());
    }
};

SpeakerThread::SpeakerThread(SpeakerEvents &events)
    : m_events(events)
    , m_context(new QObject)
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
                          const CharacterArt::Voice &style)
{
    QMetaObject::invokeMethod(m_context, [this, seq, text, language, style] {
        if (m_worker)
            m_worker->speak(seq, text, language, style);
    });
}

void SpeakerThread::stop(quint64 seq)
{
    quint64 old = m_stopped.load();
    while (old < seq && !m_stopped.compare_exchange_weak(old, seq)) {
    }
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
