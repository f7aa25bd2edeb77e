// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping things within the part of a screen that the desktop leaves to windows (its available
// area): the screens' windows and the stage's character and balloon follow the same rule. Plain
// geometry in logical pixels, no windows: a scale factor changes the numbers, never the rule.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// The top-left corner for something of `size` asked at `at`, moved the least so that it lies
// within `area`. Where it is wider or taller than the area, its top-left corner goes to the area's
// left or top edge: what is reached first (a title, the first controls) stays on the screen.
QPoint keepWithin(const QRect &area, QSize size, QPoint at);

// Where a window's client area asked at `clientAt` goes so that the whole window, with the
// `frame` the window manager adds around it, lies within `area` by the same rule.
QPoint keepWindowWithin(const QRect &area, QSize client, const QMargins &frame, QPoint clientAt);
