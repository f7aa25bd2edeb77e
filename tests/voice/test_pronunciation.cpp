// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/reading/numberreading.h"
#include "voice/reading/pronunciation.h"

#include <QHash>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The readings below write the grapheme joiner as "|".
QString joined(QString reading)
{
    return reading.replace(u'|', QChar(speech::graphemeJoiner));
}

// A voice that knows the phonemes of a few spellings (as espeak-ng 1.51 says them, "|" for the
// joiner) and says anything else as nothing it would accept; it counts the questions.
struct FakeVoice
{
    QHash<QString, QString> said;
    int asked = 0;

    FakeVoice()
    {
        const std::pair<const char16_t *, const char16_t *> known[] = {
            { u"Leonardo", u"l.,e.o.n.'a.*.@-.d.U" },
            { u"Leonar|do", u"l.,e.o.n.'a.*.d.U" },
            // The joiner alone closes the open e; the accent keeps it but makes "ie" one syllable;
            // a joiner before the accented vowel keeps the syllables apart.
            { u"Pietro", u"p.,i.;.'E.t.R.U" },
            { u"Piet|ro", u"p.,i.;.'e.t.*.U" },
            { u"Piét|ro", u"p.j.'E.t.*.U" },
            { u"Pi|ét|ro", u"p.,i.;.'E.t.*.U" },
            { u"Bernardo", u"b.,e.*.@-.n.'a.*.@-.d.U" },
            { u"Ber|nar|do", u"b.,e.*.n.'a.*.d.U" },
            // Every placement adds a syllable.
            { u"Márcia", u"m.'a.*.@-.s.j.&" },
            { u"Már|cia", u"m.'a.*.s.i.;.&" },
            { u"Pedro", u"p.'e.d.R.U" },
            { u"Ped|ro", u"p.'e.d.*.U" },
            { u"Carla", u"k.'a.*.l.&" },
        };
        for (const auto &[spelling, phonemes] : known)
            said.insert(joined(QString::fromUtf16(spelling)), QString::fromUtf16(phonemes));
    }
    speech::WordPhonemes phonemes()
    {
        return [this](const QString &word) {
            ++asked;
            return said.value(word, u"?"_s);
        };
    }
};
} // namespace

