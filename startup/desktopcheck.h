// SPDX-License-Identifier: GPL-3.0-or-later
// What the program needs of the desktop before it can show a window: a window system to connect
// to, and a font to draw its texts with.
//
// Qt ends a program whose platform plugins all fail to connect with an abort (status 134) and a
// message about reinstalling it. So the window systems are looked at first: the X server must take
// a connection, the Wayland compositor's socket must answer. Without either the program says so in
// one line in Portuguese and one in English, and ends with status 1. Any other platform (offscreen,
// vnc, eglfs, …) is taken as there: whoever names it knows what it needs.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

enum class WindowSystem { X11, Wayland, Other };

// The window system of a Qt platform name ("xcb", "wayland-egl", "offscreen:size=…").
WindowSystem windowSystemOf(QByteArrayView platform);

// The platforms of `requested` (a QT_QPA_PLATFORM list such as "xcb;wayland"; empty: X11 first,
// since the screens are placed at fixed positions, which Wayland does not allow, then Wayland)
// whose window system `reachable` says is there, in the same order and form; empty when none is.
QByteArray reachablePlatforms(QByteArrayView requested,
                              const std::function<bool(WindowSystem)> &reachable);

// Whether the X server of `display` (empty: $DISPLAY) listens: its local socket takes a connection.
// A display on another host is left to Qt, and counts as reachable here.
bool x11Reachable(const QByteArray &display);
// Whether the Wayland compositor's socket ($WAYLAND_DISPLAY, else wayland-0, in $XDG_RUNTIME_DIR)
// takes a connection.
bool waylandReachable();

// The two lines said when there is no display, each ending in a line break.
QByteArray noDisplayMessage();

// For main(), before the application object exists: leaves Qt only the platforms that can be
// reached (and, last, one that always starts, so that a plugin that still fails is reported the
// same way). Prints the message and returns the exit status when there is none.
std::optional<int> checkWindowSystem(int argc, char *argv[]);
// For main(), once the application object exists: the status to end with when Qt only got as far
// as the last resort.
std::optional<int> checkWindowSystemStarted();

// The fewest bits per pixel a screen's windows can be drawn with (Qt draws on 15 and more: a
// display of 256 colours crashes it at the first text cursor).
inline constexpr int fewestDrawableBits = 15;
// The two lines said when the display has too few colours (`depth` bits per pixel) to draw on.
QByteArray shallowDisplayMessage(int depth);
// For main(), once the application object exists and before any window is shown: the status to end
// with when the screen the windows go on cannot be drawn on.
std::optional<int> checkScreenDepth();

// The one warning about the fonts, or an empty text, given the family that the screens' font
// (DejaVu Sans) is really drawn in: none at all (every text comes out as boxes), or another one.
// Each names the package that brings the font.
QString fontWarning(const QString &drawnIn);
// Writes that warning to the log, if there is one.
void warnAboutFonts();
