// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files read and written by the tests that prepare a program folder or a file to break, and
// the odd things found under a file's name.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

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

// Something other than a data file put under its name at `path`: "folder", "FIFO",
// "link to /dev/zero", "dangling link", or "oversized" (a sparse file of `oversizedBytes`). False
// when it could not be made.
inline bool makeOddFile(const QString &path, const QString &kind, qint64 oversizedBytes = 0)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == u"folder")
        return ::mkdir(name.constData(), 0700) == 0;
    if (kind == u"FIFO")
        return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == u"link to /dev/zero")
        return ::symlink("/dev/zero", name.constData()) == 0;
    if (kind == u"dangling link")
        return ::symlink((name + ".gone").constData(), name.constData()) == 0;
    if (kind == u"oversized") {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.resize(oversizedBytes);
    }
    return false;
}
