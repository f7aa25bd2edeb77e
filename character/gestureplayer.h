// SPDX-License-Identifier: GPL-3.0-or-later
// The gesture the character window shows (GesturePlayer): its frames one after the other, each
// for its time, on the window's frame clock. A gesture that goes with a sentence lasts as long as
// the sentence: it repeats its frames from its repeat frame on, or holds its last one, until it is
// ended; one played alone plays its frames once, and repeats them only while it is asked again.
// Where the desktop asks for reduced motion, a gesture holds its last frame, still, for as long.
#pragma once

#include "characterfile/characterfile.h"

#include <QTimer>

#include <functional>

namespace speech {

class GesturePlayer
{
public:
    // `changed` is told, after each change, the frame shown before (nullptr: the body at rest).
    explicit GesturePlayer(std::function<void(const GestureFrame *before)> changed);

    // Plays `gesture` (which must outlive its playing, or be ended first) under `name`.
    void play(const QString &name, const GestureArt *gesture, bool withSentence);
    // Back to the body at rest.
    void end();
    void setStill(bool still) { m_still = still; }

    // The frame on view; nullptr at rest.
    const GestureFrame *frame() const;
    int frameIndex() const { return int(m_frame); }
    // The gesture playing, and whether it goes with a sentence.
    const QString &playing() const { return m_name; }
    bool withSentence() const { return m_withSentence; }

private:
    void show(qsizetype frame);
    void next();

    std::function<void(const GestureFrame *)> m_changed;
    QTimer m_timer;
    QString m_name;
    const GestureArt *m_gesture = nullptr;
    qsizetype m_frame = 0;
    bool m_withSentence = false;
    bool m_still = false;
    // A gesture played alone, asked again meanwhile: it goes on repeating.
    bool m_askedAgain = false;
};

} // namespace speech
