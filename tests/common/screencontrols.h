// SPDX-License-Identifier: GPL-3.0-or-later
// Tests reach a loaded screen's window and its controls by their names, as the forms give them.
#pragma once

#include "screens/screens.h"

#include <QString>
#include <QWidget>

// The window of the screen `screenName` while it is loaded; null otherwise.
inline QWidget *screenForm(const Screens &screens, const QString &screenName)
{
    return screens.screen(screenName)->window();
}

// The control named `controlName` on that window; null when the screen is not loaded or has none.
template<class T = QWidget>
T *screenControl(const Screens &screens, const QString &screenName, const QString &controlName)
{
    QWidget *w = screenForm(screens, screenName);
    return w ? w->findChild<T *>(controlName) : nullptr;
}
