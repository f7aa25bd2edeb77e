// SPDX-License-Identifier: GPL-3.0-or-later
// Where the character's windows go (see stagewindows.h).
#include "character/stagewindows.h"

#include "character/balloon.h"
#include "character/characterwindow.h"
#include "character/windowsystem.h"
#include "characterfile/characterfile.h"
#include "voice/logging.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace speech {

using namespace Qt::StringLiterals;

namespace {

// Where the character stands when a screen shows it without moving it: beside the addition screen.
constexpr QPoint defaultPosition(460, 240);
// Between the last screen releasing the character and the character leaving: a screen that is
// replaced by another (unload, then load) keeps it on stage.
constexpr int leaveDelayMs = 400;
// Between the last of the child's windows leaving the view and the character hiding: a screen that
// hides itself and shows the next one (or is replaced by it) keeps the character in sight.
constexpr int awayDelayMs = 250;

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

} // namespace

StageWindows::StageWindows(bool makeWindow, std::function<void()> clicked)
    : makeWindow(makeWindow), clicked(std::move(clicked))
{
    viewTimer.setSingleShot(true);
    connect(&viewTimer, &QTimer::timeout, this, [this] { updateView(); });
    awayTimer.setSingleShot(true);
    awayTimer.setInterval(awayDelayMs);
    connect(&awayTimer, &QTimer::timeout, this, [this] {
        if (m_window && screensAway()) {
            m_window->setAway(true);
            m_balloon->setAway(true);
        }
    });
    leaveTimer.setSingleShot(true);
    connect(&leaveTimer, &QTimer::timeout, this, [this] {
        if (showing.isEmpty() && m_window) {
            m_window->disappear();
            m_balloon->dismiss();
        }
    });
}

StageWindows::~StageWindows() = default;

void StageWindows::watch(quint64 owner, QWidget *screenWindow)
{
    screenWindows.insert(owner, screenWindow);
    screenWindow->installEventFilter(this);
}

void StageWindows::show(quint64 owner, std::shared_ptr<const CharacterFile> file, const CharacterArt *art)
{
    showing.insert(owner);
    leaveTimer.stop();
    if (QWidget *w = screenWindows.value(owner))
        bringForward(w);
    if (!makeWindow)
        return;
    ensureWindow();
    m_window->setArt(std::move(file), art);
    // A screen change: a place the child dragged the character to is given up.
    dragged = false;
    if (!position)
        position = defaultPosition;
    if (!m_window->isOnStage()) {
        // (Where it can only be a popup of the child's window, not before that window is on view.)
        if (!standBesideWindowOnView()) {
            m_window->setAway(true);
            m_balloon->setAway(true);
        }
        place();
        m_window->appear();
    } else if (!m_window->isAway()) {
        raiseStageWindow(m_window.get());
    }
    // The place is judged once the load sequence that showed it has run (its MoveTo included)
    // and with the window it brings into view.
    viewTimer.start(0);
}

void StageWindows::moveTo(QPoint to)
{
    position = to;
    dragged = false;
    place();
}

void StageWindows::comeBack()
{
    if (!m_window || m_window->isOnStage() || showing.isEmpty())
        return;
    place();
    m_window->appear();
}

void StageWindows::release(quint64 owner)
{
    if (QWidget *w = screenWindows.take(owner))
        w->removeEventFilter(this);
    if (showing.remove(owner) && showing.isEmpty())
        leaveTimer.start(leaveDelayMs);
    viewTimer.start(0);
}

quint64 StageWindows::holderOnView() const
{
    if (showing.isEmpty())
        return 0;
    quint64 owner = *showing.cbegin();
    if (QWidget *w = windowOnView()) {
        for (auto it = screenWindows.cbegin(); it != screenWindows.cend(); ++it)
            if (it.value() == w && showing.contains(it.key()))
                owner = it.key();
    }
    return owner;
}

void StageWindows::ensureWindow()
{
    if (m_window)
        return;
    static const bool accessibleBalloon = (QAccessible::installFactory(balloonAccessible), true);
    Q_UNUSED(accessibleBalloon);
    m_window = std::make_unique<CharacterWindow>();
    m_balloon = std::make_unique<Balloon>(m_window.get());
    // Where the window system places every window, the balloon, a popup of the character's
    // window, is kept inside that window: room for three lines above the head.
    if (windowSystemPlacesWindows())
        m_window->setBalloonRoom(m_balloon->room(3));
    connect(m_window.get(), &CharacterWindow::characterMoved, this,
            [this] { m_balloon->follow(m_window->characterRect(), layout()); });
    connect(m_window.get(), &CharacterWindow::clicked, this, [this] { clicked(); });
    // The character glances now and then toward the window on view.
    m_window->setWindowInUse([this] {
        const QWidget *w = windowOnView();
        return w && w->isVisible() ? w->frameGeometry() : QRect();
    });
    connect(m_window.get(), &CharacterWindow::dropped, this, [this](QPoint at) { dropped(at); });
    // A balloon never points at a character that is not there.
    connect(m_window.get(), &CharacterWindow::closed, this, [this] { m_balloon->dismiss(); });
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
        if (w == m_window->windowHandle() || w == m_balloon->windowHandle()) {
            if (lastFocusWindow)
                lastFocusWindow->requestActivate();
        } else {
            lastFocusWindow = w;
        }
    });
}

