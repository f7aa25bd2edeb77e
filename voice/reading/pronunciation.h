// SPDX-License-Identifier: GPL-3.0-or-later
// How the voice says single words: children's names, the program's own words, and the taps the
// voice needs. Part of the voice's reading (voice/reading/numberreading.h); the balloon never sees
// it.
//
// Names: children's names written without their accent ("Joao", "Julia") or in a foreign spelling
// ("Bryan", "Theo") are given to the voice as a Brazilian says them ("João", "Júlia", "Bráian",
// "Téo"). They come from a data file of common names (voice/reading/names.txt, built into the
// program), looked up whole-word and case-blind. A word typed all in capitals ("ANA") is read as a
// name ("Ana"): espeak-ng spells short all-capital words out letter by letter. A small table gives
// a few of the program's own words their Brazilian sound ("Soma", "nome" with a nasal o). Names
// nobody listed (`nameReading`) are put into the spelling a Brazilian reads them with by rules
// ("Anna" → "Ana", "Caleb" → "Calebe", "Evelyn" → "Évelin") and given the accent of the Brazilian
// Portuguese dictionary's name ("Antonia" → "Antônia"); the voice layer asks the real voice about
// each step, once per word, as for the taps.
//
// Taps and closing r: espeak-ng 1.51 says a consonant followed by r ("três", "Pietro") with a long
// trilled r, where Brazilians say a tap, and puts an extra vowel after an r that closes a syllable
// ("Leonardo" comes out as "Leonaredo"). An invisible combining grapheme joiner (U+034F) between
// the consonant and the r, or after the closing r, gives the tap and drops the vowel, and the word
// stays one word for the voice's word events; but it can change another sound of the word
// ("Piet|ro" loses its open e). `tapReading` finds, for any word, the placement that mends the
// fault and changes nothing else, by asking the voice how each candidate sounds; the voice layer
// asks it with the real voice, once per word.
//
// Pure functions, QtCore only.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

