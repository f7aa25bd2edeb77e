// SPDX-License-Identifier: GPL-3.0-or-later
// The mouth and the balloon while the character speaks (see speakingdisplay.h).
#include "character/speakingdisplay.h"

#include "character/balloon.h"
#include "character/characterwindow.h"
#include "character/stagewindows.h"
#include "character/windowsystem.h"
#include "core/clock.h"

#include <algorithm>
#include <array>

namespace speech {

namespace {

constexpr int frameMs = 33;

} // namespace

void SpeakingDisplay::started(const Utterance &u)
{
    CharacterWindow *window = windows.window();
    if (window && window->isOnStage()) {
        if (!window->isAway())
            raiseStageWindow(window);
        windows.balloon()->say(u.request.text, window->characterRect(), windows.layout());
        window->playGesture(u.request.gesture, true);
    }
}

int SpeakingDisplay::update(Utterance &c, qint64 pos)
{
    animate(c, pos);
    CharacterWindow *window = windows.window();
    if (!window || !window->isOnStage())
        return -1;
    const bool byPosition = !c.timedOnly
            && (c.mode == Utterance::Mode::Audio
                || (c.mode == Utterance::Mode::Silent && currentClock().runsByItself()));
    return byPosition ? msToNextChange(c, pos) : frameMs;
}

void SpeakingDisplay::finished(bool cut)
{
    CharacterWindow *window = windows.window();
    if (!window)
        return;
    Balloon *balloon = windows.balloon();
    window->setMouth(Viseme::Rest);
    // The gesture goes with its sentence, whether it was said to its end or cut.
    if (window->gestures().withSentence())
        window->endGesture();
    // A sentence cut short takes its balloon with it: the rest of it is not going to be said.
    if (cut)
        balloon->dismiss();
    else if (balloon->isUp())
        balloon->finish();
}

// The mouth and the balloon change only at the voice's next phoneme or word, or at its end: the
// stage sleeps until then rather than waking for every frame (at most half a second, for the
// guards against a sound server that stops answering).
int SpeakingDisplay::msToNextChange(const Utterance &c, qint64 pos) const
{
    constexpr qint64 guardMs = 500;
    qint64 next = c.durationMs > pos ? c.durationMs : pos + guardMs;
    if (c.wordAt + 1 < c.words.size())
        next = qMin<qint64>(next, c.words[c.wordAt + 1].audioMs);
    // A phoneme that makes the mouth shape of the one before changes nothing on the screen.
    qsizetype phoneme = c.phonemeAt + 1;
    while (phoneme > 0 && phoneme < c.phonemes.size()
           && c.phonemes[phoneme].viseme == c.phonemes[phoneme - 1].viseme)
        ++phoneme;
    if (phoneme < c.phonemes.size())
        next = qMin<qint64>(next, c.phonemes[phoneme].audioMs);
    return int(std::clamp<qint64>(next - pos, 1, guardMs));
}

void SpeakingDisplay::animate(Utterance &c, qint64 pos)
{
    CharacterWindow *window = windows.window();
    if (!window || !window->isOnStage())
        return;
    const bool talking = c.mode != Utterance::Mode::Waiting && (c.durationMs < 0 || pos < c.durationMs);
    Viseme mouth = Viseme::Rest;
    qsizetype said = 0;
    if (c.timedOnly) {
        if (talking) {
            // No phonemes to follow: a lively, syllable-paced mouth.
            static constexpr std::array pattern = { Viseme::Open,   Viseme::Other, Viseme::Round,
                                                    Viseme::Closed, Viseme::Wide,  Viseme::Other,
                                                    Viseme::Open,   Viseme::Narrow };
            mouth = pattern[(pos / 110) % qint64(pattern.size())];
        }
        const QString &text = c.request.text;
        if (c.durationMs > 0) {
            said = qMin<qsizetype>(text.size(), text.size() * pos / c.durationMs);
            while (said > 0 && said < text.size() && !text[said].isSpace())
                ++said;
        }
    } else {
        auto advance = [pos](const QList<VoiceEvent> &events, qsizetype &at) {
            if (at >= events.size() || (at >= 0 && events[at].audioMs > pos))
                at = -1; // position went back: look from the start
            while (at + 1 < events.size() && events[at + 1].audioMs <= pos)
                ++at;
        };
        advance(c.phonemes, c.phonemeAt);
        advance(c.words, c.wordAt);
        if (talking && c.phonemeAt >= 0)
            mouth = c.phonemes[c.phonemeAt].viseme;
        if (c.wordAt >= 0) {
            const VoiceEvent &w = c.words[c.wordAt];
            said = c.request.reading.sourceEnd(w.textPosition + w.textLength);
            // The punctuation that closes a word goes with it ("parabéns!").
            const QString &text = c.request.text;
            while (said < text.size() && !text[said].isSpace() && !text[said].isLetterOrNumber())
                ++said;
        }
    }
    window->setMouth(mouth);
    if (Balloon *balloon = windows.balloon(); balloon->isUp())
        balloon->reveal(said);
}

} // namespace speech
