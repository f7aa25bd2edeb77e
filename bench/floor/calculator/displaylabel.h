// SPDX-License-Identifier: GPL-3.0-or-later
// The floor's stand-in for the calculator's display: a plain label, so that the floor measures
// what Qt needs to show the form, not the program's fitting of the text to the display.
#pragma once

#include <QLabel>

class DisplayLabel : public QLabel
{
public:
    using QLabel::QLabel;
};
