// SPDX-License-Identifier: GPL-3.0-or-later
// The talking calculator: the screen FrmCalcular, its keypad and display, spoken key by key.
//
// The screen object lives for the whole run and owns the calculator's engine (engine.h), whose
// registers therefore outlive the window: closing the window and opening it again shows "0" but
// finishes a pending calculation. The window (FrmCalcular.ui) only maps each button, and the
// matching keyboard keys, to one engine call, speaks what the call returns through the screen's
// Assistant and shows the display. Leaving the calculator ("&Off" or the close box) shows
// frmSomar; the calculator never speaks on its own account when it opens or closes, and it knows
// nothing of the practice screens beyond that name.
#pragma once

class Screens;
namespace speech {
class Stage;
}

// Creates FrmCalcular in `screens`.
void addCalculatorScreen(Screens &screens, speech::Stage &stage);
