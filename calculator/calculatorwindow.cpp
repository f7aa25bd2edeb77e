// SPDX-License-Identifier: GPL-3.0-or-later
#include "calculator/calculatorwindow.h"

#include "desktop/contrast.h"

#include <QAbstractButton>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QTimer>

CalculatorWindow::CalculatorWindow(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
    // A close box and neither minimise nor maximise; the form's minimum and maximum sizes are
    // equal, so the border is fixed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Designer fonts have whole point sizes only.
    QFont keyFont = font();
    keyFont.setPointSizeF(8.25);
    setFont(keyFont);
    // The display's background is the system's highlighted-text colour, and its digits are in
    // whichever of black and white reads on it (the theme's text colour may not).
    const QColor displayBackground = QGuiApplication::palette().color(QPalette::HighlightedText);
    QPalette displayPalette = ui.Display->palette();
    displayPalette.setColor(QPalette::Window, displayBackground);
    ui.Display->setPalette(displayPalette);
    setTextColourOn(ui.Display, displayBackground);
    // The client area's place on the screen; platforms that place windows themselves ignore it.
    setGeometry(140, 114, 252, 257);
    // The keys reach the focused control first, and a button may take some itself: under the
    // GTK and GNOME platform themes Return and Enter press the focused button. So every control
    // hands the keys the window binds to the window, whichever has the focus.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

QAbstractButton *CalculatorWindow::buttonForKey(const QKeyEvent &event) const
{
    // Alt+1 and Alt+O are the buttons' access keys, handled as shortcuts before this.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return nullptr;
    switch (event.key()) {
    case Qt::Key_0: return ui.Cmd0;
    case Qt::Key_1: return ui.cmd1;
    case Qt::Key_2: return ui.cmd2;
    case Qt::Key_3: return ui.cmd3;
    case Qt::Key_4: return ui.cmd4;
    case Qt::Key_5: return ui.cmd5;
    case Qt::Key_6: return ui.cmd6;
    case Qt::Key_7: return ui.Cmd7;
    case Qt::Key_8: return ui.cmd8;
    case Qt::Key_9: return ui.Cmd9;
    // Both, whatever the regional separator: the keypad's decimal key gives either.
    case Qt::Key_Period:
    case Qt::Key_Comma: return ui.cmddecimal;
    case Qt::Key_Plus: return ui.CmdPlus;
    case Qt::Key_Minus: return ui.CmdMinus;
    case Qt::Key_Asterisk:
    case Qt::Key_X: return ui.CmdMultiply;
    case Qt::Key_Slash:
    case Qt::Key_division: return ui.CmdDivide;
    case Qt::Key_Equal:
    case Qt::Key_Enter:
    case Qt::Key_Return: return ui.CmdEqual;
    case Qt::Key_Delete: return ui.CmdClear;
    case Qt::Key_Escape: return ui.CmdClearAll;
    default: return nullptr;
    }
}

bool CalculatorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!buttonForKey(*key))
        return false;
    // The release goes nowhere either: on a button it would end a press of its own.
    if (event->type() == QEvent::KeyPress)
        keyPressEvent(static_cast<QKeyEvent *>(event));
    return true;
}

// The keys of the window's buttons, whichever control has the focus (see eventFilter), and the
// keys no control uses when the window itself has the focus.
void CalculatorWindow::keyPressEvent(QKeyEvent *event)
{
    QAbstractButton *button = buttonForKey(*event);
    if (!button) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Clicked at once rather than with animateClick(), which merges two presses of the same
    // button within its 100 ms into one: "9" typed twice quickly must give two nines. The button
    // is only shown pressed for that moment.
    button->click();
    button->setDown(true);
    QTimer::singleShot(100, button, [button] { button->setDown(false); });
}
