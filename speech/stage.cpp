// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent.h"

#include "core/clock.h"
#include "speech/balloon.h"
#include "speech/characterfile/characterfile.h"
#include "speech/logging.h"
#include "speech/reading/numberreading.h"
#include "speech/screenreader.h"
#include "speech/speaker.h"
#include "speech/stagediagnostics.h"
#include "speech/stageplacement.h"
#include "speech/stagewindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <utility>

namespace speech {

using namespace Qt::StringLiterals;

namespace {

// How long the stage waits for the sound server to take an utterance that is already synthesised
// before it goes on without sound.
constexpr qint64 audioAnswerMs = 2000;
// How far playback may fall behind its length before the stage stops waiting for it.
constexpr qint64 stallMarginMs = 2500;
// How long an utterance lasts when there is no voice to time it: about the pace of the voice.
qint64 estimatedMs(const QString &voiceText)
{
    return 300 + 70 * qMin<qint64>(voiceText.size(), 2000);
}
// Where the character stands when a screen shows it without moving it: beside the addition screen.
constexpr QPoint defaultPosition(460, 240);
// Between the last screen releasing the character and the character leaving: a screen that is
// replaced by another (unload, then load) keeps it on stage.
constexpr int leaveDelayMs = 400;
// Between the last of the child's windows leaving the view and the character hiding: a screen that
// hides itself and shows the next one (or is replaced by it) keeps the character in sight.
constexpr int awayDelayMs = 250;
constexpr int frameMs = 33;

// Assistive technology sees the balloon as a tool tip named after the text being said, not as a
// second window beside the screen's.
QAccessibleInterface *balloonAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1StringView(Balloon::staticMetaObject.className()) && object
        && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::ToolTip);
    return nullptr;
}

// The controls of a window that the character should keep clear of: the widgets on view that
// hold nothing else on view.
QList<QRect> controlsOf(const QWidget *window)
{
    QList<QRect> rects;
    const QList<QWidget *> children = window->findChildren<QWidget *>();
    for (const QWidget *c : children) {
        if (c->isWindow() || !c->isVisibleTo(window))
            continue;
        const bool holdsOthers = std::any_of(children.begin(), children.end(), [c](const QWidget *o) {
            return o->parentWidget() == c && !o->isWindow() && o->isVisibleTo(c);
        });
        if (!holdsOthers)
            rects.append(QRect(c->mapToGlobal(QPoint(0, 0)), c->size()));
    }
    return rects;
}

QString languageCode(int languageId)
{
    switch (languageId) {
    case 2070: return u"pt"_s;
    case 1033: return u"en-us"_s;
    case 2057: return u"en-gb"_s;
    case 1034:
    case 3082: return u"es"_s;
    case 1036: return u"fr"_s;
    case 1031: return u"de"_s;
    case 1040: return u"it"_s;
    default: return u"pt-br"_s; // BrazilianPortuguese, and everything the program does not know
    }
}

QString outputStateText(AudioOutput::State state)
{
    switch (state) {
    case AudioOutput::State::Connected: return u"connected"_s;
    case AudioOutput::State::NoServer: return u"no server"_s;
    case AudioOutput::State::NoDevice: return u"no device"_s;
    case AudioOutput::State::Lost: return u"lost"_s;
    case AudioOutput::State::Unknown: break;
    }
    return u"unknown"_s;
}

} // namespace

QString LoadFailure::message() const
{
    return u"Não foi possível carregar o personagem “%1” de “%2”: %3."_s.arg(characterId, file, problem);
}

class StagePrivate : public QObject, public SpeakerEvents
{
public:
    StagePrivate(Stage &stage, StageOptions options);
    ~StagePrivate() override;

    struct Request
    {
        RequestId id = 0;
        quint64 owner;
        QString text;
        Reading reading;
        QString language;
        CharacterArt::Voice style;
        qint64 speakNs;
        bool repeat = false; // asked by a click on the character, not by a Speak call
    };
    struct Current
    {
        quint64 seq = 0;
        Request request;
        enum class Mode { Waiting, Audio, Silent } mode = Mode::Waiting;
        qint64 silentZeroMs = 0; // on currentClock(): where position 0 of the silent clock is
        qint64 durationMs = -1; // known once synthesis is done
        bool voiceDone = false;
        bool audioDone = false;
        bool timedOnly = false; // no voice events: the mouth and balloon go by time alone
        QList<VoiceEvent> phonemes, words;
        qsizetype phonemeAt = -1, wordAt = -1;
        QElapsedTimer waiting; // since synthesis ended, while the audio has not answered
        QElapsedTimer playing; // since the audio started
        std::optional<qint64> cutFromMs; // to end at the first word boundary after this position
    };
    struct Loaded
    {
        std::shared_ptr<const CharacterFile> file;
        const CharacterArt *art = nullptr;
    };

