// SPDX-License-Identifier: GPL-3.0-or-later
// Where the character's windows go: the character window and its balloon, made on the first Show,
// placed clear of the child's window on view, hidden while all the screens holding the character
// are away (hidden or minimised), back with them, left where the child drags the character.
// Watches the screens' windows for that.
#pragma once

#include "character/placement.h"

#include <QHash>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

namespace speech {

class Balloon;
struct CharacterFile;
class CharacterWindow;
struct CharacterArt;

class StageWindows : public QObject
{
public:
    // Without `makeWindow` nothing is ever shown (tests of screens). `clicked`: the child clicked
    // the character.
    StageWindows(bool makeWindow, std::function<void()> clicked);
    ~StageWindows() override;

    // The window of `owner`'s screen, watched from now on (nothing when it has none).
    void watch(quint64 owner, QWidget *screenWindow);
    // `owner` shows the character `art` of `file`.
    void show(quint64 owner, std::shared_ptr<const CharacterFile> file, const CharacterArt *art);
    void moveTo(QPoint position);
    // A Show or a Speak brings back a character that someone closed.
    void comeBack();
    // `owner` has gone: the character leaves shortly after the last one.
    void release(quint64 owner);
    bool holds(quint64 owner) const { return showing.contains(owner); }
    // The holder whose window is on view, or else one holding the character; 0 when none does.
    quint64 holderOnView() const;

    CharacterWindow *window() const { return m_window.get(); }
    Balloon *balloon() const { return m_balloon.get(); }
    StageLayout layout() const;

private:
    void ensureWindow();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void bringForward(QWidget *w);
    QWidget *windowOnView() const;
    bool screensAway() const;
    // Under Wayland, makes the character a popup of the window on view; false when none is on
    // view, to stand beside. Elsewhere always true.
    bool standBesideWindowOnView();
    void updateView();
    void place();
    void dropped(QPoint topLeft);
    // Under Wayland, the place `at` moved so that the character's window touches the window on
    // view in `l` (and, `withinHeight`, beside it stays within its height); elsewhere `at` itself.
    QPoint touching(const StageLayout &l, QPoint at, bool withinHeight) const;
    // The room the character's window keeps around the art for the balloon (Wayland): the
    // character stands where the art and that room stay clear of the window on view.
    QMargins balloonRoom() const;

    const bool makeWindow;
    std::function<void()> clicked;
    QSet<quint64> showing;
    // Where the screens (or the child, by dragging) asked the character to stand, and where the
    // stage put it.
    std::optional<QPoint> position;
    std::optional<QPoint> placed;
    // Dragged there by the child: it stays where it was let go until the next Show or MoveTo.
    bool dragged = false;
    // The screens changed: the next placing goes there at once rather than gliding.
    bool screensChanged = false;

    // The window of each control's screen, and those windows, the one last shown or activated
    // first: the first on view is the window the character keeps clear of.
    QHash<quint64, QPointer<QWidget>> screenWindows;
    QList<QPointer<QWidget>> viewOrder;
    QMargins frameMargins; // what the window manager adds around a window, as last seen
    QTimer viewTimer;
    QTimer awayTimer;
    QTimer leaveTimer;

    std::unique_ptr<CharacterWindow> m_window;
    std::unique_ptr<Balloon> m_balloon;
    QPointer<QWindow> lastFocusWindow;
    QMetaObject::Connection hostGoing; // the window the character is a popup of leaves (Wayland)
};

} // namespace speech
