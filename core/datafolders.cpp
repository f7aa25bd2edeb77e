// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/datafolders.h"

#include <QCoreApplication>
#include <QDir>

// Builds the search list in order of preference, without checking that the folders exist.
QStringList programDataFolders()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    QStringList folders{ programFolder };
    const QString relative =
            QDir::cleanPath(QDir(programFolder).filePath(QStringLiteral(BOLACHIM_DATA_DIR_FROM_BIN)));
    const QString configured = QDir::cleanPath(QStringLiteral(BOLACHIM_DATA_DIR));
    for (const QString &folder : { relative, configured }) {
        // cleanPath has resolved the "..", so bin/../share/bolachim can equal the configured path
        // as text and is listed once.
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}
