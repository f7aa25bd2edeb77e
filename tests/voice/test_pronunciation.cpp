// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/reading/numberreading.h"
#include "voice/reading/pronunciation.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The readings below write the grapheme joiner as "|".
QString joined(QString reading)
{
    return reading.replace(u'|', QChar(speech::graphemeJoiner));
}
} // namespace

class TestPronunciation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void word_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("reading");
        QTest::newRow("consonant + r") << u"três"_s << u"t|rês"_s;
        QTest::newRow("capital kept") << u"Três"_s << u"T|rês"_s;
        QTest::newRow("capitals read as a word") << u"TRÊS"_s << u"T|rês"_s;
        QTest::newRow("closing r") << u"Vírgula"_s << u"Vír|gula"_s;
        QTest::newRow("two joiners") << u"Bernardo"_s << u"Ber|nar|do"_s;
        QTest::newRow("nasal o") << u"Soma"_s << u"Sõma"_s;
        QTest::newRow("name without its accent") << u"Julia"_s << u"Júlia"_s;
        QTest::newRow("name in capitals without its accent") << u"HELOISA"_s << u"Heloísa"_s;
        QTest::newRow("name with its accent needs nothing") << u"Júlia"_s << u"Júlia"_s;
        QTest::newRow("Thiago with tch") << u"Thiago"_s << u"Tiago"_s;
        QTest::newRow("name in capitals") << u"ANA"_s << u"Ana"_s;
        QTest::newRow("accented name in capitals") << u"JOÃO"_s << u"João"_s;
        QTest::newRow("two letters in capitals") << u"LU"_s << u"Lu"_s;
        QTest::newRow("one capital letter stays") << u"A"_s << u"A"_s;
        QTest::newRow("mixed case stays") << u"NaN"_s << u"NaN"_s;
        QTest::newRow("other words stay") << u"pedra"_s << u"pedra"_s;
        QTest::newRow("only the whole word") << u"quatros"_s << u"quatros"_s;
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
        QTest::newRow("question") << u"Quanto é  3 mais  4 ?"_s << u"Quanto é  t|rês mais  quat|ro ?"_s;
        QTest::newRow("calculator point") << u"Vírgula"_s << u"Vír|gula"_s;
        QTest::newRow("number words too") << u"-3.14"_s << u"menos t|rês vír|gula quator|ze"_s;
        QTest::newRow("punctuation and line breaks stay")
                << u"Correto, parabéns!\r\nRealmente 3 mais 4 é 7"_s
                << u"Correto, parabéns!\r\nRealmente t|rês mais quat|ro é sete"_s;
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

    // The balloon shows the text as written: a word the voice gets in another spelling counts as
    // said once the voice has started it, and the words after it keep their places.
    void sourcePositionFollowsVoice()
    {
        const QString text = u"Tchau THIAGO e Vírgula"_s;
        const speech::Reading r = speech::readAloud(text);
        QCOMPARE(r.text, joined(u"Tchau Tiago e Vír|gula"_s));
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
