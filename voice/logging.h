// SPDX-License-Identifier: GPL-3.0-or-later
// The logging category of the speaking character, off by default; enable it with
// QT_LOGGING_RULES="bolachim.speech.debug=true". Lines that tests read:
//   speak: "<text>"             each Speak call, in call order (JSON string)
//   voice: "<text>"             the reading handed to the voice, when it differs from the text
//   taps: "<word>" "<reading>"  a word the voice is given with grapheme joiners, found once
//   utterance start: "<text>"   and   utterance end: "<text>"
//   place: <x>,<y>              where the stage puts the character's art (top-left, screen pixels)
//   repeat: "<text>"            a click on the character asks for its last sentence again
//   skip: "<text>"              a request dropped before it began
//   cut: "<text>"               the request being said is to end at its next word boundary
//   audio: connected (<server>) | audio: no server (<why>) | audio: no device (<why>) | audio: lost
//   (<why>) audio: streams never start (<why>)   a warning, shown also with the category off
#pragma once

#include "core/logging.h"

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcSpeech)

namespace speech {
// `text` as a JSON string literal, quotes included (core/logging.h).
using ::jsonString;
} // namespace speech
