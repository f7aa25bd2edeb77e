// SPDX-License-Identifier: GPL-3.0-or-later
// The stage behind every screen's AgentControl (see stage.h): it loads the characters the screens
// ask for and hands each call to the part it is for: the queue of utterances (utterancequeue.h),
// what the windows show while the character speaks (speakingdisplay.h), where the windows go
// (stagewindows.h).
#include "character/stage.h"

#include "character/balloon.h"
#include "character/characterpicture.h"
#include "character/characterwindow.h"
#include "character/speakingdisplay.h"
#include "character/stagediagnostics.h"
#include "character/stagewindows.h"
#include "character/utterancequeue.h"
#include "characterfile/characterfile.h"
#include "core/clock.h"
#include "voice/logging.h"

#include <QHash>

namespace speech {

using namespace Qt::StringLiterals;

QString LoadFailure::message() const
{
    // The three-argument arg() fills all the places in one pass, so a “%2” inside a character id
    // or file name is shown as it is and not filled in.
    return u"Não foi possível carregar o personagem “%1” de “%2”: %3."_s.arg(characterId, file, problem);
}

// The state behind one Stage. What is kept per screen is keyed by the owner number that newOwner()
// hands out; the windows, the display and the queue exist once and serve every owner.
class StagePrivate
{
public:
    StagePrivate(Stage &stage, StageOptions options);

    struct Loaded
    {
        // Held beside art, which was found in this file, so that the file lives at least as long
        // as this entry.
        std::shared_ptr<const CharacterFile> file;
        const CharacterArt *art = nullptr;
    };

    StageOptions options;
    // Starts at 1 because 0 means no owner: repeat() gives up when holderOnView() returns 0.
    quint64 nextOwner = 1;
    // Files already read, by resolved path, so that screens loading the same file share one copy.
    // Releasing an owner leaves them here.
    QHash<QString, std::shared_ptr<const CharacterFile>> files;
    QHash<quint64, Loaded> loaded;
    // A gesture each owner asked for its next sentence, with the number of the asking.
    struct AskedGesture
    {
        QString name;
        quint64 asking = 0;
    };
    // At most one per owner: a second play() before the sentence replaces the first.
    QHash<quint64, AskedGesture> gestures;
    quint64 nextAsking = 1;

    // Declared in the order they are made; the queue, whose thread reports to the others, goes
    // first.
    StageWindows windows;
    SpeakingDisplay display;
    UtteranceQueue queue;

