// SPDX-License-Identifier: GPL-3.0-or-later
// What the window system lets the character's windows do, and the manners they ask of it: whether
// it cuts windows to a shape, stacks them or places them itself (X11, Wayland), and the flags that
// keep the character's and the balloon's windows out of the window manager's hands.
#pragma once

#include <QBitmap>
#include <QWidget>

#include <functional>

namespace speech {

// The window system in use cuts windows to a shape, and stacks them: X11. Without a compositing
// window manager, X11 shows black where a translucent window is transparent, so our windows are cut
// to their outline there; the offscreen platform of the tests does neither.
bool windowSystemIsX11();
// The window system places top-level windows itself and lets no program move them: Wayland. There
// the character's window is a popup of the child's window on view (see standBeside), and the
// balloon a popup of the character's.
bool windowSystemPlacesWindows();
// The window system takes a window's mask as its shape for the pointer too (X11: the bounding
// shape; Wayland: the input region), so that clicks off the outline go to what lies below.
bool windowSystemShapesInput();
// Cuts `window` to `mask` for the pointer; on X11 for the eye too (there the mask is what shows
// without a compositor). Under Wayland the picture is left whole: a compositor always blends it.
void shapeStageWindow(QWidget *window, const QBitmap &mask);
// Brings a window of ours to the top, where the window system lets a program do that.
void raiseStageWindow(QWidget *window);

// Tells when the window system loses `window` without the program asking: another program unmapped
// it (`destroyed` false) or destroyed it (true). Only X11 lets that happen; the watcher goes with
// the window.
void watchWindowLoss(QWidget *window, std::function<void(bool destroyed)> lost);

// The manners of the character's and the balloon's windows. Window managers frame every window
// they manage, undecorated ones too, and the frame takes the clicks that the window's own shape
// lets through (measured under openbox, openbox with picom, and xfwm4): so these windows bypass
// the window manager. Nothing frames, lists, focuses or closes them then; the stage itself keeps
// them above the child's windows and hides them with those.
inline constexpr Qt::WindowFlags stageWindowFlags = Qt::Tool | Qt::FramelessWindowHint
        | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint
        | Qt::X11BypassWindowManagerHint;
// The flags as this window system takes them. On X11 the windows are of the plain kind: there Qt
// makes a tool window without a parent transient for its hidden leader window (WM_TRANSIENT_FOR),
// which is no window a manager knows: mutter complains of it, and marco's compositor then draws
// the character only where it repaints while a modal box is open. Under Wayland they are popups
// (Qt::ToolTip with a transient parent: an xdg_popup without a grab). A top-level window of its
// own there would be a window like any other to the compositor, which has no "never focus": weston
// hands it the keyboard whenever a window closes (the name box), and mutter stacks it below the
// child's window once that is clicked. A popup never takes the keyboard, and stays above the
// window it belongs to, where that window is placed, and with it when it is minimised.
Qt::WindowFlags stageWindowFlagsHere();

} // namespace speech
