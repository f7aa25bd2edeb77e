// SPDX-License-Identifier: GPL-3.0-or-later
// The window of FrmCalcular: the Designer form with its colours, fonts and place on the screen, and
// the keyboard keys that press its buttons.
#pragma once

#include "ui_FrmCalcular.h"

#include <QWidget>

class QAbstractButton;
class QKeyEvent;

class CalculatorWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CalculatorWindow(QWidget *parent = nullptr);

    Ui::FrmCalcular ui;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QAbstractButton *buttonForKey(const QKeyEvent &event) const;
};
