// SPDX-License-Identifier: GPL-3.0-or-later
// Program-wide values of Bolachim.
//
// These are the only values shared by every screen; they live for the whole run and nothing
// resets them (tests call Funcoes::reset() between cases). Screens keep everything else in their
// own fields.
#pragma once

#include <QString>
#include <QtGlobal>

namespace Funcoes {

inline QString ChildName; // the name typed at the first welcome, exactly as typed
inline QString ScreenTitle; // the phrase of the practice screen loaded last ("Soma!", ...)
inline double FirstOperand = 0; // operands of the problem drawn last, read back from the boxes
inline double SecondOperand = 0;
inline qint16 WelcomeCount = 0; // loads of frmSomar; the welcome is given at the first one

// The program's title, as the name box and message boxes show it.
inline constexpr char16_t ProgramTitle[] = u"Bolachim";

inline void reset()
{
    ChildName.clear();
    ScreenTitle.clear();
    FirstOperand = SecondOperand = 0;
    WelcomeCount = 0;
}

} // namespace Funcoes
