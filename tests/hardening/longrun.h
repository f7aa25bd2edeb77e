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
// addition, then the calculator opened, a dozen keys pressed, and its window closed.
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
    // A child's burst of keys, other ones each round: digits, operations, the point, the sign,
    // the conversions and the clear keys, each saying its word. (No "=": a result is said
    // whatever follows it, and here the clock moves only in the answer's pause.)
    static const QStringList keys{ u"Cmd7"_s,       u"cmd1"_s, u"CmdPlus"_s,     u"cmd2"_s,
                                   u"cmddecimal"_s, u"cmd3"_s, u"CmdMultiply"_s, u"cmd4"_s,
                                   u"CmdToggle"_s,  u"cmd5"_s, u"CmdMinus"_s,    u"cmd6"_s,
                                   u"CmdClear"_s,   u"cmd8"_s, u"CmdDivide"_s,   u"Cmd9"_s,
                                   u"CmdC2F"_s,     u"Cmd0"_s, u"CmdF2C"_s,      u"CmdClearAll"_s };
    for (int i = 0; i < 12; ++i)
        press(u"FrmCalcular"_s, keys[(round * 7 + i * 3) % keys.size()]);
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