// The screens' windows: which of them is on view, and where, decides where the character stands.
bool StageWindows::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        bringForward(static_cast<QWidget *>(watched));
        // The window manager raised the child's window: ours go back on top of it.
        if (m_window && m_window->isOnStage() && !m_window->isAway()) {
            raiseStageWindow(m_window.get());
            if (m_balloon->isUp())
                raiseStageWindow(m_balloon.get());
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

void StageWindows::bringForward(QWidget *w)
{
    viewOrder.removeIf([w](const QPointer<QWidget> &p) { return !p || p == w; });
    viewOrder.prepend(w);
}

// The window the character keeps clear of: the child's window on view that was shown or activated
// last, or one about to come into view for the first time (its load is running).
QWidget *StageWindows::windowOnView() const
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
bool StageWindows::screensAway() const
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

bool StageWindows::standBesideWindowOnView()
{
    if (!windowSystemPlacesWindows())
        return true;
    QWidget *w = windowOnView();
    if (!w || !w->isVisible() || w->isMinimized())
        return false;
    if (w != m_window->host()) {
        disconnect(hostGoing);
        w->winId();
        // A popup goes with its window: out of sight before the window leaves the screen (its
        // popups closed first, the balloon before the character, as the window system requires),
        // to open again beside the next window on view.
        hostGoing = connect(w->windowHandle(), &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible) {
                m_balloon->setAway(true);
                m_window->setAway(true);
                viewTimer.start(0);
            }
        });
    }
    m_window->standBeside(w);
    return true;
}

// Under Wayland the character is a popup of the window on view, placed relative to that window:
// the program does not know where the compositor put the window on the screen, and Qt counts every
// window's place from its own top-left corner. There the rules work in the window's own pixels,
// on a screen taken to hold the window in its middle (where compositors put a new window); where
// the compositor finds the place off the screen, it moves the popup onto it, over the window if
// it must.
StageLayout StageWindows::layout() const
{
    StageLayout l;
    QScreen *screen = nullptr;
    const bool relative = windowSystemPlacesWindows();
    if (QWidget *w = windowOnView()) {
        screen = w->screen();
        QRect frame = w->frameGeometry();
        // Not framed yet (not shown yet): as large as the window manager made the frames so far.
        if (frame == w->geometry())
            frame = frame.marginsAdded(frameMargins);
        const QPoint shift = relative ? -w->geometry().topLeft() : QPoint();
        l.window = frame.translated(shift);
        for (const QRect &c : controlsOf(w))
            l.controls.append(c.translated(shift));
    }
    if (!screen && m_window && m_window->art())
        screen = QGuiApplication::screenAt(m_window->characterRect().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    l.area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    if (relative && !l.window.isEmpty())
        l.area.moveCenter(l.window.center());
    return l;
}

// Something changed about the child's windows: hide with them, come back with them, and stand
// clear of the one on view.
void StageWindows::updateView()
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
    if (!m_window)
        return;
    if (screensAway()) {
        if (!m_window->isAway() && !awayTimer.isActive())
            awayTimer.start();
    } else if (!standBesideWindowOnView()) {
        // A popup cannot stay without its window (Wayland).
        awayTimer.stop();
        m_window->setAway(true);
        m_balloon->setAway(true);
    } else {
        awayTimer.stop();
        m_window->setAway(false);
        m_balloon->setAway(false);
    }
    place();
}

// Puts the character where the rules say for the place asked, and the balloon beside it.
void StageWindows::place()
{
    const bool atOnce = std::exchange(screensChanged, false);
    if (!m_window || !m_window->art() || !position)
        return;
    const StageLayout l = layout();
    const QMargins room = balloonRoom();
    const QSize size = m_window->art()->size.grownBy(room);
    const QPoint asked = *position - QPoint(room.left(), room.top());
    const QPoint at = touching(l,
                               (dragged ? placeDragged(l, size, asked) : placeCharacter(l, size, asked))
                                       + QPoint(room.left(), room.top()),
                               !dragged);
    if (at != placed) {
        placed = at;
        qCDebug(lcSpeech).noquote() << u"place: %1,%2"_s.arg(at.x()).arg(at.y());
        m_window->moveCharacter(at, !atOnce);
    }
    m_balloon->follow(m_window->characterRect(), l);
}

QPoint StageWindows::touching(const StageLayout &l, QPoint at, bool withinHeight) const
{
    if (!windowSystemPlacesWindows())
        return at;
    QPoint p = placeTouching(l.window, m_window->size(),
                             m_window->characterRect().topLeft() - m_window->pos(), at);
    // Beside the window, within its height: where the window is on the screen, so is the
    // character (of the two sides, only the one the window stands at may be off the screen).
    const QMargins room = balloonRoom();
    const QSize art = m_window->art()->size;
    const bool beside = p.x() - room.left() >= l.window.right()
            || p.x() + art.width() + room.right() <= l.window.left();
    const int top = l.window.top() + room.top();
    const int bottom = l.window.bottom() + 1 - art.height();
    if (withinHeight && beside && top <= bottom)
        p.setY(qBound(top, p.y(), bottom));
    return p;
}

QMargins StageWindows::balloonRoom() const
{
    const QSize room = m_window->balloonRoom();
    const QSize art = m_window->art()->size;
    if (room.isEmpty())
        return {};
    const int sides = qMax(0, room.width() - art.width());
    return { sides / 2, room.height(), sides - sides / 2, 0 };
}

void StageWindows::dropped(QPoint topLeft)
{
    const StageLayout l = layout();
    const QMargins room = balloonRoom();
    const QPoint at = touching(l,
                               placeDragged(l, m_window->art()->size.grownBy(room),
                                            topLeft - QPoint(room.left(), room.top()))
                                       + QPoint(room.left(), room.top()),
                               false);
    position = at;
    dragged = true;
    if (at != placed) {
        placed = at;
        qCDebug(lcSpeech).noquote() << u"place: %1,%2"_s.arg(at.x()).arg(at.y());
    }
    // (A popup, Wayland, is still where the drag began.)
    if (at != m_window->characterRect().topLeft())
        m_window->moveCharacter(at);
}

} // namespace speech
