// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/datafile.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Every result that carries no contents is built here, and so is the None that look() returns to
// mean "go on and read", so ok() on its own does not show that data has been filled in.
DataFile fault(DataFile::Fault f, const QString &detail = {})
{
    DataFile r;
    r.fault = f;
    r.detail = detail;
    return r;
}

DataFile notAFile(mode_t mode)
{
    DataFile r = fault(DataFile::NotAFile);
    // The mode comes from a call that followed links, so a link to a folder counts as a folder.
    // Character and block devices both fall through to Device.
    r.kind = S_ISDIR(mode)   ? DataFile::Folder
            : S_ISFIFO(mode) ? DataFile::Fifo
            : S_ISSOCK(mode) ? DataFile::Socket
                             : DataFile::Device;
    return r;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

DataFile readResource(const QString &path, qint64 maxSize)
{
    QFile file(path);
    if (!file.exists())
        return fault(DataFile::Missing);
    if (file.size() > maxSize)
        return fault(DataFile::TooBig);
    if (!file.open(QIODevice::ReadOnly))
        return fault(DataFile::Unreadable, file.errorString());
    DataFile r;
    r.fault = DataFile::None;
    r.data = file.readAll();
    return r;
}

// What a look at `name` tells before anything is opened: a fault, or None to go on and read it.
// Only a regular file is opened: opening a device may do something, and a FIFO waits.
DataFile look(const QByteArray &name, qint64 maxSize)
{
    struct stat entry = {};
    // lstat() looks at the name itself, so a link whose target is gone still succeeds here and can
    // be told apart from a missing name.
    if (::lstat(name.constData(), &entry) != 0) {
        const int error = errno;
        // ENOTDIR means that a folder in the path is really a file, so nothing can exist under
        // that name.
        return error == ENOENT || error == ENOTDIR ? fault(DataFile::Missing)
                                                   : fault(DataFile::Unreadable, systemError(error));
    }
    struct stat target = entry;
    if (S_ISLNK(entry.st_mode) && ::stat(name.constData(), &target) != 0) {
        const int error = errno;
        return error == ENOENT ? fault(DataFile::DanglingLink)
                               : fault(DataFile::Unreadable, systemError(error));
    }
    if (!S_ISREG(target.st_mode))
        return notAFile(target.st_mode);
    if (target.st_size > maxSize)
        return fault(DataFile::TooBig);
    return fault(DataFile::None);
}

// Reads the whole of `fd`, `size` bytes by its look, up to one byte past the cap, so that a file
// that grows meanwhile is seen to.
DataFile readAll(int fd, qint64 size, qint64 maxSize)
{
    // The spare byte lets an unchanged file reach its end without growing the buffer: 10 bytes
    // leave one free in 11, and the next read returns 0.
    QByteArray data(qsizetype(size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (true) {
        if (got == data.size()) {
            // A full buffer of maxSize + 1 bytes proves the file is over the cap. With a cap of
            // 1000 and a first size of 600, the buffer goes from 601 to 1001 bytes; exactly 1000
            // bytes still pass.
            if (data.size() > maxSize)
                return fault(DataFile::TooBig);
            data.resize(std::min<qsizetype>(data.size() * 2, maxSize + 1));
        }
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fault(DataFile::Unreadable, systemError(errno));
        if (n == 0)
            break;
        got += n;
    }
    data.truncate(got);
    DataFile r = fault(DataFile::None);
    r.data = std::move(data);
    return r;
}

// The opened file, looked at again (it may have changed since the look) and read.
DataFile readOpened(int fd, qint64 maxSize)
{
    struct stat opened = {};
    // fstat() asks about the descriptor, so the answer holds for the file being read even if the
    // name now leads elsewhere.
    if (::fstat(fd, &opened) != 0)
        return fault(DataFile::Unreadable, systemError(errno));
    if (!S_ISREG(opened.st_mode))
        return notAFile(opened.st_mode);
    if (opened.st_size > maxSize)
        return fault(DataFile::TooBig);
    return readAll(fd, opened.st_size, maxSize);
}

} // namespace

QString DataFile::problem(qint64 maxSize) const
{
    switch (fault) {
    case None: return {};
    case Missing: return u"is missing"_s;
    case DanglingLink: return u"is a link to nothing"_s;
    case NotAFile: {
        // Indexed by Kind, so the order must match that enum.
        constexpr std::array kinds{ "folder", "FIFO", "device", "socket" };
        return u"is a %1, not a file"_s.arg(QLatin1StringView(kinds[kind]));
    }
    // The result does not store the cap; the caller passes the one it read with.
    case TooBig: return u"is larger than %1 bytes"_s.arg(maxSize);
    case Unreadable: return u"cannot be read (%1)"_s.arg(detail);
    }
    return {};
}

DataFile readDataFile(const QString &path, qint64 maxSize)
{
    if (path.startsWith(u':'))
        return readResource(path, maxSize);
    const QByteArray name = QFile::encodeName(path);
    if (DataFile r = look(name, maxSize); !r.ok())
        return r;
    // O_NONBLOCK keeps the opening of a FIFO without a writer from waiting, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fault(DataFile::Unreadable, systemError(errno));
    DataFile r = readOpened(fd, maxSize);
    ::close(fd);
    return r;
}
