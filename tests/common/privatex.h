// SPDX-License-Identifier: GPL-3.0-or-later
// A private X server (Xvfb) with no window manager, for tests that must see what the xcb platform
// does on a bare X display. It is started before the application object exists, by its own process
// id, on a display it picks itself (-displayfd), and killed by that id when the object goes.
// Constructing one that started points this process at it: DISPLAY, the xcb platform, and a
// D-Bus address that leads nowhere (without one, libdbus would start a session bus of its own for
// the display, which would outlive the test).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

class PrivateX
{
public:
    // `screen` is Xvfb's screen: width x height x depth.
    explicit PrivateX(const char *screen = "1280x1024x24")
    {
        const QByteArray xvfb =
                QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
        int fds[2];
        if (xvfb.isEmpty() || pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]); // first: it may be descriptor 3
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        // Quiet: it reports every display number it finds taken on its way to a free one.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char *argv[] = { xvfb.constData(), "-displayfd", "3",   "-screen",  "0",
                               screen,           "-nolisten",  "tcp", "-noreset", nullptr };
        const bool spawned = posix_spawn(&m_pid, xvfb.constData(), &actions, nullptr,
                                         const_cast<char **>(argv), environ)
                == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        QByteArray number;
        char c;
        // Xvfb writes the display number once it takes connections.
        while (spawned && read(fds[0], &c, 1) == 1 && c != '\n')
            number.append(c);
        close(fds[0]);
        if (!spawned) {
            m_pid = 0;
            return;
        }
        if (number.isEmpty()) {
            stop();
            return;
        }
        m_display = ':' + number;
        qputenv("DISPLAY", m_display);
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                "unix:path=" + QFile::encodeName(QDir::tempPath()) + "/no-such-bus");
    }
    ~PrivateX() { stop(); }
    PrivateX(const PrivateX &) = delete;
    PrivateX &operator=(const PrivateX &) = delete;

    // ":N" while the server runs; empty when there is none (no Xvfb on this machine).
    QByteArray display() const { return m_display; }

private:
    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        m_pid = 0;
    }

    pid_t m_pid = 0;
    QByteArray m_display;
};
