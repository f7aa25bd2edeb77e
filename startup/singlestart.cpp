// SPDX-License-Identifier: GPL-3.0-or-later
// One program a user and display (see singlestart.h).
#include "startup/singlestart.h"

#include "core/logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The one message a later start sends; nothing else is ever read.
constexpr QByteArrayView comeForwardMessage = "bolachim: come forward\n";
// How long a later start keeps asking a running program that holds the place but does not
// answer yet (it may be between taking the lock and listening), and how long the running program
// waits for a connection's message.
constexpr int askForMs = 5000;
constexpr int messageWithinMs = 2000;

// Whether the other end of a local connection is this process's user.
bool sameUser(qintptr descriptor)
{
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    return descriptor >= 0 && getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
            && size == sizeof peer && peer.uid == geteuid();
}

// A short name for the display, safe in a file name.
QString fileNameFor(const QString &display)
{
    return u"bolachim-"_s
            + QString::fromLatin1(
                    QCryptographicHash::hash(display.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

} // namespace

SingleStart::SingleStart(const QString &folder, const QString &display, QObject *parent)
    : QObject(parent)
    , m_socketPath(QDir(folder).filePath(fileNameFor(display) + u".socket"_s))
    , m_lock(QDir(folder).filePath(fileNameFor(display) + u".lock"_s))
{
    // Stale only when its holder is gone, however long a program has run.
    m_lock.setStaleLockTime(0);
}

SingleStart::~SingleStart() = default;

bool SingleStart::claim()
{
    QElapsedTimer asking;
    asking.start();
    for (;;) {
        if (m_lock.tryLock(0)) {
            listen();
            return true;
        }
        if (m_lock.error() != QLockFile::LockFailedError) {
            qCWarning(lcScreens).noquote()
                    << "single start: the lock" << jsonString(m_lock.fileName())
                    << "cannot be taken; running anyway";
            return true;
        }
        if (askRunningToComeForward())
            return false;
        if (asking.elapsed() >= askForMs) {
            qCWarning(lcScreens).noquote()
                    << "single start: the program that runs does not answer; ending";
            return false;
        }
        QThread::msleep(100);
    }
}

bool SingleStart::askRunningToComeForward()
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath, QIODevice::WriteOnly);
    if (!socket.waitForConnected(1000) || !sameUser(socket.socketDescriptor()))
        return false;
    socket.write(comeForwardMessage.data(), comeForwardMessage.size());
    const bool sent = socket.waitForBytesWritten(1000) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return sent;
}

void SingleStart::listen()
{
    // The lock is ours: a socket left there is a crashed holder's.
    QLocalServer::removeServer(m_socketPath);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(4);
    if (!m_server->listen(m_socketPath)) {
        qCWarning(lcScreens).noquote() << "single start: cannot listen on" << jsonString(m_socketPath)
                                       << jsonString(m_server->errorString());
        m_server.reset();
        return;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleStart::answer);
}

void SingleStart::answer()
{
    while (QLocalSocket *c = m_server->nextPendingConnection()) {
        connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
        if (!sameUser(c->socketDescriptor())) {
            c->abort();
            c->deleteLater();
            continue;
        }
        c->setReadBufferSize(comeForwardMessage.size());
        // One that says nothing, or not all of it, is let go.
        QTimer::singleShot(messageWithinMs, c, [c] {
            c->abort();
            c->deleteLater();
        });
        connect(c, &QLocalSocket::readyRead, this, [this, c] {
            if (c->bytesAvailable() < comeForwardMessage.size())
                return;
            const bool asked = c->read(comeForwardMessage.size()) == comeForwardMessage;
            c->abort();
            c->deleteLater();
            if (asked) {
                qCDebug(lcScreens) << "come forward: the program was started again";
                Q_EMIT comeForwardAsked();
            }
        });
    }
}

std::optional<QString> displayIdentity(const QString &platformName)
{
    if (platformName == u"xcb") {
        // [host]:display[.screen]; the local socket's host names are the display itself.
        QString display = qEnvironmentVariable("DISPLAY");
        const qsizetype colon = display.lastIndexOf(u':');
        if (colon < 0)
            return u"x11 "_s + display;
        QString host = display.left(colon);
        QString number = display.mid(colon + 1);
        if (const qsizetype dot = number.indexOf(u'.'); dot >= 0)
            number.truncate(dot);
        if (host == u"unix")
            host.clear();
        return u"x11 "_s + host + u':' + number;
    }
    if (platformName.startsWith(u"wayland")) {
        const QString socket = qEnvironmentVariable("WAYLAND_DISPLAY", u"wayland-0"_s);
        return u"wayland "_s + socket;
    }
    return std::nullopt;
}

StartPlace claimStartPlace()
{
    StartPlace start;
    const std::optional<QString> display = displayIdentity(QGuiApplication::platformName());
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!display || folder.isEmpty())
        return start;
    start.place = std::make_unique<SingleStart>(folder, *display);
    if (!start.place->claim())
        start.exitStatus = 0;
    return start;
}
