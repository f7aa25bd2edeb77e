// SPDX-License-Identifier: GPL-3.0-or-later
// What the character's windows show while it speaks: the mouth following the voice's phonemes
// (or a lively pattern when there are none), the balloon's words revealed as they are said, and
// how soon either changes next, so that the stage wakes only then.
#pragma once

#include "character/utterancequeue.h"

namespace speech {

class StageWindows;

class SpeakingDisplay : public UtteranceDisplay
{
public:
    explicit SpeakingDisplay(StageWindows &windows) : windows(windows) { }

    void started(const Utterance &u) override;
    int update(Utterance &u, qint64 positionMs) override;
    void finished(bool cut) override;

private:
    void animate(Utterance &c, qint64 positionMs);
    int msToNextChange(const Utterance &c, qint64 positionMs) const;

    StageWindows &windows;
};

} // namespace speech
