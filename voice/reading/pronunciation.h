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
// a few of the program's own words their Brazilian sound ("Soma", "nome" with a nasal o).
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
// positions in the result of the grapheme joiners that `reading` put in, in order.
QString rereadWords(QStringView text, const std::function<QString(const QString &word)> &reading,
                    QList<qsizetype> *inserted);

} // namespace speech
