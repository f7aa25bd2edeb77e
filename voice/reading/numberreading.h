// SPDX-License-Identifier: GPL-3.0-or-later
// How the voice reads a text aloud in Brazilian Portuguese: every number in it becomes words
// (" 2.5" → " dois vírgula cinco", "-.25" → "menos zero vírgula vinte e cinco", "1E+16" → "um vezes
// dez elevado a dezesseis"), and the words the voice would mispronounce are written so that it says
// them right (voice/reading/pronunciation.h); everything else stays as it is. Only the voice gets
// this reading; the balloon shows the text as the screen wrote it, and `sourceEnd` tells how far
// into that text the voice has come. Pure functions, QtCore only.
#pragma once

#include <QList>
#include <QStringView>
#include <QString>

namespace speech {

struct Reading
{
    // A piece of the text that was replaced by words.
    struct Span
    {
        qsizetype sourceStart, sourceLength;
        qsizetype voiceStart, voiceLength;
    };

    QString text; // what the voice says
    QList<Span> spans; // the replaced pieces, in order
    qsizetype sourceSize = 0;

    // The position in the original text up to which it has been said once the voice reached
    // `voicePosition` (0-based) in `text`: inside a replaced number, the whole number counts.
    qsizetype sourceEnd(qsizetype voicePosition) const;
};

// The reading of `text` for a Brazilian Portuguese voice: its numbers in words, and every word as
// the voice should be given it (voice/reading/pronunciation.h).
Reading readAloud(const QString &text);
// Only the numbers of `text` turned into words.
Reading readNumbers(const QString &text);

// A whole number in words ("duzentos e trinta e quatro mil e cem"); numbers of more than 18
// digits, and leading zeros, are read digit by digit.
QString wholeNumberWords(QStringView digits);

} // namespace speech