    Stage &q;
    StageOptions options;
    quint64 nextOwner = 1;
    quint64 nextSeq = 1;
    RequestId nextRequest = 1;
    QList<Request> queue;
    std::optional<Current> current;

    QHash<QString, std::shared_ptr<const CharacterFile>> files;
    QHash<quint64, Loaded> loaded;
    QSet<quint64> showing;
    // Where the screens (or the child, by dragging) asked the character to stand, and where the
    // stage put it.
    std::optional<QPoint> position;
    std::optional<QPoint> placed;
    // Dragged there by the child: it stays where it was let go until the next Show or MoveTo.
    bool dragged = false;
    // The screens changed: the next placing goes there at once rather than gliding.
    bool screensChanged = false;
    // The last request started, which a click on the character asks for again.
    std::optional<Request> lastSaid;

    // The window of each control's screen, and those windows, the one last shown or activated
    // first: the first on view is the window the character keeps clear of.
    QHash<quint64, QPointer<QWidget>> screenWindows;
    QList<QPointer<QWidget>> viewOrder;
    QMargins frameMargins; // what the window manager adds around a window, as last seen
    QTimer viewTimer;
    QTimer awayTimer;

    std::unique_ptr<CharacterWindow> window;
    std::unique_ptr<Balloon> balloon;
    QTimer tickTimer;
    QTimer leaveTimer;
    QMetaObject::Connection clockMoved;
    QPointer<QWindow> lastFocusWindow;

    std::unique_ptr<SpeakerThread> speaker;
    std::unique_ptr<ScreenReaderWatch> screenReader;
    enum class VoiceState { Starting, Ready, Unavailable } voiceState = VoiceState::Starting;
    StageDiagnostics::FirstAudio firstAudioProbe;

    void fail(const LoadFailure &failure);
    // Takes the waiting requests that `drop` picks out of the queue, each logged as skipped.
    void dropWaiting(const std::function<bool(const Request &)> &drop);
    void ensureSpeaker();
    void ensureWindow();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void bringForward(QWidget *w);
    QWidget *windowOnView() const;
    bool screensAway() const;
    StageLayout layout() const;
    void updateView();
    void place();
    void comeBack();
    void repeat();
    void dropped(QPoint topLeft);
    void startNext();
    void finish(bool cut = false);
    // Drops the waiting requests that `which` picks out; the one being spoken, when it is picked
    // too, ends at its next word boundary.
    void cut(const std::function<bool(const Request &)> &which);
    qint64 cutBoundaryMs(const Current &c) const;
    void tick();
    void animate(qint64 positionMs);
    int msToNextChange(const Current &c, qint64 positionMs) const;
    qint64 positionMs() const;
    void goSilent(qint64 fromMs);

    // SpeakerEvents: called on other threads; each only posts to this one.
    template<typename F>
    void post(F &&f)
    {
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
    }
    void voiceReady(bool ok, const QString &detail) override
    {
        post([this, ok, detail] { onVoiceReady(ok, detail); });
    }
    void voiceEvents(quint64 seq, const QList<VoiceEvent> &events) override
    {
        post([this, seq, events] { onVoiceEvents(seq, events); });
    }
    void voiceDone(quint64 seq, qint64 durationMs) override
    {
        post([this, seq, durationMs] { onVoiceDone(seq, durationMs); });
    }
    void voiceSilent(const QString &reason) override
    {
        post([this, reason] { onVoiceSilent(reason); });
    }
    void audioPlaying(quint64 seq, qint64 ns) override
    {
        post([this, seq, ns] { onAudioPlaying(seq, ns); });
    }
    void audioSilent(quint64 seq) override
    {
        post([this, seq] { onAudioSilent(seq); });
    }
    void audioFinished(quint64 seq) override
    {
        post([this, seq] { onAudioFinished(seq); });
    }
    void audioLost(quint64 seq, qint64 us) override
    {
        post([this, seq, us] { onAudioLost(seq, us); });
    }
    void outputChanged(AudioOutput::State state, const QString &detail) override
    {
        post([state, detail] {
            qCDebug(lcSpeech).noquote() << u"audio: %1 (%2)"_s.arg(outputStateText(state), detail);
        });
    }