namespace speech {

// The invisible mark the readings use; it never reaches the screen.
inline constexpr char16_t graphemeJoiner = u'\u034F';

// How the voice should be given `word` (letters only, no blanks): the word itself when it needs
// nothing. A capital first letter stays capital; a word all in capitals comes back capitalised.
QString wordReading(QStringView word);

// `text` with every word replaced by its reading; everything between the words stays as it is.
QString readWords(QStringView text);

// The names data: one name a line, its reading after a tab when the voice needs another spelling
// ("Joao\tJoão"); "#" starts a comment. The table maps each name in lower case to its reading.
// Empty, with `error` set, when `data` is not such a file (too large, not UTF-8 text, no names);
// lines that are not a name are left out.
QHash<QString, QString> parseNames(const QByteArray &data, QString *error = nullptr);
// The program's names data (names.txt), read once. Every name in it, for the tests: `reading` is
// the name itself when the voice needs no other spelling.
struct Name
{
    QString name, reading;
};
QList<Name> commonNames();

// What the voice says for one word: its phonemes as espeak-ng's mnemonics ("t.R.'e.s").
using WordPhonemes = std::function<QString(const QString &word)>;

// Whether `word`'s spelling has a consonant + r or an r that closes a syllable, the places where
// the voice can get an r wrong. Words without one need no question to the voice.
bool mayNeedTaps(QStringView word);

// `word` as the voice should be given it so that every r after a consonant is a tap and no vowel
// follows an r that closes a syllable, or `word` itself when the voice says it right or nothing
// mends it. The candidates are grapheme joiners at the consonant + r and after the closing r, all
// together and then one at a time; where one changes a vowel, the vowel written with the accent
// that keeps its sound, alone or with a joiner before it. Each is heard through `phonemesOf` and
// kept only when its phonemes are those of `word` with the faults mended and nothing else changed.
QString tapReading(const QString &word, const WordPhonemes &phonemesOf);

// `text` with every word (letters and marks) given as `reading` has it, and in `inserted`, the
// positions in the result of the characters that have none in `text`, in order: the grapheme
// joiners that `reading` put in, and the letters by which a word's new spelling is longer (its
// last ones). `removed` gets, once for each letter by which a new spelling is shorter, the position
// in the result where that word ends.
QString rereadWords(QStringView text, const std::function<QString(const QString &word)> &reading,
                    QList<qsizetype> *inserted, QList<qsizetype> *removed = nullptr);

// Names nobody listed, as a Brazilian says them: `word` (letters only) as the voice should be
// given it, or `word` itself. Step by step, each kept only when the voice (`phonemesOf`) says it as
// the step means it:
// - foreign letters become the Portuguese letters Brazilians read them as: "ph" f, "th" t, a
//   silent h ("Rhuan", "Jhulia", "Hyago"), "ck" k, "ct" t ("Victoria"), no doubled consonant but
//   rr and ss ("Anna", "Rebecca"), "y" i, an initial "w" before e or i u ("Wesley"; "Walter" and
//   "Wagner" keep their v), the Italian "chi" before a vowel ki ("Chiara"), "gh" g, a final "lle"
//   li ("Isabelle"). Kept when the stress and the stressed vowel stay as the voice had them, or
//   when nothing changes (the next steps then know the name in its Portuguese spelling);
// - a final h after a vowel is left out ("Sarah", "Mariah"), the stress where the Portuguese
//   spelling puts it;
// - a final b, d, f, g, k, p or t after a vowel gets the i Brazilians say after it, written e as
//   Portuguese spells it ("Caleb" → "Calebe", "Asaph" → "Asafe"): kept with one syllable more and
//   the stress on the same vowel;
// - for a word typed without accents, the names data's spelling of the name the steps made
//   (`listed`: "Victoria" → "Vitoria" → "Vitória"), else the accent of the one name of the
//   dictionary's spelled so (accentedName: "Antonia" → "Antônia", "Lourenco" → "Lourenço"); kept
//   with the stress where the accent marks it and the same consonants;
// - failing that, the stress of foreign endings, written with an accent (a circumflex before m or
//   n, where Brazilians close the vowel, an acute elsewhere), kept with the stress there and the
//   same consonants: "-yn", and "-in" in a word with k or w, on the first syllable ("Évelin",
//   "Kélvin": so espeak-ng's English voice stresses every such name; not with a y alone, as
//   "Yasmin" is "Iasmín"); "-son" and "-ton" on the
//   syllable before them ("Nélson", "Mílton"), or the one before that after "er", "is", "in",
//   "ing" ("Ânderson", "Éverton"), as the dictionary's Brazilian spellings of such names have
//   them (55 and 23 of the 78 ending in "son" with an accent, none on the last syllable); "-er" on
//   the syllable before it ("Cléber", "Wálter": so 32 of the dictionary's 34 such names with an
//   accent have it, the other two one syllable further, none the last); "-elly", "-olly",
//   "-alle" and the like on the syllable of their l ("Nicóli", "Isabéli"), and "-ayan" on its "ai"
//   ("Bráian"), as the names data has them ("Emanuéli", "Nicóli", "Ráian").
// A word that already has an accent, or a name that the names data lists as said as written,
// keeps its stress: only the letter steps are tried. Where the voice says the new spelling as it
// says the word, the word itself. A word that no step would change needs no question to the
// voice. The words of the program's own sentences have none of these spellings;
// tests/voice/test_vocabulary checks that they are said as before.
QString nameReading(const QString &word, const WordPhonemes &phonemesOf,
                    const std::function<QString(const QString &)> &listed);
// The names data's spelling of `name` (small letters), the name itself when it is said as written,
// or empty when the data does not list it.
QString nameFromList(const QString &name);

// The one accented name of the Brazilian Portuguese dictionary (Debian's hunspell-pt-br, made into
// a table at build time by voice/reading/nameaccents.cpp) spelled as `word` is without its
// accents, case-blind ("antonia" → "Antônia"); empty when it has none or more than one, when the
// dictionary has a word spelled as `word`, or when `word` has accents.
QString accentedName(QStringView word);

} // namespace speech
