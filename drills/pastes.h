// SPDX-License-Identifier: GPL-3.0-or-later
// Pastes into a text box that bring more than the box holds.
#pragma once

class QLineEdit;

namespace drills {

// Makes every paste into `box` (Ctrl+V, Shift+Insert, the context menu's "Colar", the X11
// selection's middle click, a drop) hand the box only what it can still hold, as a box does
// itself. Qt 6.4's QLineEdit copies the part that fits once for every character it inserts when
// the pasted text is longer: a million characters pasted kept the window busy for tens of
// milliseconds before the box had even laid out its text. The box's text comes out the same.
void keepPastesWithinLength(QLineEdit *box);

} // namespace drills
