// SPDX-License-Identifier: GPL-3.0-or-later
// Text colours for labels on fixed backgrounds. The screens keep their own colours (red, blue,
// green, olive, the credits' red and black) whatever the desktop's theme; a label's text must
// then not follow the theme's text colour (white under a dark theme), or it fades into the
// background. The contrast is the one the WCAG define, from 1:1 to 21:1; text wants 4.5:1.
#pragma once

#include <QColor>

class QWidget;

// The contrast ratio of two colours, from 1 (the same) to 21 (black and white).
double contrastRatio(const QColor &a, const QColor &b);

// Black or white, whichever reads better on `background`.
QColor readableTextOn(const QColor &background);

// Gives `widget` the text colour that reads on `background`, in every state (active, inactive,
// disabled), so the desktop's theme no longer decides it.
void setTextColourOn(QWidget *widget, const QColor &background);
