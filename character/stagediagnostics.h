// SPDX-License-Identifier: GPL-3.0-or-later
// Hooks into the stage for benchmarks and tests; the program never uses them.
#pragma once

#include <QString>

#include <functional>

namespace speech {

class Stage;

struct StageDiagnostics
{
    // Called on the stage's thread when an utterance's sound has begun to play, with the
    // steady-clock times (nanoseconds) of its Speak call and of its first PCM handed to the sound
    // server.
    using FirstAudio = std::function<void(const QString &text, qint64 speakNs, qint64 audioNs)>;
    static void setFirstAudioProbe(Stage &stage, FirstAudio probe);
    // Ends the utterance being spoken now, as if it had been said.
    static void cutCurrent(Stage &stage);
    // The mouth shape and the balloon's text being shown (empty when no balloon is up).
    static int mouth(const Stage &stage);
    static QString balloonText(const Stage &stage);
    // How much of the balloon's text is shown as said.
    static qsizetype balloonRevealed(const Stage &stage);
    // Whether the utterance being spoken has begun: its sound, or its silent clock, runs.
    static bool begun(const Stage &stage);
    // The gesture the character plays (empty when none), and the number of its frame on view.
    static QString gesture(const Stage &stage);
    static int gestureFrame(const Stage &stage);
};

} // namespace speech
