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
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <netinet/in.h>
#include <signal.h>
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

// A private PipeWire (tests/common/private-pipewire) with a session bus of its own and a null sink
// "testsink" as its one device, to which the session manager links the streams. It may be started
// without its session manager (wireplumber), as a crashed one leaves it, and be given one later.
// Constructing one points this process's PulseAudio clients at its pipewire-pulse only.
class PrivatePipeWire
{
public:
    PrivatePipeWire() { qputenv("PULSE_SERVER", "unix:" + runtime().toUtf8() + "/pulse/native"); }
    ~PrivatePipeWire()
    {
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
            stop(**it);
    }
    PrivatePipeWire(const PrivatePipeWire &) = delete;
    PrivatePipeWire &operator=(const PrivatePipeWire &) = delete;

    static bool available()
    {
        for (const char *tool :
             { "pipewire", "pipewire-pulse", "wireplumber", "dbus-daemon", "pactl", "parec" })
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return false;
        return true;
    }
    bool valid() const { return m_dir.isValid(); }

    // Starts the bus, pipewire and pipewire-pulse, with wireplumber or without; true once the
    // null sink is there (and, with wireplumber, a stream has been played on it).
    bool start(bool withSessionManager)
    {
        using namespace Qt::StringLiterals;
        const QString bus = m_dir.filePath(u"bus"_s);
        if (!QDir().mkpath(runtime())
            || !QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
            || !spawn(u"dbus-daemon"_s,
                      { u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--address=unix:path="_s + bus })
            || !waitFor([&] { return QFileInfo::exists(bus); }))
            return false;
        QStringList args{ runtime() };
        if (!withSessionManager)
            args << u"--no-session-manager"_s;
        // The script loads the null sink and says it is ready, or ends saying why.
        const QString ready = runtime() + u"/ready"_s;
        if (!spawn(QStringLiteral(BOLACHIM_TESTS_DIR "/common/private-pipewire"), args))
            return false;
        QProcess *servers = m_processes.back().get();
        return waitFor([&] {
                   return QFileInfo::exists(ready) || servers->state() != QProcess::Running;
               })
                && QFileInfo::exists(ready) && servers->state() == QProcess::Running;
    }
    // The session manager comes, for the server already running.
    bool startSessionManager()
    {
        using namespace Qt::StringLiterals;
        if (!spawn(QStringLiteral(BOLACHIM_TESTS_DIR "/common/private-pipewire"),
                   { runtime(), u"--session-manager"_s }))
            return false;
        m_sessionManager = m_processes.back().get();
        return true;
    }
    // SIGKILL, as a crashing session manager would go.
    void killSessionManager()
    {
        if (!sessionManagerRunning())
            return;
        ::kill(-pid_t(m_sessionManager->processId()), SIGKILL);
        m_sessionManager->waitForFinished(5000);
    }
    // It has not ended (wireplumber ends at once where it finds nothing it needs).
    bool sessionManagerRunning() const
    {
        return m_sessionManager && m_sessionManager->state() == QProcess::Running;
    }
    // Records the null sink's monitor (16-bit mono at 48 kHz) until the object goes.
    bool record()
    {
        using namespace Qt::StringLiterals;
        if (!spawn(u"parec"_s,
                   { u"--device=testsink.monitor"_s, u"--raw"_s, u"--format=s16le"_s,
                     u"--rate=48000"_s, u"--channels=1"_s },
                   QProcess::SeparateChannels))
            return false;
        QProcess *recorder = m_processes.back().get();
        QObject::connect(recorder, &QProcess::readyReadStandardOutput, recorder,
                         [this, recorder] { m_recorded += recorder->readAllStandardOutput(); });
        return true;
    }
    // The loudest sample recorded since `from` (a count of samples).
    int loudestSince(qsizetype from) const
    {
        int loudest = 0;
        const auto *samples = reinterpret_cast<const qint16 *>(m_recorded.constData());
        for (qsizetype i = from; i < m_recorded.size() / 2; ++i)
            loudest = qMax(loudest, qAbs(int(samples[i])));
        return loudest;
    }
    qsizetype recordedSamples() const { return m_recorded.size() / 2; }

private:
    QString runtime() const { return m_dir.filePath(QStringLiteral("runtime")); }
    QProcessEnvironment environment() const
    {
        using namespace Qt::StringLiterals;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + m_dir.filePath(u"bus"_s));
        env.insert(u"HOME"_s, m_dir.path()); // wireplumber keeps its state there
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime());
        return env;
    }
    // Each in a process group of its own, stopped with everything it started.
    bool spawn(const QString &program, const QStringList &args,
               QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->setProcessChannelMode(channels);
        process->setChildProcessModifier([] { setpgid(0, 0); });
        process->start(program, args);
        if (!process->waitForStarted(5000))
            return false;
        m_processes.push_back(std::move(process));
        return true;
    }
    static void stop(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(-pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(5000)) {
            ::kill(-pid_t(process.processId()), SIGKILL);
            process.waitForFinished(5000);
        }
    }
    // pactl with `args` succeeds (and says `expected`).
    bool pactl(const QStringList &args, const char *expected = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("pactl"), args);
        return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit
                && p.exitCode() == 0 && (!expected || p.readAllStandardOutput().contains(expected));
    }
    template<typename Check>
    static bool waitFor(Check check)
    {
        QElapsedTimer t;
        t.start();
        while (!check()) {
            if (t.elapsed() > 15000)
                return false;
            QTest::qWait(50);
        }
        return true;
    }

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QProcess *m_sessionManager = nullptr;
    QByteArray m_recorded;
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
