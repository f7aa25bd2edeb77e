// SPDX-License-Identifier: GPL-3.0-or-later
// Reading one of the program's data files (the character file, the credits picture). Whatever lies
// under such a name is data from outside: it is read only when it is a regular file no bigger than
// what its kind can be, and reading it never waits. A folder, a FIFO, a device, a socket or a link
// to one of them is refused without being opened, a FIFO that takes its place between the look
// and the opening is opened without blocking and refused, and a file that grows past its cap while
// it is read is refused as too big.
#pragma once

#include <QByteArray>
#include <QString>

struct DataFile
{
    enum Fault {
        None, // `data` holds the whole file
        Missing, // nothing under that name
        DanglingLink, // a symbolic link to nothing
        NotAFile, // a folder, a FIFO, a device or a socket (`kind` says which)
        TooBig, // more than the cap
        Unreadable, // it could not be opened or read (`detail` says why)
    };
    enum Kind { Folder, Fifo, Device, Socket };
    Fault fault = Missing;
    QByteArray data;
    Kind kind = Folder; // NotAFile: what it is
    QString detail; // Unreadable: the system's reason
    bool ok() const { return fault == None; }
    // What is wrong, in a few English words for the log: "is a FIFO, not a file", "is larger
    // than 1000 bytes".
    QString problem(qint64 maxSize) const;
};

// The file at `path`, read whole when it is a regular file of at most `maxSize` bytes. A path
// in the program's resources (":/…") is read from them.
DataFile readDataFile(const QString &path, qint64 maxSize);
