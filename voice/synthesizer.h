// SPDX-License-Identifier: GPL-3.0-or-later
// The voice: libespeak-ng, used in-process. espeak-ng keeps its state in the process and is not
// thread-safe, so exactly one Synthesizer may exist at a time, and every call on it must come from
// the one thread that owns it (never the user-interface thread: initialisation reads the voice data
// from disk). Synthesis hands out the PCM as it is made, with the word and phoneme events that say
// what is being said at which moment.
#pragma once

#include "characterfile/characterfile.h"

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace speech {

struct VoiceEvent
{
    enum Kind { Word, Phoneme } kind;
    int audioMs; // from the start of the utterance
    int textPosition; // Word: where the word starts in the voiced text (0-based QString index)
    int textLength; // Word: its length
    Viseme viseme; // Phoneme: the mouth shape it makes
};

// The mouth shape of an espeak-ng phoneme mnemonic (as in its Portuguese phoneme table).
Viseme visemeForPhoneme(QStringView phoneme);

class Synthesizer
{
public:
    Synthesizer();
    ~Synthesizer();
    Synthesizer(const Synthesizer &) = delete;
    Synthesizer &operator=(const Synthesizer &) = delete;

    // Loads espeak-ng and its data. False, with a reason, when espeak-ng cannot speak here (no
    // data, or another Synthesizer owns it).
    bool initialize(QString *reason = nullptr);
    bool isReady() const { return m_sampleRate > 0; }
    int sampleRate() const { return m_sampleRate; }

    // espeak-ng's voice for a language code such as "pt-br"; false if there is none.
    bool setLanguage(const QString &language);
    QString language() const { return m_language; }
    void setStyle(const VoiceSettings &style);

    // Receives the PCM (16-bit mono at sampleRate()) and events as they are made; return false to
    // stop the synthesis.
    using Chunk =
            std::function<bool(const qint16 *samples, int count, const QList<VoiceEvent> &events)>;
    // Synthesises `text` and returns the number of samples made, or -1 if synthesis failed.
    qint64 synthesize(const QString &text, const Chunk &chunk);
    // What the voice would say for `text`, as espeak-ng's phoneme mnemonics, without making a
    // sound: phonemes separated by ".", words by " ", clauses by " | ". Empty when not ready.
    QString phonemes(const QString &text);
    // `text` as this voice should be given it so that an r after a consonant is a tap and no vowel
    // follows an r that closes a syllable: grapheme joiners (and where one would change a vowel,
    // the vowel's accent) placed by asking espeak-ng how each candidate sounds
    // (voice/reading/pronunciation.h), after a name nobody listed is given the spelling a Brazilian
    // reads it with (nameReading there). Each word is checked once and remembered. `inserted` and
    // `removed`, when given, get what rereadWords there gives: the positions of the characters put
    // in, and where letters were left out, in the result.
    QString withTaps(const QString &text, QList<qsizetype> *inserted = nullptr,
                     QList<qsizetype> *removed = nullptr);

    // What looks wrong with espeak-ng's data for the current voice ("pt_dict is missing from
    // /usr/lib/…/espeak-ng-data"), for a voice that makes no sound.
    QString dataFault() const;

private:
    int m_sampleRate = 0;
    bool m_owner = false;
    QString m_language;
    QHash<QString, QString> m_readings; // a word, and what withTaps gives the voice for it
    static std::atomic<bool> s_taken;
};

} // namespace speech
