// SPDX-License-Identifier: GPL-3.0-or-later
// How the voice says single words: the program's own words that espeak-ng would mispronounce, and
// children's names. Part of the voice's reading (speech/reading/numberreading.h); the balloon never
// sees it.
//
// espeak-ng 1.51 says a consonant followed by r ("três", "quatro") with a long trilled r, where
// Brazilians say a tap, and puts an extra vowel after an r that closes a syllable ("vírgula" comes
// out as "víregula"). An invisible combining grapheme joiner (U+034F) between the consonant and
// the r, or after the closing r, gives the tap and drops the vowel, and the word stays one word
// for the voice's word events. As a general rule it would change the vowels of other words
// ("pedra", "Roberto" lose their open e), so it is written into a table of the words that need it,
// each checked against the voice. The same table gives a few more words their Brazilian sound
// ("Soma", "nome" with a nasal o) and common names written without their accent their stress
// ("Julia" is "Júlia", not "ju-LI-a").
//
// A word typed all in capitals ("ANA") is read as a name ("Ana"): espeak-ng spells short
// all-capital words out letter by letter.
//
// Pure functions, QtCore only.
#pragma once

#include <QString>
#include <QStringView>

namespace speech {

// The invisible mark the readings use; it never reaches the screen.
inline constexpr char16_t graphemeJoiner = u'\u034F';

// How the voice should be given `word` (letters only, no blanks): the word itself when it needs
// nothing. A capital first letter stays capital; a word all in capitals comes back capitalised.
QString wordReading(QStringView word);

// `text` with every word replaced by its reading; everything between the words stays as it is.
QString readWords(QStringView text);

} // namespace speech
