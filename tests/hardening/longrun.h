// SPDX-License-Identifier: GPL-3.0-or-later
// A long run of the whole program, for the leak test and the memory benchmark: round after round,
// each of the five screens is loaded and unloaded once, by the buttons and the close box a child
// uses, and one problem is answered.
#pragma once

#include "tests/common/wholeprogram.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>

namespace hardening {

// One round, starting and ending with frmSomar on view: an answer on one of the practice screens
// (right or wrong, by turns), then addition → subtraction → multiplication → division →
// addition, then the calculator opened, one key pressed, and its window closed.
inline void playRound(WholeProgram &p, int round)
{
    const auto press = [&p](const QString &screen, const QString &button) {
        WholeProgram::click(p.control(screen, button));
        WholeProgram::settle();
    };
    const auto answerOn = [&p, round](const QString &screen) {
        QLineEdit *box = p.answerBox(screen);
        WholeProgram::click(box);
        WholeProgram::type(box, round % 2 ? p.rightAnswer(screen) : u"0"_s);
        WholeProgram::key(box, Qt::Key_Return);
        WholeProgram::settle(); // the feedback, its pause and the next problem
    };
    // Each practice screen in turn, and its button to the next one.
    const struct
    {
        QString screen;
        QString toNext;
    } tour[] = {
        { u"frmSomar"_s, u"cmdSub"_s },
        { u"frmSub"_s, u"cmdSomar"_s },
        { u"frmMulti"_s, u"Command2"_s },
        { u"frmDiv"_s, u"cmdDiv"_s },
    };
    const QString &answering = PracticeScreens[round % 4];
    for (const auto &[screen, toNext] : tour) {
        if (answering == screen)
            answerOn(screen);
        press(screen, toNext);
    }
    press(u"frmSomar"_s, u"cmdCalcular"_s);
    press(u"FrmCalcular"_s, u"Cmd7"_s);
    p.form(u"FrmCalcular"_s)->windowHandle()->close(); // the close box; frmSomar comes back
    WholeProgram::settle();
}

// Plays `rounds` rounds, each from the program's own event loop, so that the windows unloaded
// in a round are destroyed before the next one as they are in the running program. `between`
// runs after each round.
inline void playRounds(WholeProgram &p, int rounds, const std::function<void(int)> &between = {})
{
    int round = 0;
    std::function<void()> next;
    next = [&] {
        if (round == rounds) {
            QCoreApplication::exit(0);
            return;
        }
        playRound(p, round);
        if (between)
            between(round);
        ++round;
        QTimer::singleShot(0, &p, next);
    };
    QTimer::singleShot(0, &p, next);
    QCoreApplication::exec();
}

} // namespace hardening
