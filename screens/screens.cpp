// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of the program's screens: loading, showing, hiding and unloading them, and the
// program's end.
#include "screens/screens.h"

#include "core/lifecycle.h"
#include "core/logging.h"
#include "desktop/screenarea.h"

#include <QApplication>
#include <QCache>
#include <QCloseEvent>
#include <QDataStream>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionButton>
#include <QWindow>

namespace {

// Drops the input that reaches a window after it has left the screen. A child who clicks twice
// quickly, the second time before the first click has been handled, has both clicks queued for
// the same window; when the first one hides or unloads the screen, the second would still press
// a control of the screen just left (a second navigation, a second screen on view).
class InputWhileHidden final : public QObject
{
public:
    explicit InputWhileHidden(QWidget *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window) {
            // Input arrives through the window system's window, which exists once shown.
            if (event->type() == QEvent::Show && m_window->windowHandle())
                m_window->windowHandle()->installEventFilter(this);
            return false;
        }
        return event->isInputEvent() && !m_window->isVisible();
    }

private:
    QWidget *m_window;
};

} // namespace

// The frame a window manager puts around a window is known only once the window is on the
// screen: at the first exposure after each show, the window is kept on the screen once more, with
// its real frame.
class FirstFrame final : public QObject
{
public:
    FirstFrame(Screen &screen, QWindow *handle)
        : QObject(handle), m_screen(screen), m_handle(handle)
    {
        handle->installEventFilter(this);
    }

    void arm() { m_armed = true; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_armed && watched == m_handle && event->type() == QEvent::Expose && m_handle->isExposed()) {
            m_armed = false;
            m_screen.keepOnScreen();
        }
        return false;
    }

private:
    Screen &m_screen;
    QWindow *m_handle;
    bool m_armed = false;
};

Screen::Screen(Screens &screens, const QString &name) : QObject(&screens), m_screens(screens)
{
    setObjectName(name);
    screens.add(this);
}

Screen::~Screen()
{
    // The program is ending: the window goes without any unload handler.
    delete m_window.data();
}

bool Screen::isVisible() const
{
    return m_window && m_window->isVisible();
}

void Screen::show()
{
    if (programEnding())
        return;
    if (!m_window) {
        qCDebug(lcScreens).noquote() << "load" << name();
        QWidget *w = createWindow();
        Q_ASSERT(w);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->installEventFilter(this);
        new InputWhileHidden(w);
        m_window = w;
        ++m_loadCount;
        const quint64 thisLoad = m_loadCount;
        loadSequence();
        // The load sequence may have left the screen again (or the program may be ending).
        if (!m_window || m_loadCount != thisLoad || programEnding())
            return;
    }
    showWindow();
}

void Screen::showWindow()
{
    if (!m_window || m_window->isVisible())
        return;
    qCDebug(lcScreens).noquote() << "show" << name();
    keepOnScreen();
    m_window->show();
    if (QWindow *handle = m_window->windowHandle()) {
        auto *watch = handle->findChild<FirstFrame *>(QString(), Qt::FindDirectChildrenOnly);
        if (!watch)
            watch = new FirstFrame(*this, handle);
        watch->arm();
    }
    activate();
}

void Screen::keepOnScreen()
{
    QWidget *w = m_window;
    if (!w)
        return;
    const QRect client = w->geometry();
    const QRect frame = w->frameGeometry();
    if (w->isVisible() && frame != client) {
        m_screens.m_frameMargins =
                QMargins(client.left() - frame.left(), client.top() - frame.top(),
                         frame.right() - client.right(), frame.bottom() - client.bottom());
    }
    // The screen the window is asked on; where that is on none, the one it would appear on.
    QScreen *screen = QGuiApplication::screenAt(client.center());
    if (!screen)
        screen = w->screen();
    if (!screen)
        return;
    const QPoint at = keepWindowWithin(screen->availableGeometry(), client.size(),
                                       m_screens.m_frameMargins, client.topLeft());
    if (at != client.topLeft())
        w->setGeometry(QRect(at, client.size()));
}

void Screen::activate()
{
    if (!isVisible())
        return;
    m_window->raise();
    m_window->activateWindow();
}

void Screen::hide()
{
    if (!m_window || !m_window->isVisible())
        return;
    qCDebug(lcScreens).noquote() << "hide" << name();
    m_window->hide();
}

