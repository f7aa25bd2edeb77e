// SPDX-License-Identifier: GPL-3.0-or-later
// A private PulseAudio for tests that need a sound server to come and go: its own socket in a
// temporary folder, started (by tests/common/private-pulseaudio, as the benchmarks and the
// end-to-end test start theirs) and killed by its own process id. Constructing one points this
// process at that socket only, so a test never reaches the desktop's own server.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class PrivatePulse
{
public:
    PrivatePulse()
    {
        using namespace Qt::StringLiterals;
        qputenv("PULSE_SERVER", "unix:" + socket().toUtf8());
        qputenv("PULSE_COOKIE", m_dir.filePath(u"cookie"_s).toUtf8());
    }
    ~PrivatePulse() { kill(); }

    // The server, and the tools its script checks it with.
    static bool available()
    {
        for (const char *tool : { "pulseaudio", "pactl", "pacat" })
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return false;
        return true;
    }
    bool valid() const { return m_dir.isValid(); }
    QString socket() const { return m_dir.filePath(QStringLiteral("native")); }

    // Starts the server, with a null sink as its one device (the default sink) or with no device
    // at all; true once it answers and, with the sink, has played a stream. When it does not,
    // the server's script has said why on standard error, with the server's last log lines.
    bool start(bool withDevice = true)
    {
        using namespace Qt::StringLiterals;
        m_server = std::make_unique<QProcess>();
        m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{ m_dir.path() };
        if (!withDevice)
            args << u"--no-device"_s;
        const QString ready = m_dir.filePath(u"ready"_s);
        QFile::remove(ready);
        m_server->start(QStringLiteral(BOLACHIM_TESTS_DIR "/common/private-pulseaudio"), args);
        if (!m_server->waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(ready) && m_server->state() == QProcess::Running && t.elapsed() < 20000)
            QTest::qWait(20);
        return QFileInfo::exists(ready) && m_server->state() == QProcess::Running;
    }
    // The running server takes connections on 127.0.0.1:`port` too (clients reach it with
    // PULSE_SERVER=tcp:127.0.0.1:PORT); true once it does.
    bool listenOnTcp(quint16 port)
    {
        using namespace Qt::StringLiterals;
        QProcess pactl;
        pactl.start(u"pactl"_s,
                    { u"--server=unix:"_s + socket(), u"load-module"_s, u"module-native-protocol-tcp"_s,
                      u"port=%1"_s.arg(port), u"listen=127.0.0.1"_s, u"auth-anonymous=1"_s });
        return pactl.waitForFinished(5000) && pactl.exitCode() == 0;
    }
    // SIGKILL, as a crashing server would go; its socket goes with it.
    void kill()
    {
        if (!m_server)
            return;
        m_server->kill();
        m_server->waitForFinished(5000);
        m_server.reset();
        QFile::remove(socket());
        QFile::remove(m_dir.filePath(QStringLiteral("ready")));
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_server;
};

// A sound server that hangs: it takes every connection on 127.0.0.1 (a free port of its own) and
// never answers, never reads, never closes, until the object goes. Counts the connections.
class UnansweringServer
{
public:
    UnansweringServer()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || listen(m_fd, 64) != 0
            || getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            const int client = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                m_clients.push_back(client);
        });
    }
    ~UnansweringServer()
    {
        m_notifier.reset();
        for (int client : m_clients)
            close(client);
        if (m_fd >= 0)
            close(m_fd);
    }
    UnansweringServer(const UnansweringServer &) = delete;
    UnansweringServer &operator=(const UnansweringServer &) = delete;

    // 0 when it could not listen.
    quint16 port() const { return m_port; }
    QByteArray address() const { return "tcp:127.0.0.1:" + QByteArray::number(m_port); }
    int connections() const { return int(m_clients.size()); }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<int> m_clients;
};
