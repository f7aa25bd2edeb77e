// SPDX-License-Identifier: GPL-3.0-or-later
// Everything the program can say, read by the real voice with the character's settings: no trilled
// r after a consonant, no vowel put in after a closing r, no child's name spelled out letter by
// letter. The phonemes come from espeak-ng itself (Synthesizer::phonemes), so a new text or a new
// version of the voice data that brings a fault back shows here.
#include "calculator/engine/engine.h"
#include "characterfile/characterfile.h"
#include "core/numtext.h"
#include "drills/rules/problems.h"
#include "tests/voice/brazilianvoice.h"
#include "voice/reading/numberreading.h"
#include "voice/reading/pronunciation.h"
#include "voice/synthesizer.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Names as children type them: plain, without their accent, and in capitals.
const QStringList childNames = {
    u"Ana"_s,           u"ANA"_s,           u"BIA"_s,      u"LU"_s,      u"EVA"_s,
    u"IVO"_s,           u"LEO"_s,           u"GUI"_s,      u"João"_s,    u"JOÃO"_s,
    u"Maria Eduarda"_s, u"MARIA EDUARDA"_s, u"Luiza"_s,    u"Luisa"_s,   u"LUIZA"_s,
    u"Julia"_s,         u"Heloisa"_s,       u"Cecilia"_s,  u"Livia"_s,   u"Thiago"_s,
    u"THIAGO"_s,        u"Miguel"_s,        u"Helena"_s,   u"Alice"_s,   u"Laura"_s,
    u"Davi"_s,          u"Sofia"_s,         u"Lucas"_s,    u"Pedro"_s,   u"PEDRO"_s,
    u"Gabriel"_s,       u"Arthur"_s,        u"Bernardo"_s, u"Beatriz"_s, u"Bruno"_s,
    u"Guilherme"_s,     u"Carlos"_s,        u"Patricia"_s, u"Marcia"_s,  u"Vitoria"_s,
    u"Antonio"_s,
};

QString capitalised(const QString &name)
{
    QStringList words = name.toLower().split(u' ');
    for (QString &w : words)
        w[0] = w[0].toUpper();
    return words.join(u' ');
}

// Numbers the calculator can announce: every whole number up to 120, round ones, large ones with
// each group name, fractions, negatives and the exponent form.
QList<double> calculatorNumbers()
{
    QList<double> numbers;
    for (int n = 0; n <= 120; ++n)
        numbers << n;
    for (int n = 200; n <= 1000; n += 100)
        numbers << n;
    numbers << 999 << 1001 << 1100 << 1110 << 2014 << 13000 << 14014 << 300333 << 400444 << 1e6
            << 3000003 << 3.3e9 << 4.4e12 << 4.4e14 << 123456789012345 << 1e16 << 3.4e+31 << -3
            << -4.75 << -14 << 2.5 << 0.25 << 0.125 << 0.3 << 1.0 / 3 << 2.0 / 3 << 1.4142135623731
            << 1e-5 << -2.5e-5 << 32 << 212 << 37.7777777777778;
    return numbers;
}

// What the calculator's keys say, pressed on the calculator's own engine.
QStringList calculatorSentences()
{
    QStringList said;
    calculator::Engine e;
    for (int d = 0; d <= 9; ++d)
        said << e.digit(d);
    said << e.point() << e.clear() << e.clearAll() << e.toggleSign();
    for (const calculator::OperationKey &key : calculator::OperationKeys)
        said << e.operatorKey(key.operation);
    said << e.equals() << e.clearAll() << e.squareRoot() << e.square();
    for (double n : calculatorNumbers()) {
        said << SignedText(n) << u"Igual a "_s;
        said << SignedText(n) + u" ao quadrado"_s << u" é igual a "_s + NumberToText(n);
        said << NumberToText(n) + u" é igual a "_s + NumberToText(n);
    }
    return said;
}

