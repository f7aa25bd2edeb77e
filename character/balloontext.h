// SPDX-License-Identifier: GPL-3.0-or-later
// The speech balloon's text as the eye reads it, and as a screen reader is given it: pure
// functions, no widget.
#pragma once

#include <QString>
#include <QStringView>

namespace speech {

// `text` as the balloon lays it out, with the same length, so that a position in the one is the
// same position in the other: a CR LF pair, a lone CR or LF is a line break (QChar::LineSeparator,
// the LF of a pair a zero-width space); a run of blanks shows as one blank; blanks before "?" or
// "!", at the start or end of a line and of the text show as nothing. A blank that is not shown
// becomes a word joiner (U+2060): it takes no room and offers no line break. The voice and the log
// keep the text as the screen wrote it.
QString balloonShownText(QStringView text);

// `text` as one line for a screen reader: every word of it, a line break, a control character or
// a run of blanks between two words one blank, the blanks that the balloon does not show left
// out. A line break handed on would reach a braille display as two stray cells and cut the
// sentence in two for anything that reads what the screen reader says line by line.
QString announcedText(QStringView text);

} // namespace speech