class TestPronunciation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void word_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("reading");
        QTest::newRow("a word that needs nothing") << u"três"_s << u"três"_s;
        QTest::newRow("capitals read as a word") << u"TRÊS"_s << u"Três"_s;
        QTest::newRow("nasal o") << u"Soma"_s << u"Sõma"_s;
        QTest::newRow("name without its accent") << u"Julia"_s << u"Júlia"_s;
        QTest::newRow("name in lower case without its accent") << u"joao"_s << u"joão"_s;
        QTest::newRow("name in capitals without its accent") << u"HELOISA"_s << u"Heloísa"_s;
        QTest::newRow("name with its accent needs nothing") << u"Júlia"_s << u"Júlia"_s;
        QTest::newRow("foreign spelling") << u"Theo"_s << u"Téo"_s;
        QTest::newRow("foreign spelling in capitals") << u"BRYAN"_s << u"Bráian"_s;
        QTest::newRow("Thiago with tch") << u"Thiago"_s << u"Tiago"_s;
        QTest::newRow("a name no rule mends") << u"MARCIA"_s << u"Már|cia"_s;
        QTest::newRow("name in capitals") << u"ANA"_s << u"Ana"_s;
        QTest::newRow("accented name in capitals") << u"JOÃO"_s << u"João"_s;
        QTest::newRow("two letters in capitals") << u"LU"_s << u"Lu"_s;
        QTest::newRow("one capital letter stays") << u"A"_s << u"A"_s;
        QTest::newRow("mixed case stays") << u"NaN"_s << u"NaN"_s;
        QTest::newRow("only the whole word") << u"Joaos"_s << u"Joaos"_s;
    }
    void word()
    {
        QFETCH(QString, word);
        QFETCH(QString, reading);
        QCOMPARE(speech::wordReading(word), joined(reading));
    }

    void reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("voice");
        QTest::newRow("goodbye to a name in capitals") << u"Tchau ANA"_s << u"Tchau Ana"_s;
        QTest::newRow("question") << u"Quanto é  3 mais  4 ?"_s << u"Quanto é  três mais  quatro ?"_s;
        QTest::newRow("number words too") << u"-3.14"_s << u"menos três vírgula quatorze"_s;
        QTest::newRow("punctuation and line breaks stay")
                << u"Olá, joao!\r\nEu sou o Bolachim"_s << u"Olá, joão!\r\nEu sou o Bolachim"_s;
        QTest::newRow("words between other characters") << u"(Soma!)"_s << u"(Sõma!)"_s;
        QTest::newRow("hyphenated name") << u"Tchau ANA-JULIA"_s << u"Tchau Ana-Júlia"_s;
        QTest::newRow("glued digits still apart") << u"ANA2"_s << u"Ana dois"_s;
        QTest::newRow("not a number still read") << u"NaN"_s << u"não é um número"_s;
        QTest::newRow("infinity") << u" é igual a -Infinito"_s << u" é igual a menos Infinito"_s;
    }
    void reading()
    {
        QFETCH(QString, text);
        QFETCH(QString, voice);
        QCOMPARE(speech::readAloud(text).text, joined(voice));
    }

    void taps_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<int>("questions");
        QTest::newRow("closing r") << u"Leonardo"_s << u"Leonar|do"_s << 2;
        QTest::newRow("consonant + r") << u"Pedro"_s << u"Ped|ro"_s << 2;
        QTest::newRow("two at once") << u"Bernardo"_s << u"Ber|nar|do"_s << 2;
        QTest::newRow("a vowel kept by its accent") << u"Pietro"_s << u"Pi|ét|ro"_s << 4;
        QTest::newRow("nothing mends it without a side effect") << u"Márcia"_s << u"Márcia"_s << 2;
        QTest::newRow("said right: one question") << u"Carla"_s << u"Carla"_s << 1;
        QTest::newRow("no r to get wrong: no question") << u"Henrique"_s << u"Henrique"_s << 0;
        QTest::newRow("a joiner already there") << u"Már|cia"_s << u"Már|cia"_s << 0;
    }
    void taps()
    {
        QFETCH(QString, word);
        QFETCH(QString, reading);
        QFETCH(int, questions);
        FakeVoice voice;
        QCOMPARE(speech::tapReading(joined(word), voice.phonemes()), joined(reading));
        QCOMPARE(voice.asked, questions);
    }

    // The joiners put in are told apart from those the text had, for the balloon to follow.
    void insertedJoiners()
    {
        FakeVoice voice;
        const QString text = joined(u"Tchau Pietro e Már|cia, Leonardo"_s);
        QList<qsizetype> inserted;
        const QString said = speech::rereadWords(
                text, [&](const QString &w) { return speech::tapReading(w, voice.phonemes()); },
                &inserted);
        QCOMPARE(said, joined(u"Tchau Pi|ét|ro e Már|cia, Leonar|do"_s));
        QCOMPARE(inserted, QList<qsizetype>({ 8, 11, 32 }));
    }

    void namesData_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("joao"); // what "joao" reads as, empty when the file is refused
        QTest::newRow("name and reading") << QByteArray("# names\nJoao\tJoão\nAna\n") << u"João"_s;
        QTest::newRow("lines that are not a name are left out")
                << QByteArray("Joao\tJoão\nAna Maria\tAna\nx\ty\tz\n3\n\tJoão\nJoao2\tJoão\n")
                << u"João"_s;
        QTest::newRow("not UTF-8") << QByteArray("Joao\tJo\xe3o\n") << QString();
        QTest::newRow("not text") << QByteArray("Joao\tJoão\n\0\n", 14) << QString();
        QTest::newRow("too large") << QByteArray("Joao\tJoão\n").append(300 * 1024, '#') << QString();
        QTest::newRow("no names") << QByteArray("# nothing\n\n") << QString();
    }
    void namesData()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, joao);
        QString error;
        const QHash<QString, QString> names = speech::parseNames(data, &error);
        QCOMPARE(names.value(u"joao"_s), joao);
        QCOMPARE(error.isEmpty(), !joao.isEmpty());
        if (!names.isEmpty())
            QCOMPARE(names.size(), 2);
    }

    // The program's own names data: read, large, and every name in it a name.
    void commonNames()
    {
        const QList<speech::Name> names = speech::commonNames();
        QVERIFY(names.size() > 300);
        const auto bryan = std::find_if(names.begin(), names.end(),
                                        [](const speech::Name &n) { return n.name == u"bryan"_s; });
        QVERIFY(bryan != names.end());
        QCOMPARE(bryan->reading, u"Bráian"_s);
    }

    // The balloon shows the text as written: a word the voice gets in another spelling counts as
    // said once the voice has started it, and the words after it keep their places.
    void sourcePositionFollowsVoice()
    {
        const QString text = u"Tchau THIAGO e Vírgula"_s;
        const speech::Reading r = speech::readAloud(text);
        QCOMPARE(r.text, u"Tchau Tiago e Vírgula"_s);
        const qsizetype tiago = r.text.indexOf(u"Tiago"_s);
        QCOMPARE(r.sourceEnd(tiago), text.indexOf(u"THIAGO"_s));
        QCOMPARE(r.sourceEnd(tiago + 1), text.indexOf(u"THIAGO"_s) + 6);
        QCOMPARE(r.sourceEnd(tiago + 5), text.indexOf(u"THIAGO"_s) + 6);
        QCOMPARE(r.sourceEnd(r.text.indexOf(u" e "_s) + 2), text.indexOf(u" e "_s) + 2);
        QCOMPARE(r.sourceEnd(r.text.size()), text.size());
    }
};

QTEST_GUILESS_MAIN(TestPronunciation)
#include "test_pronunciation.moc"
