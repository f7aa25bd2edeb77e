// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program finds the files that belong with it (the character file, the credits
// picture): the program's own folder first, then the installed data folder.
#pragma once

#include <QStringList>

// The installed data folder is found relative to the executable (bin/../share/bolachim), so a
// staged or moved install finds its files, and then at the place the program was configured for.
QStringList programDataFolders();