    bool isCurrent(quint64 seq) const { return current && current->seq == seq; }
    void onVoiceReady(bool ok, const QString &detail);
    void onVoiceEvents(quint64 seq, const QList<VoiceEvent> &events);
    void onVoiceDone(quint64 seq, qint64 durationMs);
    void onVoiceSilent(const QString &reason);
    void onAudioPlaying(quint64 seq, qint64 ns);
    void onAudioSilent(quint64 seq);
    void onAudioFinished(quint64 seq);
    void onAudioLost(quint64 seq, qint64 playedUs);
};

StagePrivate::StagePrivate(Stage &stage, StageOptions o) : q(stage), options(std::move(o))
{
    // (Never a bus started for it: only the desktop's own session bus is asked.)
    if (!options.screenReaderRunning && options.voice
        && qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        screenReader = std::make_unique<ScreenReaderWatch>();
        options.screenReaderRunning = [watch = screenReader.get()] { return watch->running(); };
    }
    tickTimer.setSingleShot(true);
    tickTimer.setTimerType(Qt::PreciseTimer);
    connect(&tickTimer, &QTimer::timeout, this, [this] { tick(); });
    viewTimer.setSingleShot(true);
    connect(&viewTimer, &QTimer::timeout, this, [this] { updateView(); });
    awayTimer.setSingleShot(true);
    awayTimer.setInterval(awayDelayMs);
    connect(&awayTimer, &QTimer::timeout, this, [this] {
        if (window && screensAway()) {
            window->setAway(true);
            balloon->setAway(true);
        }
    });
    leaveTimer.setSingleShot(true);
    connect(&leaveTimer, &QTimer::timeout, this, [this] {
        if (showing.isEmpty() && window) {
            window->disappear();
            balloon->dismiss();
        }
    });
}

// The voice thread starts when a character is first loaded, not with the stage: the program's
// first window goes on the screen before espeak-ng and the sound server are touched, and the
// screen that loads the character speaks right after.
void StagePrivate::ensureSpeaker()
{
    if (options.voice && !speaker)
        speaker = std::make_unique<SpeakerThread>(*this);
}

StagePrivate::~StagePrivate()
{
    // The thread first: after it, no report can arrive.
    speaker.reset();
    tickTimer.stop();
    disconnect(clockMoved);
}

void StagePrivate::fail(const LoadFailure &failure)
{
    qCWarning(lcSpeech).noquote() << "load failed:" << failure.message();
    if (options.loadFailed)
        options.loadFailed(failure);
}

void StagePrivate::dropWaiting(const std::function<bool(const Request &)> &drop)
{
    QList<RequestId> dropped;
    for (auto it = queue.begin(); it != queue.end();) {
        if (drop(*it)) {
            qCDebug(lcSpeech).noquote() << "skip:" << jsonString(it->text);
            dropped.append(it->id);
            it = queue.erase(it);
        } else {
            ++it;
        }
    }
    for (RequestId id : std::as_const(dropped))
        Q_EMIT q.requestDone(id);
}

void StagePrivate::ensureWindow()
{
    if (window)
        return;
    static const bool accessibleBalloon = (QAccessible::installFactory(balloonAccessible), true);
    Q_UNUSED(accessibleBalloon);
    window = std::make_unique<CharacterWindow>();
    balloon = std::make_unique<Balloon>(window.get());
    // Where the window system places every window, the balloon, a popup of the character's
    // window, is kept inside that window: room for three lines above the head.
    if (windowSystemPlacesWindows())
        window->setBalloonRoom(balloon->room(3));
    connect(window.get(), &CharacterWindow::characterMoved, this,
            [this] { balloon->follow(window->characterRect(), layout()); });
    connect(window.get(), &CharacterWindow::clicked, this, [this] { repeat(); });
    connect(window.get(), &CharacterWindow::dropped, this, [this](QPoint at) { dropped(at); });
    // A balloon never points at a character that is not there.
    connect(window.get(), &CharacterWindow::closed, this, [this] { balloon->dismiss(); });
    // A screen that changes (its resolution, a panel, a monitor added or taken away) leaves the
    // character and its balloon where the rules say on the screens as they are now, at once.
    const auto screensChange = [this] {
        screensChanged = true;
        viewTimer.start(0);
    };
    const auto watchScreen = [this, screensChange](QScreen *s) {
        connect(s, &QScreen::availableGeometryChanged, this, screensChange);
    };
    for (QScreen *s : QGuiApplication::screens())
        watchScreen(s);
    connect(qApp, &QGuiApplication::screenAdded, this, watchScreen);
    connect(qApp, &QGuiApplication::screenRemoved, this, screensChange);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, screensChange);
    // Our windows ask never to be activated; where a window system activates them anyway, the
    // window the child was using gets its activation back at once.
    lastFocusWindow = QGuiApplication::focusWindow();
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *w) {
        if (!w)
            return;
        if (w == window->windowHandle() || w == balloon->windowHandle()) {
            if (lastFocusWindow)
                lastFocusWindow->requestActivate();
        } else {
            lastFocusWindow = w;
        }
    });
}

