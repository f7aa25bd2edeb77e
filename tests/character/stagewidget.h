// SPDX-License-Identifier: GPL-3.0-or-later
// Tests reach the stage's own windows (the character's, the balloon) by their object names.
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

// The top-level widget named `name` ("characterWindow", "speechBalloon"); null while there is none.
inline QWidget *stageWidget(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}
