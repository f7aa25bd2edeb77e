// SPDX-License-Identifier: GPL-3.0-or-later
// The speaking character, as the screens use it.
//
// Each screen's window owns an AgentControl (the screen calls it Agent1). Through its Characters
// the screen loads the character "Snapper" from "Snapper.acs" and keeps the loaded AgentCharacter
// as its Assistant, on which it sets LanguageID and calls Show, MoveTo and Speak. Speak queues the
// text and returns at once; Stop takes back requests that have not begun, never the one being
// spoken (a screen that is ahead of the voice drops what has gone stale); Cut also ends the one
// being spoken, at its next word boundary (a question answered, a screen left). Behind these calls
// there is one Stage per program: the one visible character window with its speech balloon, the one
// queue of utterances in call order, the voice and the audio output. Releasing an AgentControl (its
// window going away) drops its pending utterances and nobody else's. Nothing here knows any screen,
// and nothing here makes its caller wait: the voice (libespeak-ng) and the sound server (libpulse)
// are used on threads of their own, and without either the utterances still take their time, with
// balloon and animation. Play, beside Speak, gives the next sentence a gesture.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace speech {

// The LanguageID of Brazilian Portuguese, the program's language.
inline constexpr int BrazilianPortuguese = 1046;

class StagePrivate;

// A character that could not be loaded.
struct LoadFailure
{
    QString file; // the file, or the load key when it was found nowhere
    QString characterId;
    QString problem; // what is wrong, in words for the message box
    // The whole sentence the message box shows.
    QString message() const;
};

struct StageOptions
{
    // Show the character window and its balloon. Tests of screens may go without it.
    bool window = true;
    // Synthesise and play the voice. Without it, utterances still take the time they would take
    // (measured on currentClock(), so a ManualClock moves them on) and no thread is started.
    bool voice = true;
    // Where a load key is looked for before the copy built into the program; empty means the
    // program's own folder, then the installed data folder.
    QStringList characterFolders;
    // Told about a character that cannot be loaded; the owner decides what follows (the
    // program shows the problem and ends). Unset: only the log says so.
    std::function<void(const LoadFailure &)> loadFailed;
    // Whether a screen reader is speaking for the child. While one is, the character's own voice
    // is silent: the screen reader says each sentence (the balloon announces it), and two voices
    // at once would drown both. The balloon, the mouth and the timing go on as without a sound
    // device. Unset: the desktop's accessibility flag, followed while the program runs.
    std::function<bool()> screenReaderRunning;
};

// The number Speak gives a request, for Stop; 0 is no request.
using RequestId = quint64;

// A request in the queue, as tests and diagnostics see it.
struct QueuedUtterance
{
    quint64 owner; // the AgentControl that asked
    QString text;
    RequestId request = 0;
};

// The one character on the desktop and its queue; the program makes one and hands it to every
// screen.
class Stage : public QObject
{
    Q_OBJECT
public:
    explicit Stage(StageOptions options = {}, QObject *parent = nullptr);
    ~Stage() override;

    // Requests waiting to be spoken (not the one being spoken), oldest first.
    QList<QueuedUtterance> pending() const;
    // The request being spoken, if any.
    bool speaking() const;
    // Whether that request is still waiting or being spoken.
    bool inQueue(RequestId request) const;

    // Drops every waiting request, whoever asked; the one being spoken goes on to its end.
    void stopAll();