void Screen::unload()
{
    if (!m_window)
        return;
    qCDebug(lcScreens).noquote() << "unload" << name();
    windowClosing();
    QWidget *w = m_window;
    m_window = nullptr;
    w->removeEventFilter(this);
    w->hide();
    // A handler of one of the window's own controls may still be running.
    w->deleteLater();
    unloaded();
}

bool Screen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // The close box unloads the screen; we delete the window ourselves.
        event->ignore();
        unload();
        m_screens.windowClosedByUser(this);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Draws the faces of push buttons from a cache of its own, named after what a face looks like
// (its state, size and colours) rather than after the palette object of the window it is in: the
// faces of a window built anew are found again, and the cache holds at most a few hundred.
class ButtonFaces final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        const QSize size = option ? option->rect.size() : QSize();
        if (element != PE_PanelButtonCommand || !button || size.isEmpty() || size.width() > 512
            || size.height() > 256) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const qreal ratio = painter->device()->devicePixelRatioF();
        QByteArray key;
        QDataStream(&key, QIODevice::WriteOnly)
                << int(option->state) << int(button->features) << size << ratio
                << int(option->direction) << int(option->palette.currentColorGroup());
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            key.append(QByteArray::number(option->palette.color(QPalette::ColorRole(role)).rgba64(), 36));
        QPixmap *face = m_faces.object(key);
        if (!face) {
            face = new QPixmap(size * ratio);
            face->setDevicePixelRatio(ratio);
            face->fill(Qt::transparent);
            QPainter facePainter(face);
            QStyleOptionButton at(*button);
            at.rect = QRect(QPoint(), size);
            QProxyStyle::drawPrimitive(element, &at, &facePainter, widget);
            facePainter.end();
            m_faces.insert(key, face);
        }
        painter->drawPixmap(option->rect.topLeft(), *face);
    }

private:
    mutable QCache<QByteArray, QPixmap> m_faces{ 256 };
};

// Screens build their windows anew at every load. Qt's pixmap cache keeps the name of every pixmap
// it has held, even after the picture itself has gone (QPixmapCache::clear() keeps them too), and
// the style names the faces it caches after the palette of each new window: every load used to
// leave a few hundred bytes behind for good (about 17 KiB a round of the five screens). Qt's cache
// is therefore off, and the button faces, which a key press redraws, are kept by ButtonFaces.
Screens::Screens(QObject *parent) : QObject(parent)
{
    QPixmapCache::setCacheLimit(0);
    if (qobject_cast<QApplication *>(QCoreApplication::instance())
        && !dynamic_cast<ButtonFaces *>(QApplication::style()))
        QApplication::setStyle(new ButtonFaces(QApplication::style()->name()));
}

void Screens::add(Screen *screen)
{
    Q_ASSERT(!m_byName.contains(screen->name()));
    m_byName.insert(screen->name(), screen);
    m_order.append(screen);
}

Screen *Screens::screen(const QString &name) const
{
    Screen *s = m_byName.value(name);
    Q_ASSERT_X(s, "Screens::screen", qPrintable(name));
    return s;
}

void Screens::show(const QString &name)
{
    screen(name)->show();
}

void Screens::hide(const QString &name)
{
    screen(name)->hide();
}

void Screens::unload(const QString &name)
{
    screen(name)->unload();
}

void Screens::end(int exitCode)
{
    endProgram(exitCode);
}

bool Screens::anyVisible() const
{
    for (Screen *s : m_order) {
        if (s->isVisible())
            return true;
    }
    return false;
}

void Screens::bringForward()
{
    qCDebug(lcScreens) << "bring forward";
    for (Screen *s : std::as_const(m_order)) {
        if (!s->isVisible())
            continue;
        QWidget *w = s->window();
        if (w->isMinimized())
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        s->activate();
    }
    if (QWidget *box = QApplication::activeModalWidget()) {
        box->raise();
        box->activateWindow();
    }
}

// Closing the window of the only visible screen ends the program, even when other screens are
// still loaded but hidden behind it: a child who closes the last window they can see expects the
// program to be gone, not to keep running invisibly.
void Screens::windowClosedByUser(Screen *screen)
{
    Q_EMIT closedByUser(screen);
    if (!anyVisible() && !programEnding())
        end(0);
}
