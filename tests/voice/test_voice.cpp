// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/synthesizer.h"

#include "tests/voice/brazilianvoice.h"
#include "voice/reading/numberreading.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

class TestVoice : public QObject
{
    Q_OBJECT

    speech::Synthesizer voice;

    // The words of `text` as the voice's word events give them, in order.
    QStringList spokenWords(const QString &text)
    {
        QStringList words;
        voice.synthesize(text, [&](const qint16 *, int, const QList<speech::VoiceEvent> &events) {
            for (const speech::VoiceEvent &e : events)
                if (e.kind == speech::VoiceEvent::Word)
                    words << text.mid(e.textPosition, e.textLength);
            return true;
        });
        return words;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString cannot = startBrazilianVoice(voice); !cannot.isEmpty())
            QSKIP(qPrintable(cannot));
    }

    // The real voice makes sound, and events that move the mouth and follow the words.
    void speaksWithEvents()
    {
        const QString text = u"Quanto é sete mais dois?"_s;
        QList<qint16> pcm;
        QList<speech::VoiceEvent> events;
        const qint64 samples =
                voice.synthesize(text, [&](const qint16 *s, int n, const QList<speech::VoiceEvent> &e) {
                    for (int i = 0; i < n; ++i)
                        pcm.append(s[i]);
                    events.append(e);
                    return true;
                });
        QCOMPARE(samples, pcm.size());
        const double seconds = double(samples) / voice.sampleRate();
        QVERIFY2(seconds > 0.8 && seconds < 5, qPrintable(QString::number(seconds)));

        double energy = 0;
        for (qint16 s : std::as_const(pcm))
            energy += double(s) * s;
        const double rms = std::sqrt(energy / pcm.size());
        QVERIFY2(rms > 500, qPrintable(QString::number(rms))); // well above silence, out of 32767

        QSet<speech::Viseme> mouths;
        QStringList words;
        int lastMs = 0;
        for (const speech::VoiceEvent &e : std::as_const(events)) {
            QVERIFY(e.audioMs >= lastMs);
            lastMs = e.audioMs;
            if (e.kind == speech::VoiceEvent::Phoneme)
                mouths.insert(e.viseme);
            else
                words << text.mid(e.textPosition, e.textLength);
        }
        QVERIFY(mouths.contains(speech::Viseme::Open)); // quAnto, mAis
        QVERIFY(mouths.contains(speech::Viseme::Wide)); // sEte
        QVERIFY(mouths.contains(speech::Viseme::Closed)); // Mais, and the pauses
        QCOMPARE(words, QStringList({ u"Quanto"_s, u"é"_s, u"sete"_s, u"mais"_s, u"dois"_s }));
        QVERIFY(lastMs <= seconds * 1000 + 50);
    }

    // A word position counts in the text's own characters, also after accents.
    void wordPositionsAfterAccents()
    {
        QCOMPARE(spokenWords(u"Olá, você é ótimo!"_s),
                 QStringList({ u"Olá"_s, u"você"_s, u"é"_s, u"ótimo"_s }));
    }

    // The marks the reading puts into words for their sound keep each word one word.
    void readingKeepsWordsWhole()
    {
        // With the grapheme joiners of its taps: after the t of "três" and "quatro", the r of "Vírgula".
        const QString said = voice.withTaps(speech::readAloud(u"Quanto é  3 mais  4 ? Vírgula"_s).text);
        QCOMPARE(said.count(QChar(u'\u034F')), 3);
        const QStringList words = spokenWords(said);
        QCOMPARE(words, said.split(QRegularExpression(u"[ ?]+"_s), Qt::SkipEmptyParts));
        QCOMPARE(words.size(), 6);
    }

    // A control character in a text, a NUL above all, is a blank to the voice: the whole greeting
    // of a name pasted with one is heard, as the balloon shows it.
    void controlCharactersDoNotCutTheText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("NUL") << u"Ana"_s + QChar(0) + u"Bia"_s;
        QTest::newRow("escape") << u"Ana\u001bBia"_s;
        QTest::newRow("line break") << u"Ana\nBia"_s;
        QTest::newRow("bell and a C1 control") << u"Ana\u0007\u009bBia"_s;
    }
    void controlCharactersDoNotCutTheText()
    {
        QFETCH(QString, name);
        const QString greeting = u"Olá "_s + name + u". Eu sou o Bolachim."_s;
        const speech::Reading reading = speech::readAloud(greeting);
        QVERIFY(reading.text.contains(name));
        const QStringList words = spokenWords(reading.text);
        QCOMPARE(words.mid(1, 2), QStringList({ u"Ana"_s, u"Bia"_s }));
        QCOMPARE(words.last(), u"Bolachim"_s);
        // Said as the same name with a blank, without a sound of its own.
        QCOMPARE(voice.phonemes(reading.text), voice.phonemes(u"Olá Ana Bia. Eu sou o Bolachim."_s));
    }

    void stopsWhenAsked()
    {
        int chunks = 0;
        const qint64 samples = voice.synthesize(
                u"Vamos brincar um pouco com Soma! Vamos brincar mais."_s,
                [&](const qint16 *, int, const QList<speech::VoiceEvent> &) { return ++chunks < 3; });
        QCOMPARE(chunks, 3);
        QVERIFY(samples < voice.sampleRate()); // far less than the sentence
    }

    // espeak-ng is one per process: a second voice refuses instead of sharing it.
    void onlyOneVoicePerProcess()
    {
        speech::Synthesizer second;
        QString reason;
        QVERIFY(!second.initialize(&reason));
        QVERIFY(!reason.isEmpty());
        QVERIFY(voice.isReady());
    }

    void visemes_data()
    {
        QTest::addColumn<QString>("phoneme");
        QTest::addColumn<speech::Viseme>("viseme");
        QTest::newRow("pause closes the lips") << u"_:"_s << speech::Viseme::Closed;
        QTest::newRow("m") << u"m"_s << speech::Viseme::Closed;
        QTest::newRow("nasal a opens") << u"&~"_s << speech::Viseme::Open;
        QTest::newRow("open e") << u"E"_s << speech::Viseme::Wide;
        QTest::newRow("open o") << u"O"_s << speech::Viseme::Round;
        QTest::newRow("u") << u"U"_s << speech::Viseme::Narrow;
        QTest::newRow("v") << u"v"_s << speech::Viseme::LipBite;
        QTest::newRow("tch") << u"tS"_s << speech::Viseme::Other;
    }
    void visemes()
    {
        QFETCH(QString, phoneme);
        QFETCH(speech::Viseme, viseme);
        QCOMPARE(speech::visemeForPhoneme(phoneme), viseme);
    }
};

QTEST_GUILESS_MAIN(TestVoice)
#include "test_voice.moc"
