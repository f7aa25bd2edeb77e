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
    // The argument is a copy, so replacing in place leaves the caller's string alone. A real "|"
    // cannot be written in these test strings, as each one becomes a joiner.
    return reading.replace(u'|', QChar(speech::graphemeJoiner));
}

// A voice that knows the phonemes of a few spellings (as espeak-ng 1.51 says them, "|" for the
// joiner) and says anything else as nothing it would accept; it counts the questions.
struct FakeVoice
{
    // Keys hold the real joiner, not "|", because tapReading() asks with real joiners in the word.
    QHash<QString, QString> said;
    // Counts each call, repeated words and unknown ones included, so tests can check how many
    // spellings were tried.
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
        // Only the spelling goes through joined(); the phonemes contain no "|".
        for (const auto &[spelling, phonemes] : known)
            said.insert(joined(QString::fromUtf16(spelling)), QString::fromUtf16(phonemes));
    }
    speech::WordPhonemes phonemes()
    {
        // The function keeps a pointer to this object, so the FakeVoice must outlive it and stay
        // where it is.
        return [this](const QString &word) {
            ++asked;
            // An unknown spelling answers "?", not an empty string, so a candidate the table lacks
            // is heard as something that fits no expected phonemes.
            return said.value(word, u"?"_s);
        };
    }
};
} // namespace

