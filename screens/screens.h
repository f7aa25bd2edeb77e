// SPDX-License-Identifier: GPL-3.0-or-later
// The program's screens and the operations on them: show, hide, unload and end.
//
// A Screen object lives for the whole run and holds the screen's own fields; its window (the form
// with its controls) exists only while the screen is loaded. Screens are addressed by name through
// the one Screens registry. This module knows no concrete screen: drills/ and calculator/ derive
// from Screen, and the program's start-up registers them.
#pragma once

#include <QHash>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class Screens;

class Screen : public QObject
{
    Q_OBJECT
public:
    Screen(Screens &screens, const QString &name);
    ~Screen() override;

    QString name() const { return objectName(); }
    Screens &screens() const { return m_screens; }

    // The window while loaded, else nullptr.
    QWidget *window() const { return m_window; }
    bool isLoaded() const { return m_window != nullptr; }
    bool isVisible() const;
    // Rises at every load. A handler that waits (Pause) remembers it and compares afterwards: a
    // different value, or isLoaded() false, means the window it started on is gone.
    quint64 loadCount() const { return m_loadCount; }

    // Loads the screen if it is not loaded (its load sequence runs), then makes it visible.
    void show();
    // Makes it invisible; it stays loaded with everything on it.
    void hide();
    // Its window and controls go (the window is deleted once the running handler has returned);
    // the screen's own fields keep their values. Does nothing when not loaded.
    void unload();

protected:
    // Builds the window with its controls; it is not shown yet.
    virtual QWidget *createWindow() = 0;
    // The screen's load sequence. The window exists and is not visible yet, unless the sequence
    // calls showWindow() itself.
    virtual void loadSequence() = 0;
    // The window is about to go: release what it holds (its character) here.
    virtual void windowClosing() { }
    // The screen's unload handler, run after the window has gone.
    virtual void unloaded() { }

    // Makes the window visible without waiting for the load sequence to end.
    void showWindow();
    // Brings the window on view to the front with the keyboard. Without a window manager nobody
    // else does: a window that was shown, or that a closing box leaves behind, gets no keys.
    void activate();

private:
    friend class FirstFrame;
    friend class Screens; // bringForward()
    // Moves the window, where it would reach past the available area of its screen, so that it
    // lies within it (screenarea.h).
    void keepOnScreen();
    bool eventFilter(QObject *watched, QEvent *event) override;

    Screens &m_screens;
    QPointer<QWidget> m_window;
    quint64 m_loadCount = 0;
};

class Screens : public QObject
{
    Q_OBJECT
public:
    explicit Screens(QObject *parent = nullptr);

    void add(Screen *screen);
    // The screen with that name; it must exist.
    Screen *screen(const QString &name) const;
    // The screen with that name, or nullptr.
    Screen *find(const QString &name) const { return m_byName.value(name); }
    QList<Screen *> all() const { return m_order; }

    void show(const QString &name);
    void hide(const QString &name);
    void unload(const QString &name);
    // Stops the whole program at once; no unload handler runs.
    void end(int exitCode = 0);

    // Whether a screen's window is on view.
    bool anyVisible() const;
    // Brings the windows on view to the front, minimised ones back, and a box open over them on
    // top, as when the program is started again while it runs.
    void bringForward();

Q_SIGNALS:
    // A screen's window was closed with its close box and it was unloaded.
    void closedByUser(Screen *screen);

private:
    friend class Screen;
    void windowClosedByUser(Screen *screen);

    QHash<QString, Screen *> m_byName;
    QList<Screen *> m_order;
    // What the window manager adds around a window, as last seen; none before the first one.
    QMargins m_frameMargins;
};
