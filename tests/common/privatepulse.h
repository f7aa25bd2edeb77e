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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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

    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty();
    }
    bool valid() const { return m_dir.isValid(); }
    QString socket() const { return m_dir.filePath(QStringLiteral("native")); }

    // Starts the server, with a null sink as its one device or with no device at all; true once
    // it takes connections.
    bool start(bool withDevice = true)
    {
        using namespace Qt::StringLiterals;
        m_server = std::make_unique<QProcess>();
        m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{ m_dir.path() };
        if (!withDevice)
            args << u"--no-device"_s;
        m_server->start(QStringLiteral(BOLACHIM_TESTS_DIR "/common/private-pulseaudio"), args);
        if (!m_server->waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(socket()) && t.elapsed() < 10000)
            QTest::qWait(20);
        return QFileInfo::exists(socket());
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
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_server;
};
