// SPDX-License-Identifier: GPL-3.0-or-later
// The real voice for the tests that listen to it: espeak-ng in Brazilian Portuguese.
#pragma once

#include "voice/synthesizer.h"

#include <QString>

// Starts `voice` in Brazilian Portuguese. Empty when it speaks; otherwise why it cannot here, for
// the test to skip with.
inline QString startBrazilianVoice(speech::Synthesizer &voice)
{
    using namespace Qt::StringLiterals;
    QString reason;
    if (!voice.initialize(&reason))
        return u"espeak-ng cannot speak on this machine: "_s + reason;
    if (!voice.setLanguage(u"pt-br"_s))
        return u"espeak-ng has no Brazilian Portuguese voice here"_s;
    return {};
}
