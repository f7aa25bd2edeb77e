// SPDX-License-Identifier: GPL-3.0-or-later
// The arithmetic drills: the four practice screens frmSomar (addition, the start and home screen),
// frmSub, frmMulti and frmDiv, the problems asked on them and the addition screen's credits.
//
// One screen class serves all four; a table says what differs (operation, title phrase, layout
// file, buttons, where the character stands). The screens own their windows while loaded, the
// problem on display and the practice cycle; the program-wide values they write are in
// core/funcoes.h. This module never reaches into the calculator: "&Calcular" looks the calculator
// screen up by name and does nothing when there is none.
#pragma once

#include <QStringList>

class Screens;
namespace speech {
class Stage;
}

struct PracticeOptions
{
    // Folders searched, in order, for the credits picture "tobelin.jpg". Empty: the program's own
    // folder, then the installed data folder. Tests point it elsewhere.
    QStringList creditsFolders;
};

// Creates frmSomar, frmSub, frmMulti and frmDiv in `screens`; they live as long as `screens`.
void addPracticeScreens(Screens &screens, speech::Stage &stage, const PracticeOptions &options = {});