// Every sentence of the practice screens, for every pair of digits they can ask.
QStringList practiceSentences()
{
    QStringList said;
    // What the screens say as they come up.
    for (const QString &title : { u"Soma!"_s, u"Subtração!"_s, u"Multiplicação!"_s, u"Divisão!"_s })
        said << title << u"Vamos brincar um pouco com "_s + title;
    said << u"Qual o seu nome?"_s << u"Calculadora"_s << u"Criado por Tobelin!"_s;
    for (const QString &name : childNames)
        said << u"Olá "_s + name + u". Eu sou o Bolachim."_s << u"Tchau "_s + name;
    using drills::Operation;
    for (Operation op : { Operation::Addition, Operation::Subtraction, Operation::Multiplication,
                          Operation::Division }) {
        for (int a = 1; a <= 9; ++a) {
            for (int b = 1; b <= 9; ++b) {
                if (!drills::acceptsPair(op, a, b))
                    continue;
                said << drills::questionText(op, a, b) << drills::praiseText(op, a, b)
                     << drills::correctionText(op, a, b);
            }
        }
    }
    return said;
}

// The phonemes of one word ("t.*.'e.s"), one by one, without their stress marks.
QStringList phonemesOf(QStringView word)
{
    QStringList out;
    for (QStringView p : word.split(u'.', Qt::SkipEmptyParts)) {
        while (!p.isEmpty() && (p.front() == u'\'' || p.front() == u',' || p.front() == u'%'))
            p = p.sliced(1);
        if (!p.isEmpty())
            out << p.toString();
    }
    return out;
}

bool isVowelOrGlide(const QString &phoneme)
{
    return QStringView(u"aeiouAEIOU&@6yjw;").contains(phoneme.front());
}

// What is wrong in the phonemes of a sentence, or nothing.
QString faultIn(const QString &phonemes)
{
    QStringList faults;
    for (QStringView word : QStringView(phonemes).split(u' ', Qt::SkipEmptyParts)) {
        const QStringList p = phonemesOf(word);
        for (qsizetype i = 1; i < p.size(); ++i) {
            if (p[i] == u"R" && !isVowelOrGlide(p[i - 1]))
                faults << u"trilled r after "_s + p[i - 1];
            if (p[i] == u"@-" && (p[i - 1] == u"*" || p[i - 1] == u"r" || p[i - 1] == u"R"))
                faults << u"a vowel after a closing r"_s;
        }
    }
    return faults.join(u", "_s);
}

} // namespace

class TestVocabulary : public QObject
{
    Q_OBJECT

    speech::Synthesizer voice;

