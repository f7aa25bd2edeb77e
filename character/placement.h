// SPDX-License-Identifier: GPL-3.0-or-later
// Where the character and its balloon go on the desktop: plain geometry, no windows.
//
// The screens ask for a place (MoveTo, or the place the character already stands); the stage
// decides where the character really goes. It never covers the frame of the child's window on
// view, stays within the available area of that window's screen, and on a screen too small for
// both it sits where it covers the fewest of the window's controls. The balloon goes on the side
// of the character where it fits on the screen and covers that window least, its tail pointing at
// the head. Everything here is in the same (logical) pixels as the windows, so a scale factor
// changes the numbers, never the rules.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace speech {

// What the stage knows of the desktop when it places the character.
struct StageLayout
{
    QRect area; // the available area of the screen that holds the window on view
    QRect window; // that window's frame; empty when no window of ours is on view
    QList<QRect> controls; // its controls (buttons, boxes, labels), in screen pixels
};

// Space kept between the window's frame and the character or the balloon.
inline constexpr int stageGap = 6;

// The place for the character's art (its top-left corner) asked at `request`.
QPoint placeCharacter(const StageLayout &layout, QSize character, QPoint request);

// The place for the character's art that the child dragged to `dropped`: there, whatever it
// covers, moved the least to lie within the area (which may have shrunk since: a resolution
// changed, a monitor went away).
QPoint placeDragged(const StageLayout &layout, QSize character, QPoint dropped);

// Where the character's window is a popup of the child's window (Wayland), it must touch that
// window's frame (mutter dismisses a popup that neither overlaps nor touches its window): the art's
// place `at`, moved the least so that the character's window, of `size` with the art at `origin`
// in it, overlaps `frame` by a pixel at least. The art itself may still stand clear of the frame:
// the window's see-through room around it makes the overlap.
QPoint placeTouching(const QRect &frame, QSize size, QPoint origin, QPoint at);

enum class BalloonSide { Above, Left, Right, Below };

struct BalloonPlace
{
    BalloonSide side = BalloonSide::Above;
    QRect rect; // the whole balloon, tail included
    QPoint tip; // where the tail ends, in the balloon's own pixels
};

// Where a balloon of `body` size (without its tail, which adds `tail` pixels on the side facing
// the character) goes beside the character standing at `character`.
BalloonPlace placeBalloon(const StageLayout &layout, const QRect &character, QSize body, int tail);

// The point of the character that a balloon on `side` points at (screen pixels).
QPoint balloonTarget(const QRect &character, BalloonSide side);

} // namespace speech
