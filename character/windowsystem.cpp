// SPDX-License-Identifier: GPL-3.0-or-later
// What the window system lets the character's windows do (see windowsystem.h), asked of X11 or
// Wayland.
#include "character/windowsystem.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <utility>

namespace speech {

namespace {

// The X server's reports about one of our windows. Qt hides and shows our windows itself (each hide
// one unmap, whose report comes back later); any other unmap, and any destruction, came from
// another program.
class WindowLossWatcher final : public QObject, public QAbstractNativeEventFilter
{
public:
    WindowLossWatcher(QWidget *window, std::function<void(bool)> lost)
        : QObject(window), m_window(window), m_lost(std::move(lost))
    {
        window->installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~WindowLossWatcher() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && m_window->internalWinId())
            ++m_ownUnmaps;
        return false;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const WId id = m_window->internalWinId();
        if (!id)
            return false;
        switch (event->response_type) { // reports the server sent, not ones another program made up
        case XCB_UNMAP_NOTIFY:
            if (reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window != id)
                break;
            if (m_ownUnmaps > 0)
                --m_ownUnmaps;
            else
                report(false);
            break;
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window == id)
                report(true);
            break;
        default: break;
        }
        return false;
    }

private:
    // Not from inside the event dispatch: what is done about it may recreate the window.
    void report(bool destroyed)
    {
        m_ownUnmaps = 0;
        QMetaObject::invokeMethod(
                this, [this, destroyed] { m_lost(destroyed); }, Qt::QueuedConnection);
    }

    QWidget *m_window;
    std::function<void(bool)> m_lost;
    int m_ownUnmaps = 0;
};

} // namespace

void watchWindowLoss(QWidget *window, std::function<void(bool destroyed)> lost)
{
    if (windowSystemIsX11())
        new WindowLossWatcher(window, std::move(lost));
}

bool windowSystemIsX11()
{
    return QGuiApplication::platformName() == QLatin1StringView("xcb");
}

bool windowSystemShapesInput()
{
    return windowSystemIsX11() || windowSystemPlacesWindows();
}

void shapeStageWindow(QWidget *window, const QBitmap &mask)
{
    if (windowSystemIsX11()) {
        window->setMask(mask);
    } else if (windowSystemPlacesWindows()) {
        // The window's own mask sets the input region there; the widget's would also clip
        // the painting to the hard edge of the outline.
        if (window->windowHandle())
            window->windowHandle()->setMask(QRegion(mask));
    }
}

bool windowSystemPlacesWindows()
{
    return QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"));
}

Qt::WindowFlags stageWindowFlagsHere()
{
    const Qt::WindowFlags others = stageWindowFlags & ~Qt::WindowFlags(Qt::WindowType_Mask);
    if (windowSystemIsX11())
        return others | Qt::Window;
    if (windowSystemPlacesWindows())
        return others | Qt::ToolTip;
    return stageWindowFlags;
}

void raiseStageWindow(QWidget *window)
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1StringView("offscreen") && platform != QLatin1StringView("minimal"))
        window->raise();
}

} // namespace speech
