// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/reading/numberreading.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks how numbers inside a Portuguese text become words, and how a place in the spoken text
// leads back to the written one. Qt Test runs reading() once for each row that reading_data() adds
// and compares whole strings, so blanks and line breaks count as much as the words. The position
// check goes through readAloud() instead and asks the Reading for the source end at chosen places
// in the voice text. The cases share no state.
class TestNumberReading : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("voice");

        // What the program itself speaks.
        QTest::newRow("practice question with blank signs")
                << u"Quanto é  7 mais  2 ?"_s << u"Quanto é  sete mais  dois ?"_s;
        QTest::newRow("positive result with its sign blank") << u" 12"_s << u" doze"_s;
        QTest::newRow("negative result") << u"-2"_s << u"menos dois"_s;
        QTest::newRow("decimal point") << u" 2.5"_s << u" dois vírgula cinco"_s;
        QTest::newRow("no zero before the point, negative")
                << u"-.25"_s << u"menos zero vírgula vinte e cinco"_s;
        QTest::newRow("no zero before the point, blank sign")
                << u" .5 ao quadrado"_s << u" zero vírgula cinco ao quadrado"_s;
        QTest::newRow("square announcement")
                << u" 1.5 ao quadrado"_s << u" um vírgula cinco ao quadrado"_s;
        QTest::newRow("decimal comma of a pt-BR system")
                << u" é igual a 2,25"_s << u" é igual a dois vírgula vinte e cinco"_s;
        QTest::newRow("square root sentence") << u"9 é igual a 3"_s << u"nove é igual a três"_s;
        QTest::newRow("scientific notation") << u" 1E+16"_s << u" um vezes dez elevado a dezesseis"_s;
        QTest::newRow("scientific notation without sign slot")
                << u"1E+32"_s << u"um vezes dez elevado a trinta e dois"_s;
        // Mantissa and exponent are read apart: 2.5, then -05 without its leading zero. The minus
        // of an exponent is spoken, the plus of 1E+16 is not.
        QTest::newRow("negative exponent with leading zero")
                << u"2.5E-05"_s << u"dois vírgula cinco vezes dez elevado a menos cinco"_s;
        // Thirteen decimals are read one by one, while the three of 0.125 below make one number.
        QTest::newRow("long fraction digit by digit")
                << u"-17.7777777777778"_s
                << u"menos dezessete vírgula sete sete sete sete sete sete sete sete sete sete sete sete oito"_s;
        // Without the spoken zero, 0,05 would sound like 0,5.
        QTest::newRow("zero after the comma is said") << u"0,05"_s << u"zero vírgula zero cinco"_s;
        QTest::newRow("three decimals as a number")
                << u"0.125"_s << u"zero vírgula cento e vinte e cinco"_s;
        QTest::newRow("infinity") << u" é igual a -Infinito"_s << u" é igual a menos Infinito"_s;
        QTest::newRow("not a number") << u"NaN"_s << u"não é um número"_s;

        // Texts with no number, or with punctuation that only looks like one.
        QTest::newRow("words only") << u"Dividido por "_s << u"Dividido por "_s;
        QTest::newRow("line break kept") << u"Olá\r\nAna"_s << u"Olá\r\nAna"_s;
        QTest::newRow("comma between words is not decimal")
                << u"Muito bem, 3 acertos."_s << u"Muito bem, três acertos."_s;
        QTest::newRow("full stop after a number") << u"São 5."_s << u"São cinco."_s;
        QTest::newRow("hyphen inside a word is not a sign") << u"guarda-chuva"_s << u"guarda-chuva"_s;
        QTest::newRow("digits glued to a name get a blank") << u"Ana2"_s << u"Ana dois"_s;
        QTest::newRow("E after a number that is no exponent")
                << u"3E são letras"_s << u"três E são letras"_s;

        // Whole numbers as a Brazilian reads them.
        QTest::newRow("hundred alone") << u"100"_s << u"cem"_s;
        QTest::newRow("hundred and one") << u"101"_s << u"cento e um"_s;
        QTest::newRow("thousand and a hundred") << u"1100"_s << u"mil e cem"_s;
        // 1100 ends in a round hundred and takes "e" after "mil"; 1110 ends in 110 and does not.
        QTest::newRow("thousand without e before a hundreds group") << u"1110"_s << u"mil cento e dez"_s;
        QTest::newRow("round thousands joined with e") << u"1200000"_s << u"um milhão e duzentos mil"_s;
        QTest::newRow("millions plural") << u"2000001"_s << u"dois milhões e um"_s;
        // The groups are 123, 456, 789, 012 and 345; the fourth loses its zero and is read "doze
        // mil".
        QTest::newRow("fifteen digits of the display")
                << u"123456789012345"_s
                << u"cento e vinte e três trilhões quatrocentos e cinquenta e seis bilhões setecentos e oitenta e nove milhões doze mil trezentos e quarenta e cinco"_s;
        // Nineteen digits go past the trillions, so they are read one by one.
        QTest::newRow("more digits than groups have names")
                << u"1234567890123456789"_s
                << u"um dois três quatro cinco seis sete oito nove zero um dois três quatro cinco seis sete oito nove"_s;
        // Read as a value this would be plain "sete" and the zeros would be lost.
        QTest::newRow("leading zeros said") << u"007"_s << u"zero zero sete"_s;
    }
    void reading()
    {
        QFETCH(QString, text);
        QFETCH(QString, voice);
        QCOMPARE(speech::readNumbers(text).text, voice);
    }

    // The balloon follows the voice: a number counts as said once its words have started.
    void sourcePositionFollowsVoice()
    {
        const QString text = u"Quanto é  7 mais  2 ?"_s;
        const speech::Reading r = speech::readAloud(text);
        const qsizetype seteStart = r.text.indexOf(u"sete"_s);
        // Both texts are alike up to here, so "sete" and 7 both start at 10. At its start the
        // number is not yet said: 10 gives 10.
        QCOMPARE(r.sourceEnd(seteStart), text.indexOf(u'7'));
        // Two letters into "sete" the whole digit counts as said: 12 gives 11.
        QCOMPARE(r.sourceEnd(seteStart + 2), text.indexOf(u'7') + 1);
        // After the number the offsets differ by the three letters gained: the end of "mais" is 19
        // in the voice text and 16 in the source.
        QCOMPARE(r.sourceEnd(r.text.indexOf(u"mais"_s) + 4), text.indexOf(u"mais"_s) + 4);
        QCOMPARE(r.sourceEnd(r.text.size()), text.size());
    }
};

QTEST_GUILESS_MAIN(TestNumberReading)
#include "test_numberreading.moc"
