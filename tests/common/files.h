// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files read and written by the tests that prepare a program folder or a file to break.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Everything in the file at `path`; empty when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file at `path` made to hold exactly `bytes`; false when it could not be written whole.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