    void fail(const LoadFailure &failure);
    void repeat();
    void playAlone(quint64 owner, quint64 asking);
};

// The click handler uses queue, which is made after windows. That works because StageWindows only
// stores the handler while it is constructed.
StagePrivate::StagePrivate(Stage &stage, StageOptions o)
    : options(std::move(o))
    , windows(options.window, [this] { repeat(); })
    , display(windows)
    , queue(stage, options.voice, options.screenReaderRunning, display)
{
}

void StagePrivate::fail(const LoadFailure &failure)
{
    qCWarning(lcSpeech).noquote() << "load failed:" << failure.message();
    if (options.loadFailed)
        options.loadFailed(failure);
}

void StagePrivate::repeat()
{
    std::optional<Request> r = queue.toRepeat();
    if (!r)
        return;
    if (!loaded.contains(r->owner)) {
        // The screen that said it has gone: one that holds the character now says it again.
        const quint64 holder = windows.holderOnView();
        if (holder == 0)
            return;
        r->owner = holder;
    }
    queue.repeat(std::move(*r));
}

// A gesture that no sentence took in the turn it was asked in plays alone, when the character
// has nothing to say.
void StagePrivate::playAlone(quint64 owner, quint64 asking)
{
    const auto it = gestures.constFind(owner);
    // The number tells a replaced asking from the latest. Two plays in one turn, numbered 1 and 2,
    // leave 2 in the hash: the first queued call finds 2 instead of 1 and returns, the second goes
    // on. After a speak() the entry is gone and neither plays.
    if (it == gestures.constEnd() || it->asking != asking)
        return;
    // Taken before the conditions are checked, so a gesture that cannot play now is forgotten and
    // does not turn up with a later sentence.
    const QString name = gestures.take(owner).name;
    CharacterWindow *window = windows.window();
    if (window && !queue.speaking() && queue.waiting().isEmpty() && windows.holds(owner))
        window->playGesture(name, false);
}

// Stage

Stage::Stage(StageOptions options, QObject *parent)
    : QObject(parent), d(std::make_unique<StagePrivate>(*this, std::move(options)))
{
}

// Defined here, where StagePrivate is complete, as the unique_ptr needs to destroy it.
Stage::~Stage() = default;

quint64 Stage::newOwner(QObject *window)
{
    const quint64 owner = d->nextOwner++;
    QWidget *w = nullptr;
    // Climbs from the given object to its nearest widget, then takes that widget's top-level
    // window. With no widget on the way the owner still gets a number, but no window is watched
    // for it.
    for (QObject *o = window; o && !w; o = o->parent())
        if (o->isWidgetType())
            w = static_cast<QWidget *>(o)->window();
    if (w)
        d->windows.watch(owner, w);
    return owner;
}

QList<QueuedUtterance> Stage::pending() const
{
    QList<QueuedUtterance> list;
    list.reserve(d->queue.waiting().size());
    for (const Request &r : d->queue.waiting())
        list.append({ r.owner, r.text, r.id });
    return list;
}

bool Stage::speaking() const
{
    return d->queue.speaking().has_value();
}

bool Stage::inQueue(RequestId request) const
{
    return d->queue.inQueue(request);
}

// Resolves the key, reads the file unless it is already held, then finds the character in it. The
// owner's entry is replaced only when all of this succeeds, so a failed load leaves an earlier one
// in force.
bool Stage::load(quint64 owner, const QString &characterId, const QString &loadKey)
{
    const QStringList folders = d->options.characterFolders.isEmpty() ? defaultCharacterFolders()
                                                                      : d->options.characterFolders;
    const LoadKeyResolution where = resolveLoadKey(loadKey, folders);
    if (where.path.isEmpty()) {
        d->fail({ loadKey, characterId,
                  u"o arquivo não foi encontrado (procurado em: %1)"_s.arg(
                          where.searched.join(u", "_s)) });
        return false;
    }
    std::shared_ptr<const CharacterFile> file = d->files.value(where.path);
    if (!file) {
        CharacterFileResult read = readCharacterFile(where.path, isDrawableLayer);
        if (!read.ok()) {
            d->fail({ where.path, characterId, read.error });
            return false;
        }
        file = std::make_shared<const CharacterFile>(std::move(read.file));
        // Only files that were read without error are kept; after a failure the next load reads
        // again.
        d->files.insert(where.path, file);
    }
    const CharacterArt *art = file->find(characterId);
    if (!art) {
        d->fail({ where.path, characterId, u"o arquivo não contém esse personagem"_s });
        return false;
    }
    d->loaded.insert(owner, { file, art });
    d->queue.ensureSpeaker();
    qCDebug(lcSpeech).noquote() << "load:" << characterId << "from" << where.path;
    return true;
}

void Stage::show(quint64 owner)
{
    const auto it = d->loaded.constFind(owner);
    if (it == d->loaded.constEnd())
        return;
    d->windows.show(owner, it->file, it->art);
}

void Stage::moveTo(quint64 owner, int x, int y)
{
    if (!d->loaded.contains(owner))
        return;
    d->windows.moveTo(QPoint(x, y));
}

RequestId Stage::speak(quint64 owner, const QString &text, int languageId)
{
    // Taken before anything else, so that a delay measured from it covers the whole call.
    const qint64 now = steadyNs();
    qCDebug(lcSpeech).noquote() << "speak:" << jsonString(text);
    const auto it = d->loaded.constFind(owner);
    // An owner with nothing loaded is not refused: its text is queued with default voice settings.
    Request r = makeRequest(owner, text, languageId,
                            it != d->loaded.constEnd() ? it->art->voice : VoiceSettings{});
    r.speakNs = now;
    // Taking the gesture out is what keeps the playAlone() call already posted by play() from
    // playing it a second time. With none asked, the name is empty.
    r.gesture = d->gestures.take(owner).name;
    // Emitted before the request is queued, so a directly connected slot does not find it in
    // pending() yet.
    Q_EMIT speakRequested(text);
    d->windows.comeBack();
    return d->queue.append(std::move(r));
}

void Stage::play(quint64 owner, const QString &gesture)
{
    if (!d->loaded.contains(owner))
        return;
    const quint64 asking = d->nextAsking++;
    d->gestures.insert(owner, { gesture, asking });
    // Queued, so it runs after the caller returns to the event loop, which leaves time for a
    // speak() in the same turn to take the gesture. With the stage as context, the call is dropped
    // if the stage is destroyed first.
    QMetaObject::invokeMethod(
            this, [this, owner, asking] { d->playAlone(owner, asking); }, Qt::QueuedConnection);
}

void Stage::stop(quint64 owner)
{
    d->queue.dropWaiting([owner](const Request &r) { return r.owner == owner; });
}

void Stage::stop(quint64 owner, RequestId request)
{
    // Both must match, so an owner cannot drop another's request by its number.
    d->queue.dropWaiting(
            [owner, request](const Request &r) { return r.owner == owner && r.id == request; });
}

void Stage::cut(quint64 owner)
{
    d->queue.cut([owner](const Request &r) { return r.owner == owner; });
}

void Stage::cut(quint64 owner, RequestId request)
{
    d->queue.cut([owner, request](const Request &r) { return r.owner == owner && r.id == request; });
}

void Stage::stopAll()
{
    d->queue.dropWaiting([](const Request &) { return true; });
}

void Stage::release(quint64 owner)
{
    // Only waiting requests go; a sentence already begun is left to end. If it is repeated later,
    // repeat() no longer finds this owner in loaded and looks for another holder.
    d->queue.dropWaiting([owner](const Request &r) { return r.owner == owner; });
    d->loaded.remove(owner);
    d->gestures.remove(owner);
    d->windows.release(owner);
}

// Diagnostics

void StageDiagnostics::setFirstAudioProbe(Stage &stage, FirstAudio probe)
{
    stage.d->queue.firstAudioProbe = std::move(probe);
}

void StageDiagnostics::cutCurrent(Stage &stage)
{
    stage.d->queue.finishCurrent();
}

int StageDiagnostics::mouth(const Stage &stage)
{
    const CharacterWindow *window = stage.d->windows.window();
    return window ? int(window->mouth()) : int(Viseme::Rest);
}

QString StageDiagnostics::balloonText(const Stage &stage)
{
    const Balloon *balloon = stage.d->windows.balloon();
    return balloon && balloon->isUp() ? balloon->text() : QString();
}

qsizetype StageDiagnostics::balloonRevealed(const Stage &stage)
{
    const Balloon *balloon = stage.d->windows.balloon();
    return balloon && balloon->isUp() ? balloon->revealed() : 0;
}

bool StageDiagnostics::begun(const Stage &stage)
{
    const std::optional<Utterance> &current = stage.d->queue.speaking();
    // An utterance can be current and still be in Waiting mode, so speaking() may be true while
    // this is false.
    return current && current->mode != Utterance::Mode::Waiting;
}

QString StageDiagnostics::gesture(const Stage &stage)
{
    const CharacterWindow *window = stage.d->windows.window();
    return window ? window->gestures().playing() : QString();
}

int StageDiagnostics::gestureFrame(const Stage &stage)
{
    const CharacterWindow *window = stage.d->windows.window();
    // -1 stands for no window or no gesture frame, since 0 is a valid index.
    return window && window->gestures().frame() ? window->gestures().frameIndex() : -1;
}

} // namespace speech
