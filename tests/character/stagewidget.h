// SPDX-License-Identifier: GPL-3.0-or-later
// Tests reach the stage's own windows (the character's, the balloon) by their object names.
#pragma once

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

// The top-level widget named `name` ("characterWindow", "speechBalloon"); null while there is none.
inline QWidget *stageWidget(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

// A press and a release of the left button on the character's body, `by` apart (a drag when
// they are apart).
inline void pressAndRelease(QWidget *character, QPoint by)
{
    const QPoint body = character->rect().center();
    QTest::mousePress(character, Qt::LeftButton, {}, body);
    if (!by.isNull())
        QTest::mouseMove(character, body + by);
    // The window has followed the pointer: the release is on the same spot of the body.
    QTest::mouseRelease(character, Qt::LeftButton, {}, body);
}