    QString phonemes(const QString &text)
    {
        return voice.phonemes(voice.withTaps(speech::readAloud(text).text));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString cannot = startBrazilianVoice(voice); !cannot.isEmpty())
            QSKIP(qPrintable(cannot));
        const speech::CharacterFileResult file =
                speech::readCharacterFile(speech::builtInCharacterFolder() + u"/Snapper.acs"_s);
        QVERIFY2(file.ok(), qPrintable(file.error));
        const speech::CharacterArt *snapper = file.file.find(u"Snapper"_s);
        QVERIFY(snapper);
        voice.setStyle(snapper->voice);
    }

    void everySentenceSaidRight()
    {
        QStringList sentences = practiceSentences() + calculatorSentences();
        sentences.removeDuplicates();
        QVERIFY(sentences.size() > 600);
        QStringList wrong;
        for (const QString &s : std::as_const(sentences)) {
            const QString p = phonemes(s);
            QVERIFY2(!p.isEmpty() || s.trimmed().isEmpty(), qPrintable(s));
            if (const QString fault = faultIn(p); !fault.isEmpty())
                wrong << u"%1 → %2: %3"_s.arg(s, p, fault);
        }
        // Qt Test cuts long messages: the count, and the first few.
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(u"%1 of %2 sentences:\n"_s.arg(wrong.size()).arg(sentences.size())
                            + wrong.mid(0, 4).join(u'\n')));
    }

    // Every name of the names data, as typed and in capitals.
    void everyCommonNameSaidRight()
    {
        const QList<speech::Name> names = speech::commonNames();
        QVERIFY(names.size() > 300);
        QStringList wrong;
        for (const speech::Name &n : names) {
            for (const QString &typed : { n.name, n.name.toUpper() }) {
                const QString p = phonemes(typed);
                if (const QString fault = faultIn(p); !fault.isEmpty())
                    wrong << u"%1 → %2: %3"_s.arg(typed, p, fault);
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(u"%1 names:\n"_s.arg(wrong.size()) + wrong.join(u'\n')));
    }

    // Names that are not in the names data, so that only the rule for taps and closing r can make
    // them right, as children type them: in capitals, in lower case, without their accent. The
    // stressed syllable is counted from the end (2 for "PE-tra").
    void namesAsTyped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("stressed");
        QTest::newRow("PETRA") << u"PETRA"_s << 2;
        QTest::newRow("petra") << u"petra"_s << 2;
        QTest::newRow("NORBERTO") << u"NORBERTO"_s << 2;
        QTest::newRow("norberto") << u"norberto"_s << 2;
        QTest::newRow("GERTRUDES") << u"GERTRUDES"_s << 2;
        QTest::newRow("isidro") << u"isidro"_s << 2;
        QTest::newRow("Cassandra") << u"Cassandra"_s << 2;
        QTest::newRow("BRÍGIDA") << u"BRÍGIDA"_s << 3;
        QTest::newRow("ADRIEL") << u"ADRIEL"_s << 1;
        QTest::newRow("cristovao") << u"cristovao"_s << 1;
    }
    void namesAsTyped()
    {
        QFETCH(QString, name);
        QFETCH(int, stressed);
        for (const speech::Name &n : speech::commonNames())
            QVERIFY2(n.name != name.toLower(), "a name of the names data tests the data, not the rule");
        const QString p = phonemes(u"Tchau "_s + name);
        QVERIFY2(faultIn(p).isEmpty(), qPrintable(p + u": "_s + faultIn(p)));
        // The vowels of the name, one a syllable, and which one is stressed.
        int syllables = 0, stress = -1;
        for (QStringView phoneme : QStringView(p).split(u' ').back().split(u'.')) {
            if (phoneme.startsWith(u'\''))
                stress = syllables;
            const QStringList bare = phonemesOf(phoneme);
            if (!bare.isEmpty() && QStringView(u"aeiouAEIOU&6y").contains(bare.front().front()))
                ++syllables;
        }
        QVERIFY2(stress >= 0, qPrintable(p));
        QCOMPARE(syllables - stress, stressed);
    }

    // The words of the program's own sentences are no foreign names: none is respelled.
    void programWordsKeepTheirSpelling()
    {
        QStringList sentences = practiceSentences() + calculatorSentences();
        sentences.removeDuplicates();
        QSet<QString> words;
        for (const QString &s : std::as_const(sentences))
            speech::rereadWords(
                    speech::readAloud(s).text,
                    [&](const QString &w) {
                        words.insert(w);
                        return w;
                    },
                    nullptr);
        QVERIFY(words.size() > 100);
        QStringList respelled;
        const speech::WordPhonemes heard = [this](const QString &w) { return voice.phonemes(w); };
        for (const QString &w : std::as_const(words))
            if (const QString r = speech::nameReading(w, heard, speech::nameFromList); r != w)
                respelled << w + u" → "_s + r;
        QVERIFY2(respelled.isEmpty(), qPrintable(respelled.join(u", "_s)));
    }

    // Names nobody listed, said as a Brazilian says them: one or two for each rule, as the
    // program gives them to the voice (the reading, the respelling, the taps).
    void namesNobodyListed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phonemes");
        QTest::newRow("doubled consonant") << u"Anna"_s << u"'&~.n.&"_s;
        QTest::newRow("doubled c") << u"Rebecca"_s << u"x.,e.b.'E.k.&"_s;
        QTest::newRow("doubled consonant that keeps its open vowel") << u"Ellen"_s << u"'E.l.eI.N"_s;
        QTest::newRow("th") << u"Mathias"_s << u"m.,a.tS.'i.;.&.s"_s;
        QTest::newRow("silent h after a consonant") << u"Rhuan"_s << u"x.u.'&~.N"_s;
        QTest::newRow("final h") << u"Mariah"_s << u"m.,a.*.'i.;.&"_s;
        QTest::newRow("final h, then the dictionary") << u"Eloah"_s << u",e.l.o.'a"_s;
        QTest::newRow("y") << u"Hyago"_s << u",i.;.'a.g.U"_s;
        QTest::newRow("y, then the dictionary") << u"Maysa"_s << u"m.,a.'i.z.&"_s;
        QTest::newRow("Italian ch") << u"Chiara"_s << u"k.,i.;.'a.*.&"_s;
        QTest::newRow("gh") << u"Ghiovanna"_s << u"Z.,i.;.o.v.'&~.n.&"_s;
        QTest::newRow("c for ç") << u"Lourenco"_s << u"l.,o.w.*.'eI.N.s.U"_s;
        QTest::newRow("final consonant and its i") << u"Caleb"_s << u"k.,a.l.'E.b.y"_s;
        QTest::newRow("ph and a final i") << u"Asaph"_s << u",a.z.'a.f.y"_s;
        QTest::newRow("dictionary's accent") << u"Gregorio"_s << u"g.*.,e.g.'O.*.j.U"_s;
        QTest::newRow("dictionary's accent, in capitals")
                << u"MARIA ANTONIA"_s << u"m.,a.*.'i.;.& ,&~.N.t.'o.n.j.&"_s;
        QTest::newRow("a listed name in another spelling") << u"Victoria"_s << u"v.,i.t.'O.*.j.&"_s;
        QTest::newRow("-lyn") << u"Evelyn"_s << u"'E.v.e.l.i.n"_s;
        QTest::newRow("-son after er") << u"Emerson"_s << u"'E.m.e.*.s.o.N"_s;
        QTest::newRow("-olly") << u"Nicolly"_s << u"n.,i.k.'O.l.i"_s;
        QTest::newRow("-ayan") << u"Brayan"_s << u"b.*.'aI.;.&~.N"_s;
        QTest::newRow("said right by the voice alone") << u"Wagner"_s << u"v.'a.g.n.e.r"_s;
    }
    void namesNobodyListed()
    {
        QFETCH(QString, name);
        QFETCH(QString, phonemes);
        const QString last = name.toLower().split(u' ').last();
        for (const speech::Name &n : speech::commonNames())
            QVERIFY2(n.name != last, "a name of the names data tests the data, not the rules");
        QCOMPARE(this->phonemes(name), phonemes);
    }

    // A name typed in capitals sounds as the same name typed with a capital letter only, and not
    // as its letters.
    void namesInCapitalsAreNames()
    {
        for (const QString &name : childNames) {
            QCOMPARE(phonemes(u"Tchau "_s + name), phonemes(u"Tchau "_s + capitalised(name)));
        }
    }

    void expectedPhonemes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("phonemes");
        QTest::newRow("tap in três") << u"3"_s << u"t.*.'e.s"_s;
        QTest::newRow("tap in quatro") << u"Quatro"_s << u"k.w.'a.t.*.U"_s;
        QTest::newRow("question") << u"Quanto é  3 mais  4 ?"_s
                                  << u"k.w.'&~.N.t.w E t.*.'e.z m.'aI.s k.w.'a.t.*.U"_s;
        QTest::newRow("no vowel after the r of vírgula") << u"Vírgula"_s << u"v.'i.*.g.u.l.&"_s;
        QTest::newRow("quatorze") << u"14"_s << u"k.w.,a.t.'o.*.z.y"_s;
        QTest::newRow("Alternar") << u"Alternar o sinal"_s << u",aU.t.e.*.n.'a.* U s.i.n.'aU"_s;
        QTest::newRow("nasal o of Soma") << u"Soma!"_s << u"s.'o~.m.&"_s;
        QTest::newRow("último") << u"Limpou o último"_s << u"l.i.m.p.'o.w u 'u.w.tS.i.m.U"_s;
        QTest::newRow("name in capitals") << u"Tchau ANA"_s << u"t.S.'aU '&~.n.&"_s;
        QTest::newRow("Julia stressed on its first syllable") << u"Julia"_s << u"Z.'u.l.j.&"_s;
        QTest::newRow("Luiza in three syllables") << u"Luiza"_s << u"l.,u.'i.z.&"_s;
        QTest::newRow("Thiago with tch") << u"Thiago"_s << u"tS.,i.;.'a.g.U"_s;
    }
    void expectedPhonemes()
    {
        QFETCH(QString, text);
        QFETCH(QString, phonemes);
        QCOMPARE(this->phonemes(text), phonemes);
    }
};

QTEST_GUILESS_MAIN(TestVocabulary)
#include "test_vocabulary.moc"