qint64 StagePrivate::positionMs() const
{
    switch (current->mode) {
    case Current::Mode::Waiting: return 0;
    case Current::Mode::Audio: return speaker ? speaker->playedUs(current->seq) / 1000 : 0;
    case Current::Mode::Silent: return currentClock().steadyMs() - current->silentZeroMs;
    }
    return 0;
}

void StagePrivate::goSilent(qint64 fromMs)
{
    current->mode = Current::Mode::Silent;
    current->silentZeroMs = currentClock().steadyMs() - fromMs;
}

// The screens' windows: which of them is on view, and where, decides where the character stands.
bool StagePrivate::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        bringForward(static_cast<QWidget *>(watched));
        // The window manager raised the child's window: ours go back on top of it.
        if (window && window->isOnStage() && !window->isAway()) {
            raiseStageWindow(window.get());
            if (balloon->isUp())
                raiseStageWindow(balloon.get());
        }
        viewTimer.start(0);
        break;
    case QEvent::Show:
        bringForward(static_cast<QWidget *>(watched));
        viewTimer.start(0);
        break;
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Close: viewTimer.start(0); break;
    default: break;
    }
    return false;
}

void StagePrivate::bringForward(QWidget *w)
{
    viewOrder.removeIf([w](const QPointer<QWidget> &p) { return !p || p == w; });
    viewOrder.prepend(w);
}

