// SPDX-License-Identifier: GPL-3.0-or-later
// The program's life: running, then ending. Once the program has been told to end, every pause
// returns, the event loop stops and handlers start no new work. Whoever decides that the program
// ends (the screens registry; the start-up, for a character that cannot be loaded) calls
// endProgram(); nothing below the screens decides it.
#pragma once

// True once endProgram() has been called.
bool programEnding();
// Marks the program as ending: waiting pauses return at once, later ones do not wait, and the
// program's event loop (QCoreApplication::exec(), and a modal dialog's) stops with `exitCode`
// as soon as control is back in it. Only the first call counts.
void endProgram(int exitCode = 0);
// For tests that run several programs' worth of screens in one process: the program is no longer
// ending, and an event loop stop that endProgram() asked for and that has not happened yet is
// dropped.
void resetProgramEnding();
