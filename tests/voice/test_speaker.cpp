// SPDX-License-Identifier: GPL-3.0-or-later
// The speech thread with the real voice and no sound server: what it reports of each utterance.
#include "voice/speaker.h"

#include <QMutex>
#include <QTest>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// What the speech thread reported, from its own thread.
struct Reports : speech::SpeakerEvents
{
    QMutex mutex;
    std::atomic<bool> ready = false, started = false;
    QHash<quint64, qint64> durationMs;
    QHash<quint64, QList<speech::VoiceEvent>> events;

    void voiceReady(bool ok, const QString &) override
    {
        ready = ok;
        started = true;
    }
    void voiceEvents(quint64 seq, const QList<speech::VoiceEvent> &e) override
    {
        QMutexLocker lock(&mutex);
        events[seq] += e;
    }
    void voiceDone(quint64 seq, qint64 ms) override
    {
        QMutexLocker lock(&mutex);
        durationMs.insert(seq, ms);
    }
    void voiceSilent(const QString &) override { }
    void audioPlaying(quint64, qint64) override { }
    void audioSilent(quint64) override { }
    void audioFinished(quint64) override { }
    void audioLost(quint64, qint64) override { }
    void outputChanged(speech::AudioOutput::State, const QString &) override { }

    bool done(quint64 seq)
    {
        QMutexLocker lock(&mutex);
        return durationMs.contains(seq);
    }
};

} // namespace

class TestSpeaker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qputenv("PULSE_SERVER", "unix:/nonexistent/bolachim-test"); }

    // A text that goes on in the next one ("Igual a ", then the result) is said as a phrase that
    // goes on: shorter than the same words said as a sentence, and its events stay in its text.
    void phraseThatGoesOn()
    {
        Reports reports;
        speech::SpeakerThread thread(reports);
        QTRY_VERIFY_WITH_TIMEOUT(reports.started, 10000);
        if (!reports.ready)
            QSKIP("espeak-ng cannot speak Brazilian Portuguese here");
        const QString goesOn = u"Igual a "_s;
        const speech::VoiceSettings style{ 150, 62, 70 };
        thread.speak(1, goesOn, u"pt-br"_s, style);
        thread.speak(2, u"Igual a"_s, u"pt-br"_s, style);
        QTRY_VERIFY_WITH_TIMEOUT(reports.done(1) && reports.done(2), 10000);

        QMutexLocker lock(&reports.mutex);
        // The "a" at the end of a sentence is stressed and long and falls, then a pause follows.
        QVERIFY2(reports.durationMs[1] > 200 && reports.durationMs[1] + 80 < reports.durationMs[2],
                 qPrintable(u"%1 ms against %2 ms"_s.arg(reports.durationMs[1]).arg(reports.durationMs[2])));
        QStringList words;
        for (const speech::VoiceEvent &e : std::as_const(reports.events[1])) {
            QVERIFY(e.audioMs <= reports.durationMs[1]);
            if (e.kind == speech::VoiceEvent::Word)
                words << goesOn.mid(e.textPosition, e.textLength);
        }
        QCOMPARE(words, QStringList({ u"Igual"_s, u"a"_s }));
    }

    // Names the voice is given in another spelling, shorter ("Anna": "Ana"), longer ("Caleb":
    // "Calebe") or with taps ("Pietro"): its word events still name the text's own words.
    void respelledNamesKeepTheirWords()
    {
        Reports reports;
        speech::SpeakerThread thread(reports);
        QTRY_VERIFY_WITH_TIMEOUT(reports.started, 10000);
        if (!reports.ready)
            QSKIP("espeak-ng cannot speak Brazilian Portuguese here");
        const QString text = u"Olá Anna, Caleb, Pietro e Rebecca. Eu sou o Bolachim."_s;
        thread.speak(1, text, u"pt-br"_s, speech::VoiceSettings{ 150, 62, 70 });
        QTRY_VERIFY_WITH_TIMEOUT(reports.done(1), 10000);
        QMutexLocker lock(&reports.mutex);
        QStringList words;
        for (const speech::VoiceEvent &e : std::as_const(reports.events[1]))
            if (e.kind == speech::VoiceEvent::Word)
                words << text.mid(e.textPosition, e.textLength);
        QCOMPARE(words,
                 QStringList({ u"Olá"_s, u"Anna"_s, u"Caleb"_s, u"Pietro"_s, u"e"_s, u"Rebecca"_s,
                               u"Eu"_s, u"sou"_s, u"o"_s, u"Bolachim"_s }));
    }
};

QTEST_GUILESS_MAIN(TestSpeaker)
#include "test_speaker.moc"
