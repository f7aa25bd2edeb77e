// SPDX-License-Identifier: GPL-3.0-or-later
// The command line. Bolachim takes no arguments of its own; like every desktop program it answers
// --help and --version, in Portuguese, and it does so before anything else is set up: no display
// is opened and the sound server is not contacted. Every other argument is ignored (not refused),
// so what a launcher or a session manager adds never keeps the child from the program.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

enum class CommandLineRequest { Start, Help, Version };

// What the command line asks for; `arguments` starts with the program's own name. --help wins
// over --version when both are given.
CommandLineRequest readCommandLine(const QStringList &arguments);

QString helpText();
QString versionText();

// For main(), before the application object exists: prints the help or the version on standard
// output and returns the exit status, or returns nothing when the program is to start.
std::optional<int> answerCommandLine(int argc, char *argv[]);
