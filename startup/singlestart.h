// SPDX-License-Identifier: GPL-3.0-or-later
// One program a user and display: a second start while the program runs (a child who double-clicks
// the menu entry) asks the running one to bring its window forward, and ends, rather than putting
// a second character beside the first, talking over it.
//
// The running program holds a lock file in the user's runtime folder (QLockFile: a lock whose
// holder has died, after a crash, is taken over) and, beside it, a local socket that only its user
// may open. A later start that finds the lock held connects to the socket and sends one fixed
// message. Each side checks that the other is the same user (the peer's credentials), and the
// running program reads nothing from a connection but that message: anything else, or silence,
// is dropped.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLocalServer;

class SingleStart : public QObject
{
    Q_OBJECT
public:
    // The place of the program on one display: `folder` is the user's own runtime folder, `display`
    // what tells this display from the others (see displayIdentity()).
    SingleStart(const QString &folder, const QString &display, QObject *parent = nullptr);
    ~SingleStart() override;

    // Takes the place: true when this start is the one to run (also when the place cannot be had
    // at all, an unwritable folder: the program then runs as if alone). False when a program of
    // this user already runs on the display; it has been asked to come forward.
    bool claim();

    QString lockPath() const { return m_lock.fileName(); }
    QString socketPath() const { return m_socketPath; }

Q_SIGNALS:
    // A later start asked this program to bring its window forward.
    void comeForwardAsked();

private:
    bool askRunningToComeForward();
    void listen();
    void answer();

    QString m_socketPath;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

// What tells the display the application's platform draws on from the others: the X display
// ("xcb", host and screen number left out: ":0", ":0.0" and "unix:0" are one) or the Wayland
// socket; nothing for a platform with no display to share (offscreen, for one), where every start
// runs on its own.
std::optional<QString> displayIdentity(const QString &platformName);

// For main(), once the application object exists and has its name: ends this start (the status
// to end with) when the program already runs for this user on this display, after asking it to
// come forward. The place, kept for the run, says comeForwardAsked() at each later start.
struct StartPlace
{
    std::unique_ptr<SingleStart> place; // empty when every start runs on its own
    std::optional<int> exitStatus;
};
StartPlace claimStartPlace();