// The window the character keeps clear of: the child's window on view that was shown or activated
// last, or one about to come into view for the first time (its load is running).
QWidget *StagePrivate::windowOnView() const
{
    for (const QPointer<QWidget> &w : viewOrder) {
        if (w && w->isVisible() && !w->isMinimized())
            return w;
    }
    for (const QPointer<QWidget> &w : viewOrder) {
        if (w && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return w;
    }
    return nullptr;
}

// None of the screens that hold the character has its window on view (all hidden or minimised).
// A screen without a window of its own (tests) always counts as on view.
bool StagePrivate::screensAway() const
{
    if (showing.isEmpty())
        return false;
    for (quint64 owner : showing) {
        const QWidget *w = screenWindows.value(owner);
        if (!w || (w->isVisible() && !w->isMinimized())
            || !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return false;
    }
    return true;
}

StageLayout StagePrivate::layout() const
{
    StageLayout l;
    // Where the compositor places every window (Wayland), the program knows neither where the
    // child's window nor where the character really stands: the balloon goes above the head, and
    // the character nowhere it was not asked to.
    if (windowSystemPlacesWindows()) {
        l.area = QRect(-(1 << 20), -(1 << 20), 1 << 21, 1 << 21);
        return l;
    }
    QScreen *screen = nullptr;
    if (QWidget *w = windowOnView()) {
        screen = w->screen();
        QRect frame = w->frameGeometry();
        // Not framed yet (not shown yet): as large as the window manager made the frames so far.
        if (frame == w->geometry())
            frame = frame.marginsAdded(frameMargins);
        l.window = frame;
        l.controls = controlsOf(w);
    }
    if (!screen && window && window->art())
        screen = QGuiApplication::screenAt(window->characterRect().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    l.area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return l;
}

// Something changed about the child's windows: hide with them, come back with them, and stand
// clear of the one on view.
void StagePrivate::updateView()
{
    for (const QPointer<QWidget> &w : std::as_const(viewOrder)) {
        if (w && w->isVisible() && w->frameGeometry() != w->geometry()) {
            frameMargins = QMargins(w->geometry().left() - w->frameGeometry().left(),
                                    w->geometry().top() - w->frameGeometry().top(),
                                    w->frameGeometry().right() - w->geometry().right(),
                                    w->frameGeometry().bottom() - w->geometry().bottom());
            break;
        }
    }
    if (!window)
        return;
    if (screensAway()) {
        if (!window->isAway() && !awayTimer.isActive())
            awayTimer.start();
    } else {
        awayTimer.stop();
        window->setAway(false);
        balloon->setAway(false);
    }
    place();
}

// Puts the character where the rules say for the place asked, and the balloon beside it.
void StagePrivate::place()
{
    const bool atOnce = std::exchange(screensChanged, false);
    if (!window || !window->art() || !position)
        return;
    const StageLayout l = layout();
    const QSize size = window->art()->size;
    const QPoint at = dragged ? placeDragged(l, size, *position) : placeCharacter(l, size, *position);
    if (at != placed) {
        placed = at;
        qCDebug(lcSpeech).noquote() << u"place: %1,%2"_s.arg(at.x()).arg(at.y());
        window->moveCharacter(at, !atOnce);
    }
    balloon->follow(window->characterRect(), l);
}

// A Show or a Speak brings back a character that someone closed.
void StagePrivate::comeBack()
{
    if (!window || window->isOnStage() || showing.isEmpty())
        return;
    place();
    window->appear();
}

void StagePrivate::repeat()
{
    if (!lastSaid)
        return;
    // A second click before the first repeat has started asks for nothing more.
    if (std::any_of(queue.cbegin(), queue.cend(), [](const Request &r) { return r.repeat; }))
        return;
    Request r = *lastSaid;
    if (!loaded.contains(r.owner)) {
        // The screen that said it has gone: one that holds the character now says it again.
        if (showing.isEmpty())
            return;
        r.owner = *showing.cbegin();
        if (QWidget *w = windowOnView()) {
            for (auto it = screenWindows.cbegin(); it != screenWindows.cend(); ++it)
                if (it.value() == w && showing.contains(it.key()))
                    r.owner = it.key();
        }
    }
    r.repeat = true;
    r.speakNs = steadyNs();
    qCDebug(lcSpeech).noquote() << "repeat:" << jsonString(r.text);
    queue.append(std::move(r));
    startNext();
}

void StagePrivate::dropped(QPoint topLeft)
{
    const QPoint at = placeDragged(layout(), window->art()->size, topLeft);
    position = at;
    dragged = true;
    if (at != placed) {
        placed = at;
        qCDebug(lcSpeech).noquote() << u"place: %1,%2"_s.arg(at.x()).arg(at.y());
    }
    if (at != topLeft)
        window->moveCharacter(at);
}

void StagePrivate::startNext()
{
    if (current || queue.isEmpty())
        return;
    current = Current{};
    current->seq = nextSeq++;
    current->request = queue.takeFirst();
    const Request &r = current->request;
    ensureSpeaker();
    const bool screenReaderSpeaks = options.screenReaderRunning && options.screenReaderRunning();
    if (speaker && voiceState != VoiceState::Unavailable && !screenReaderSpeaks) {
        speaker->speak(current->seq, r.reading.text, r.language, r.style);
    } else {
        current->timedOnly = true;
        current->voiceDone = true;
        current->durationMs = estimatedMs(r.reading.text);
        goSilent(0);
    }
    disconnect(clockMoved);
    clockMoved = connect(&currentClock(), &Clock::moved, this, [this] { tick(); });

    qCDebug(lcSpeech).noquote() << "utterance start:" << jsonString(r.text);
    lastSaid = r;
    if (window && window->isOnStage()) {
        if (!window->isAway())
            raiseStageWindow(window.get());
        balloon->say(r.text, window->characterRect(), layout());
    }
    const QString text = r.text;
    Q_EMIT q.utteranceStarted(text);
    tick();
}

void StagePrivate::finish(bool cut)
{
    const Current done = std::move(*current);
    current.reset();
    tickTimer.stop();
    if (speaker && !(done.mode == Current::Mode::Audio && done.audioDone))
        speaker->stop(done.seq);
    if (window) {
        window->setMouth(Viseme::Rest);
        // A sentence cut short takes its balloon with it: the rest of it is not going to be said.
        if (cut)
            balloon->dismiss();
        else if (balloon->isUp())
            balloon->finish();
    }
    qCDebug(lcSpeech).noquote() << "utterance end:" << jsonString(done.request.text);
    Q_EMIT q.utteranceFinished(done.request.text);
    Q_EMIT q.requestDone(done.request.id);
    startNext();
}

void StagePrivate::tick()
{
    if (!current)
        return;
    Current &c = *current;
    const qint64 pos = positionMs();
    switch (c.mode) {
    case Current::Mode::Waiting:
        if (c.voiceDone && c.waiting.isValid() && c.waiting.elapsed() > audioAnswerMs) {
            qCDebug(lcSpeech) << "audio: no answer in time, going on without sound";
            if (speaker)
                speaker->stop(c.seq);
            goSilent(0);
        }
        break;
    case Current::Mode::Silent:
        if (c.durationMs >= 0 && pos >= c.durationMs) {
            finish();
            return;
        }
        break;
    case Current::Mode::Audio:
        if (c.voiceDone && c.audioDone) {
            finish();
            return;
        }
        if (c.voiceDone && c.playing.elapsed() > c.durationMs + stallMarginMs) {
            qCDebug(lcSpeech) << "audio: playback stalled, going on without it";
            finish();
            return;
        }
        break;
    }
    const qint64 cutAt = c.cutFromMs ? cutBoundaryMs(c) : -1;
    if (cutAt >= 0 && pos >= cutAt) {
        finish(true);
        return;
    }
    animate(pos);

    int next = -1;
    if (window && window->isOnStage()) {
        const bool byPosition = !c.timedOnly
                && (c.mode == Current::Mode::Audio
                    || (c.mode == Current::Mode::Silent && currentClock().runsByItself()));
        next = byPosition ? msToNextChange(c, pos) : frameMs;
    } else if (c.mode == Current::Mode::Silent) {
        if (c.durationMs >= 0 && currentClock().runsByItself())
            next = int(qMax<qint64>(1, c.durationMs - pos));
    } else {
        next = 100; // the audio reports its end; this only keeps the guards above awake
    }
    if (cutAt > pos && (next >= 0 || c.mode == Current::Mode::Audio || currentClock().runsByItself()))
        next = int(next >= 0 ? qMin<qint64>(next, cutAt - pos) : cutAt - pos);
    if (next >= 0)
        tickTimer.start(next);
}

void StagePrivate::cut(const std::function<bool(const Request &)> &which)
{
    dropWaiting(which);
    if (!current || !which(current->request) || current->cutFromMs)
        return;
    qCDebug(lcSpeech).noquote() << "cut:" << jsonString(current->request.text);
    // Nothing of it has been heard yet: it ends here.
    if (current->mode == Current::Mode::Waiting) {
        finish(true);
        return;
    }
    current->cutFromMs = positionMs();
    tick();
}

// Where a sentence asked to stop at its next word boundary ends: where the voice's next word
// begins (or, with no word events, the next blank of the text on its timing); its end when the
// word being said is the last; -1 while the voice has not yet told where the next word is.
qint64 StagePrivate::cutBoundaryMs(const Current &c) const
{
    const qint64 from = *c.cutFromMs;
    if (c.timedOnly) {
        const QString &text = c.request.text;
        if (c.durationMs <= 0 || text.isEmpty())
            return 0;
        qsizetype at = qMin<qsizetype>(text.size(), text.size() * from / c.durationMs);
        while (at > 0 && at < text.size() && !text[at].isSpace())
            ++at;
        return qMin(c.durationMs, (qint64(at) * c.durationMs + text.size() - 1) / text.size());
    }
    for (const VoiceEvent &w : c.words) {
        if (w.audioMs > from)
            return w.audioMs;
    }
    return c.voiceDone ? qMax<qint64>(0, c.durationMs) : -1;
}

// The mouth and the balloon change only at the voice's next phoneme or word, or at its end: the
// stage sleeps until then rather than waking for every frame (at most half a second, for the
// guards against a sound server that stops answering).
int StagePrivate::msToNextChange(const Current &c, qint64 pos) const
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

void StagePrivate::animate(qint64 pos)
{
    if (!window || !window->isOnStage())
        return;
    Current &c = *current;
    const bool talking = c.mode != Current::Mode::Waiting && (c.durationMs < 0 || pos < c.durationMs);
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
    if (balloon->isUp())
        balloon->reveal(said);
}

void StagePrivate::onVoiceReady(bool ok, const QString &detail)
{
    voiceState = ok ? VoiceState::Ready : VoiceState::Unavailable;
    qCDebug(lcSpeech).noquote() << (ok ? "espeak-ng: ready" : "espeak-ng: unavailable") << detail;
}

void StagePrivate::onVoiceSilent(const QString &reason)
{
    voiceState = VoiceState::Unavailable;
    qCWarning(lcSpeech).noquote() << "espeak-ng:" << reason;
}

void StagePrivate::onVoiceEvents(quint64 seq, const QList<VoiceEvent> &events)
{
    if (!isCurrent(seq))
        return;
    for (const VoiceEvent &e : events)
        (e.kind == VoiceEvent::Word ? current->words : current->phonemes).append(e);
    // The next change may be sooner than the stage meant to look again.
    if (current->mode != Current::Mode::Waiting)
        tick();
}

void StagePrivate::onVoiceDone(quint64 seq, qint64 durationMs)
{
    if (!isCurrent(seq))
        return;
    Current &c = *current;
    c.voiceDone = true;
    if (durationMs < 0) {
        c.timedOnly = true;
        c.durationMs = estimatedMs(c.request.reading.text);
        // The sound may already have begun; the rest is timed from where it is.
        if (c.mode != Current::Mode::Silent)
            goSilent(positionMs());
    } else {
        c.durationMs = durationMs;
        c.waiting.start();
    }
    tick();
}

void StagePrivate::onAudioPlaying(quint64 seq, qint64 ns)
{
    if (!isCurrent(seq) || current->mode != Current::Mode::Waiting)
        return;
    current->mode = Current::Mode::Audio;
    current->playing.start();
    if (firstAudioProbe)
        firstAudioProbe(current->request.text, current->request.speakNs, ns);
    tick();
}

void StagePrivate::onAudioSilent(quint64 seq)
{
    if (!isCurrent(seq) || current->mode != Current::Mode::Waiting)
        return;
    goSilent(0);
    tick();
}

void StagePrivate::onAudioFinished(quint64 seq)
{
    if (!isCurrent(seq))
        return;
    current->audioDone = true;
    tick();
}

void StagePrivate::onAudioLost(quint64 seq, qint64 playedUs)
{
    if (!isCurrent(seq) || current->mode != Current::Mode::Audio)
        return;
    // The rest of the utterance goes on, unheard, from where the sound stopped.
    goSilent(playedUs / 1000);
    tick();
}

// Stage

Stage::Stage(StageOptions options, QObject *parent)
    : QObject(parent), d(std::make_unique<StagePrivate>(*this, std::move(options)))
{
}

Stage::~Stage() = default;

quint64 Stage::newOwner(QObject *window)
{
    const quint64 owner = d->nextOwner++;
    QWidget *w = nullptr;
    for (QObject *o = window; o && !w; o = o->parent())
        if (o->isWidgetType())
            w = static_cast<QWidget *>(o)->window();
    if (w) {
        d->screenWindows.insert(owner, w);
        w->installEventFilter(d.get());
    }
    return owner;
}

QList<QueuedUtterance> Stage::pending() const
{
    QList<QueuedUtterance> list;
    list.reserve(d->queue.size());
    for (const StagePrivate::Request &r : d->queue)
        list.append({ r.owner, r.text, r.id });
    return list;
}

bool Stage::speaking() const
{
    return d->current.has_value();
}

bool Stage::inQueue(RequestId request) const
{
    if (request == 0)
        return false;
    if (d->current && d->current->request.id == request)
        return true;
    return std::any_of(d->queue.cbegin(), d->queue.cend(),
                       [request](const StagePrivate::Request &r) { return r.id == request; });
}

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
        CharacterFileResult read = readCharacterFile(where.path);
        if (!read.ok()) {
            d->fail({ where.path, characterId, read.error });
            return false;
        }
        file = std::make_shared<const CharacterFile>(std::move(read.file));
        d->files.insert(where.path, file);
    }
    const CharacterArt *art = file->find(characterId);
    if (!art) {
        d->fail({ where.path, characterId, u"o arquivo não contém esse personagem"_s });
        return false;
    }
    d->loaded.insert(owner, { file, art });
    d->ensureSpeaker();
    qCDebug(lcSpeech).noquote() << "load:" << characterId << "from" << where.path;
    return true;
}

void Stage::show(quint64 owner)
{
    const auto it = d->loaded.constFind(owner);
    if (it == d->loaded.constEnd())
        return;
    d->showing.insert(owner);
    d->leaveTimer.stop();
    if (QWidget *w = d->screenWindows.value(owner))
        d->bringForward(w);
    if (!d->options.window)
        return;
    d->ensureWindow();
    d->window->setArt(it->file, it->art);
    // A screen change: a place the child dragged the character to is given up.
    d->dragged = false;
    if (!d->position)
        d->position = defaultPosition;
    if (!d->window->isOnStage()) {
        d->place();
        d->window->appear();
    } else if (!d->window->isAway()) {
        raiseStageWindow(d->window.get());
    }
    // The place is judged once the load sequence that showed it has run (its MoveTo included)
    // and with the window it brings into view.
    d->viewTimer.start(0);
}

void Stage::moveTo(quint64 owner, int x, int y)
{
    if (!d->loaded.contains(owner))
        return;
    d->position = QPoint(x, y);
    d->dragged = false;
    d->place();
}

RequestId Stage::speak(quint64 owner, const QString &text, int languageId)
{
    const qint64 now = steadyNs();
    qCDebug(lcSpeech).noquote() << "speak:" << jsonString(text);
    StagePrivate::Request r;
    r.owner = owner;
    r.text = text;
    r.language = languageCode(languageId);
    if (r.language.startsWith(u"pt"_s)) {
        r.reading = readAloud(text);
    } else {
        r.reading.text = text;
        r.reading.sourceSize = text.size();
    }
    if (r.reading.text != text)
        qCDebug(lcSpeech).noquote() << "voice:" << jsonString(r.reading.text);
    if (const auto it = d->loaded.constFind(owner); it != d->loaded.constEnd())
        r.style = it->art->voice;
    r.speakNs = now;
    r.id = d->nextRequest++;
    const RequestId id = r.id;
    Q_EMIT speakRequested(text);
    d->queue.append(std::move(r));
    d->comeBack();
    d->startNext();
    return id;
}

void Stage::stop(quint64 owner)
{
    d->dropWaiting([owner](const StagePrivate::Request &r) { return r.owner == owner; });
}

void Stage::stop(quint64 owner, RequestId request)
{
    d->dropWaiting([owner, request](const StagePrivate::Request &r) {
        return r.owner == owner && r.id == request;
    });
}

void Stage::cut(quint64 owner)
{
    d->cut([owner](const StagePrivate::Request &r) { return r.owner == owner; });
}

void Stage::cut(quint64 owner, RequestId request)
{
    d->cut([owner, request](const StagePrivate::Request &r) {
        return r.owner == owner && r.id == request;
    });
}

void Stage::stopAll()
{
    d->dropWaiting([](const StagePrivate::Request &) { return true; });
}

void Stage::release(quint64 owner)
{
    d->dropWaiting([owner](const StagePrivate::Request &r) { return r.owner == owner; });
    d->loaded.remove(owner);
    if (QWidget *w = d->screenWindows.take(owner))
        w->removeEventFilter(d.get());
    if (d->showing.remove(owner) && d->showing.isEmpty())
        d->leaveTimer.start(leaveDelayMs);
    d->viewTimer.start(0);
}

// Diagnostics

void StageDiagnostics::setFirstAudioProbe(Stage &stage, FirstAudio probe)
{
    stage.d->firstAudioProbe = std::move(probe);
}

void StageDiagnostics::cutCurrent(Stage &stage)
{
    if (stage.d->current)
        stage.d->finish();
}

int StageDiagnostics::mouth(const Stage &stage)
{
    return stage.d->window ? int(stage.d->window->mouth()) : int(Viseme::Rest);
}

QString StageDiagnostics::balloonText(const Stage &stage)
{
    return stage.d->balloon && stage.d->balloon->isUp() ? stage.d->balloon->text() : QString();
}

qsizetype StageDiagnostics::balloonRevealed(const Stage &stage)
{
    return stage.d->balloon && stage.d->balloon->isUp() ? stage.d->balloon->revealed() : 0;
}

bool StageDiagnostics::begun(const Stage &stage)
{
    return stage.d->current && stage.d->current->mode != StagePrivate::Current::Mode::Waiting;
}

} // namespace speech