    // Used by AgentCharacters and AgentCharacter. load() reports a failure (see StageOptions) and
    // returns false.
    bool load(quint64 owner, const QString &characterId, const QString &loadKey);
    void show(quint64 owner);
    void moveTo(quint64 owner, int x, int y);
    RequestId speak(quint64 owner, const QString &text, int languageId);
    // `owner`'s next sentence plays `gesture` as it begins; with none asked before the program
    // next waits for events, the gesture plays alone, when nothing is being said or waiting.
    void play(quint64 owner, const QString &gesture);
    // Drop `owner`'s waiting requests: all of them, or only `request` when it is still waiting.
    void stop(quint64 owner);
    void stop(quint64 owner, RequestId request);
    // As stop(), and the request being spoken, when it is `owner`'s (or `request`), ends at its
    // next word boundary (logged as a cut).
    void cut(quint64 owner);
    void cut(quint64 owner, RequestId request);
    void release(quint64 owner);

Q_SIGNALS:
    // Every Speak call, in call order, as it is made.
    void speakRequested(const QString &text);
    void utteranceStarted(const QString &text);
    void utteranceFinished(const QString &text);
    // A request has left the queue: spoken to its end, or dropped before it began.
    void requestDone(speech::RequestId request);

private:
    friend class AgentControl;
    friend struct StageDiagnostics;
    // A new control, of the screen whose window is (or lies inside) `window`.
    quint64 newOwner(QObject *window);
    std::unique_ptr<StagePrivate> d;
};

class AgentControl;

// A loaded character: what a screen keeps as its Assistant.
class AgentCharacter : public QObject
{
    Q_OBJECT
public:
    QString Name() const { return objectName(); }

    // The language of speech.
    int LanguageID = BrazilianPortuguese;

    void Show();
    void MoveTo(int x, int y);
    RequestId Speak(const QString &text);
    // Plays a gesture of the character ("joyful", "encouraging", "wave", "thinking"; nothing when
    // the character has no such gesture) with the next sentence it is asked to say: the gesture
    // begins as that sentence begins and ends with it (said, cut, or stopped before it began); it
    // never delays it. With no Speak right after it (in the same turn of the event loop), the
    // gesture is played alone when the character is silent with nothing waiting, else not at all.
    void Play(const QString &gesture);
    // Drops this character's requests that are still waiting: all of them, or the one given
    // (nothing when it has begun or is done). The one being spoken always finishes, and other
    // characters' requests stay as they are.
    void Stop();
    void Stop(RequestId request);
    // As Stop, and the request being spoken, when it is this character's (or the one given), ends
    // at the next word boundary: the word being said is finished, nothing after it is.
    void Cut();
    void Cut(RequestId request);

private:
    friend class AgentCharacters;
    AgentCharacter(AgentControl &control, const QString &id);
    AgentControl &m_control;
};

// The characters loaded through one control.
class AgentCharacters
{
public:
    // Loads character `characterId` from the character file `loadKey` (a bare file name, looked
    // for in the program's folder, then the installed data folder, then the copy built into the
    // program). A file that cannot be read, or that has no such character, is reported in a
    // message box and the program ends with a non-zero status.
    void Load(const QString &characterId, const QString &loadKey);
    // The loaded character with that id, or nullptr when it was never loaded. After a failed load
    // (the program is ending) it is a character that shows nothing, so that the rest of a load
    // sequence runs harmlessly.
    AgentCharacter *Item(const QString &characterId) const;
    AgentCharacter *operator()(const QString &characterId) const { return Item(characterId); }

private:
    friend class AgentControl;
    explicit AgentCharacters(AgentControl &control) : m_control(control) { }
    AgentControl &m_control;
    QHash<QString, AgentCharacter *> m_loaded;
};

// The speaking-character control of one screen window (Agent1). Destroying it, or release(),
// releases its characters and drops its pending requests.
class AgentControl : public QObject
{
    Q_OBJECT
public:
    AgentControl(Stage &stage, QObject *window);
    ~AgentControl() override;

    AgentCharacters Characters;

    void release();
    quint64 id() const { return m_id; }
    Stage *stage() const { return m_stage; }

private:
    QPointer<Stage> m_stage;
    quint64 m_id;
    bool m_released = false;
};

// The character set-up every screen runs as it loads: load "Snapper" from "Snapper.acs" through
// `agent`, take the loaded character, set its language to Brazilian Portuguese, show it and, when
// `position` is given, move it there (screen pixels). Returns the character, which the screen
// keeps as its Assistant.
AgentCharacter *setUpCharacter(AgentControl &agent, std::optional<QPoint> position);

} // namespace speech