// Goes from single words up to whole texts: wordReading() and readAloud() are checked without a
// voice, tapReading() and nameReading() with a faked one, and rereadWords() for the positions it
// reports. Each test makes its own fake, so question counts do not carry over.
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
        // The tilde is there for the sound alone; "Sõma" is a spelling for the voice, not one to
        // show.
        QTest::newRow("nasal o") << u"Soma"_s << u"Sõma"_s;
        QTest::newRow("name without its accent") << u"Julia"_s << u"Júlia"_s;
        // The reading follows the case typed: "joao" stays small, while "HELOISA" below gets one
        // capital.
        QTest::newRow("name in lower case without its accent") << u"joao"_s << u"joão"_s;
        QTest::newRow("name in capitals without its accent") << u"HELOISA"_s << u"Heloísa"_s;
        QTest::newRow("name with its accent needs nothing") << u"Júlia"_s << u"Júlia"_s;
        QTest::newRow("foreign spelling") << u"Theo"_s << u"Téo"_s;
        QTest::newRow("foreign spelling in capitals") << u"BRYAN"_s << u"Bráian"_s;
        QTest::newRow("Thiago with tch") << u"Thiago"_s << u"Tiago"_s;
        // The reading brings its own joiner. The taps table below shows that tapReading() asks
        // nothing about a word that already has one.
        QTest::newRow("a name no rule mends") << u"MARCIA"_s << u"Már|cia"_s;
        QTest::newRow("name in capitals") << u"ANA"_s << u"Ana"_s;
        QTest::newRow("accented name in capitals") << u"JOÃO"_s << u"João"_s;
        QTest::newRow("two letters in capitals") << u"LU"_s << u"Lu"_s;
        // Two capitals are enough to be taken as a word ("LU"), one is not.
        QTest::newRow("one capital letter stays") << u"A"_s << u"A"_s;
        QTest::newRow("mixed case stays") << u"NaN"_s << u"NaN"_s;
        // A listed name at the start of a longer word must not match, or "Joaos" would get the
        // tilde of "João".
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
        // The hyphen parts the words, so each half is looked up by itself and "JULIA" gets its
        // accent.
        QTest::newRow("hyphenated name") << u"Tchau ANA-JULIA"_s << u"Tchau Ana-Júlia"_s;
        QTest::newRow("glued digits still apart") << u"ANA2"_s << u"Ana dois"_s;
        // The word reading leaves mixed case alone, so "NaN" is still recognised and spoken as a
        // phrase.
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
        // How often the voice is asked: once for the word as it stands, then once for each
        // respelling tried.
        QTest::addColumn<int>("questions");
        QTest::newRow("closing r") << u"Leonardo"_s << u"Leonar|do"_s << 2;
        QTest::newRow("consonant + r") << u"Pedro"_s << u"Ped|ro"_s << 2;
        // Both joiners go into one candidate, so two faults still cost two questions.
        QTest::newRow("two at once") << u"Bernardo"_s << u"Ber|nar|do"_s << 2;
        // The four questions are Pietro, Piet|ro, Piét|ro and Pi|ét|ro. The second turns the
        // stressed "E" into "e", the third shrinks "i.;." to "j", and the last changes nothing but
        // the trilled "R" into a tap.
        QTest::newRow("a vowel kept by its accent") << u"Pietro"_s << u"Pi|ét|ro"_s << 4;
        // "Már|cia" does remove the "@-", but it turns "s.j.&" into "s.i.;.&", one syllable more,
        // so the word is left as it was.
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
        // Checked after the reading, since the count grows while tapReading() runs.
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
        // Positions are in the new text: the joiners of "Pi|ét|ro" stand at 8 and 11, that of
        // "Leonar|do" at 32. The one at 20, in "Már|cia", was in the text before and is not
        // reported.
        QCOMPARE(inserted, QList<qsizetype>({ 8, 11, 32 }));
    }

    // The dictionary's names, looked up by their spelling without accents, in any case.
    void dictionaryNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name"); // empty: none
        // The name comes back with a capital whatever the case typed, so a caller that wants
        // another case has to restore it.
        QTest::newRow("a name") << u"antonia"_s << u"Antônia"_s;
        QTest::newRow("in capitals") << u"GREGORIO"_s << u"Gregório"_s;
        QTest::newRow("feminine of a name") << u"Otavia"_s << u"Otávia"_s;
        QTest::newRow("from a place's name") << u"Lourenco"_s << u"Lourenço"_s;
        QTest::newRow("first letter accented") << u"Isis"_s << u"Ísis"_s;
        QTest::newRow("last letter accented") << u"eloa"_s << u"Eloá"_s;
        QTest::newRow("circumflex") << u"maite"_s << u"Maitê"_s;
        QTest::newRow("first and last of the table") << u"aarao"_s << u"Aarão"_s;
        // The unaccented spelling is a word of its own, and accenting it would change what an
        // ordinary sentence says.
        QTest::newRow("a word spelled so too") << u"pais"_s << QString();
        QTest::newRow("a name with no accent") << u"maria"_s << QString();
        // Only spellings without accents are looked up, so a name already written right finds
        // nothing.
        QTest::newRow("typed with an accent") << u"Antônia"_s << QString();
        QTest::newRow("nothing") << u"zzzz"_s << QString();
        QTest::newRow("before the first") << u"a"_s << QString();
    }
    void dictionaryNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QCOMPARE(speech::accentedName(typed), name);
    }

    // A step of a name's reading is kept only when the voice says it as the step means it.
    void nameSteps_data()
    {
        QTest::addColumn<QString>("word");
        // A flat list of pairs; spellings not listed are answered with "?".
        QTest::addColumn<QStringList>("voice"); // spelling, phonemes, spelling, phonemes...
        QTest::addColumn<QString>("reading");
        QTest::newRow("no long consonant")
                << u"Anna"_s << QStringList{ u"Anna"_s, u"'&~.N.n.&"_s, u"Ana"_s, u"'&~.n.&"_s }
                << u"Ana"_s;
        // Dropping an l turns the stressed "E" into "e", so this step is refused although the same
        // step is taken for "Anna".
        QTest::newRow("a doubled consonant that would close the stressed vowel")
                << u"Ellen"_s << QStringList{ u"Ellen"_s, u"'E.l.eI.N"_s, u"Elen"_s, u"'e.l.eI.N"_s }
                << u"Ellen"_s;
        QTest::newRow("a letter that moves the stress")
                << u"Ravy"_s << QStringList{ u"Ravy"_s, u"x.'a.v.i"_s, u"Ravi"_s, u"x.a.v.'i"_s }
                << u"Ravy"_s;
        QTest::newRow("the dictionary's accent")
                << u"Sonia"_s
                << QStringList{ u"Sonia"_s, u"s.,o.n.'i.;.&"_s, u"Sônia"_s, u"s.'o.n.j.&"_s }
                << u"Sônia"_s;
        QTest::newRow("an ending's stress") << u"Jaderson"_s
                                            << QStringList{ u"Jaderson"_s, u"Z.a.d.e.r.s.'o.N"_s,
                                                            u"Jáderson"_s, u"Z.'a.d.e.*.@-.s.o.N"_s }
                                            << u"Jáderson"_s;
        // The accent is meant to move the stress to the first syllable. Both spellings are said
        // with "'e" in the second, so it has no effect and is dropped.
        QTest::newRow("a stress the voice puts elsewhere")
                << u"Cleber"_s
                << QStringList{ u"Cleber"_s, u"k.l.e.b.'e.r"_s, u"Cléber"_s, u"k.l.e.b.'e.r"_s }
                << u"Cleber"_s;
        // The stress stays on the "a" as wanted, but the first sound goes from "v" to "w", and
        // that alone refuses the step.
        QTest::newRow("a stress that changes a consonant")
                << u"Wagner"_s
                << QStringList{ u"Wagner"_s, u"v.'a.g.n.e.r"_s, u"Wágner"_s, u"w.'a.g.n.e.r"_s }
                << u"Wagner"_s;
        // The step adds an unstressed "y" at the end. The stressed vowel may open from "e" to "E"
        // here, unlike in the doubled consonant step.
        QTest::newRow("the i after a closing consonant")
                << u"Caleb"_s
                << QStringList{ u"Caleb"_s, u"k.a.l.'e.b"_s, u"Calebe"_s, u"k.a.l.'E.b.y"_s }
                << u"Calebe"_s;
        QTest::newRow("an i that moves the stress")
                << u"Caleb"_s
                << QStringList{ u"Caleb"_s, u"k.a.l.'e.b"_s, u"Calebe"_s, u"k.a.l.e.b.'y"_s }
                << u"Caleb"_s;
        // Each step starts from the result of the one before. "Asaf" sounds just like "Asaph" and
        // is still kept, which lets the final "e" be tried on it.
        QTest::newRow("the steps one after another")
                << u"Asaph"_s << QStringList{ u"Asaph"_s,    u"a.z.'a.f"_s, u"Asaf"_s,
                                              u"a.z.'a.f"_s, u"Asafe"_s,    u"a.z.'a.f.y"_s }
                << u"Asafe"_s;
        // Here a moved stress is what the step is for: it goes from the last syllable to the
        // first.
        QTest::newRow("a silent final h")
                << u"Sarah"_s << QStringList{ u"Sarah"_s, u"s.a.*.'a"_s, u"Sara"_s, u"s.'a.*.&"_s }
                << u"Sara"_s;
        QTest::newRow("small letters stay small")
                << u"anna"_s << QStringList{ u"anna"_s, u"'&~.N.n.&"_s, u"ana"_s, u"'&~.n.&"_s }
                << u"ana"_s;
        // With no pairs each answer is "?", and a respelling that cannot be confirmed is not used.
        QTest::newRow("a voice that says nothing") << u"Anna"_s << QStringList() << u"Anna"_s;
        QTest::newRow("a stressed syllable with only a y to accent")
                << u"Gwyn"_s << QStringList{ u"Gwyn"_s, u"g.w.'i.n"_s } << u"Gwyn"_s;
        QTest::newRow("an ending's stress on a y")
                << u"Sylvyn"_s
                << QStringList{ u"Sylvyn"_s, u"s.i.w.v.'i.n"_s, u"Silvin"_s, u"s.'i.w.v.i.n"_s }
                << u"Sylvyn"_s;
    }
    void nameSteps()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, voice);
        QFETCH(QString, reading);
        QHash<QString, QString> said;
        // Steps by two and stops before an unpaired last entry, so an odd list cannot be read past
        // its end.
        for (qsizetype i = 0; i + 1 < voice.size(); i += 2)
            said.insert(voice[i], voice[i + 1]);
        const auto phonemes = [&](const QString &w) { return said.value(w, u"?"_s); };
        // The lookup of listed names finds nothing here, so the result comes from the steps alone
        // and not from the names data.
        QCOMPARE(speech::nameReading(word, phonemes, [](const QString &) { return QString(); }),
                 reading);
    }

    // Words that no step would change are not put to the voice.
    void plainWordsNeedNoQuestion()
    {
        FakeVoice voice;
        const speech::WordPhonemes phonemes = voice.phonemes();
        for (const QString &word : { u"Quanto"_s, u"três"_s, u"Bolachim"_s, u"Maria"_s, u"vezes"_s })
            QCOMPARE(speech::nameReading(word, phonemes, speech::nameFromList), word);
        // Has to come before "Nelson", which does raise the count.
        QCOMPARE(voice.asked, 0);
        // This fake does not know "Nelson", so the respellings tried get "?" and the spelling
        // stays; the count shows that the voice was asked.
        QCOMPARE(speech::nameReading(u"Nelson"_s, phonemes, speech::nameFromList), u"Nelson"_s);
        QVERIFY(voice.asked > 0);
    }

    // A respelled word of another length: the letters it gains count as put in, those it lacks
    // as left out where it ends, so that the voice's word positions go back to the text's.
    void respelledWordsKeepPositions()
    {
        // Covers a shorter word, a longer one and one with joiners. The "e" between them is not in
        // the table and is returned unchanged.
        const QHash<QString, QString> readings{
            { u"Anna"_s, u"Ana"_s },
            { u"Caleb"_s, u"Calebe"_s },
            { u"Pietro"_s, joined(u"Pi|ét|ro"_s) },
        };
        QList<qsizetype> inserted, removed;
        const QString said = speech::rereadWords(
                u"Anna, Caleb e Pietro"_s, [&](const QString &w) { return readings.value(w, w); },
                &inserted, &removed);
        QCOMPARE(said, joined(u"Ana, Calebe e Pi|ét|ro"_s));
        // "Ana" lacks one letter of "Anna"; the loss is noted at 3, where the shorter word ends in
        // the new text.
        QCOMPARE(removed, QList<qsizetype>({ 3 }));
        // 10 is the final "e" of "Calebe", 16 and 19 are the joiners of "Pi|ét|ro". The "é"
        // replaces a letter and is not counted.
        QCOMPARE(inserted, QList<qsizetype>({ 10, 16, 19 }));
    }

    void namesData_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("joao"); // what "joao" reads as, empty when the file is refused
        QTest::newRow("name and reading") << QByteArray("# names\nJoao\tJoão\nAna\n") << u"João"_s;
        // Left out are a name with a blank, a line of three fields, a digit, an empty name and a
        // name with a digit in it. One bad line does not refuse the file.
        QTest::newRow("lines that are not a name are left out")
                << QByteArray("Joao\tJoão\nAna Maria\tAna\nx\ty\tz\n3\n\tJoão\nJoao2\tJoão\n")
                << u"João"_s;
        // The byte e3 opens a three-byte sequence in UTF-8, but an "o" follows it.
        QTest::newRow("not UTF-8") << QByteArray("Joao\tJo\xe3o\n") << QString();
        // The length is given because QByteArray would otherwise stop at the zero byte, and the
        // data would pass as plain text.
        QTest::newRow("not text") << QByteArray("Joao\tJoão\n\0\n", 14) << QString();
        // The padding is one long comment line, so its size is the only reason to refuse it.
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
        // An error is reported exactly when the data is refused; skipped lines do not set one.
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
        // Must come before the reading is checked, as the end iterator cannot be dereferenced.
        QVERIFY(bryan != names.end());
        QCOMPARE(bryan->reading, u"Bráian"_s);
    }

    // The balloon shows the text as written: a word the voice gets in another spelling counts as
    // said once the voice has started it, and the words after it keep their places.
    void sourcePositionFollowsVoice()
    {
        const QString text = u"Tchau THIAGO e Vírgula"_s;
        const speech::Reading r = speech::readAloud(text);
        // "Vírgula" has no joiner here: readAloud() respells words, and the taps are put in by a
        // separate step.
        QCOMPARE(r.text, u"Tchau Tiago e Vírgula"_s);
        const qsizetype tiago = r.text.indexOf(u"Tiago"_s);
        QCOMPARE(r.sourceEnd(tiago), text.indexOf(u"THIAGO"_s));
        // One letter into "Tiago" the whole of "THIAGO" counts as said: 7 gives 12, as does the
        // end of the word at 11.
        QCOMPARE(r.sourceEnd(tiago + 1), text.indexOf(u"THIAGO"_s) + 6);
        QCOMPARE(r.sourceEnd(tiago + 5), text.indexOf(u"THIAGO"_s) + 6);
        // The voice text is one letter shorter from here on: 13 in it is 14 in the source.
        QCOMPARE(r.sourceEnd(r.text.indexOf(u" e "_s) + 2), text.indexOf(u" e "_s) + 2);
        QCOMPARE(r.sourceEnd(r.text.size()), text.size());
    }
};

QTEST_GUILESS_MAIN(TestPronunciation)
#include "test_pronunciation.moc"
