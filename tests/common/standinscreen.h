// SPDX-License-Identifier: GPL-3.0-or-later
// A screen that only has a window and counts its loads: stands in, in tests, for a screen whose
// own behaviour is not under test (the calculator for the practice screens, frmSomar for the
// calculator).
#pragma once

#include "screens/screens.h"

#include <QSize>
#include <QWidget>

class StandInScreen final : public Screen
{
public:
    StandInScreen(Screens &screens, const QString &name, const QString &caption, QSize size)
        : Screen(screens, name), m_caption(caption), m_size(size)
    {
    }
    int loads = 0;

protected:
    QWidget *createWindow() override
    {
        auto *w = new QWidget;
        w->setWindowTitle(m_caption);
        w->resize(m_size);
        return w;
    }
    void loadSequence() override { ++loads; }

private:
    QString m_caption;
    QSize m_size;
};
