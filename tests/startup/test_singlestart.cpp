// SPDX-License-Identifier: GPL-3.0-or-later
// One program a user and display: the place taken, a later start that asks the running program to
// come forward and ends, the place taken over after a crash, a connection that says anything but
// the one message; then the built program itself, started twice on a private X server.
#include "startup/singlestart.h"
#include "tests/common/files.h"
#include "tests/common/privatex.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString program = QString::fromUtf8(BOLACHIM_PROGRAM);

// A runtime folder as the user's own is: theirs alone.
bool ownerOnly(const QTemporaryDir &folder)
{
    return folder.isValid()
            && QFile::setPermissions(folder.path(),
                                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A process id that no process has any more.
qint64 deadProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// The program started on `x`, its log on its standard error.
struct Run
{
    QProcess process;
    QByteArray log;

    Run(const QTemporaryDir &runtime, const QByteArray &display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, QString::fromLatin1(display));
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
        env.insert(u"PULSE_SERVER"_s, u"unix:"_s + runtime.filePath(u"no-server"_s));
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + runtime.filePath(u"no-bus"_s));
        env.insert(u"QT_LOGGING_RULES"_s, u"bolachim.screens.debug=true"_s);
        process.setProcessEnvironment(env);
        process.start(program, {});
    }
    ~Run()
    {
        process.kill(); // our own child, by its process
        process.waitForFinished(5000);
    }
    // Whether the log says `what` within `ms`.
    bool says(const QByteArray &what, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!log.contains(what) && t.elapsed() < ms) {
            process.waitForReadyRead(100);
            log += process.readAllStandardError();
            if (process.state() != QProcess::Running) {
                log += process.readAllStandardError();
                break;
            }
        }
        return log.contains(what);
    }
};

} // namespace

class TestSingleStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void laterStartAsksTheRunningOne()
    {
        QTemporaryDir folder;
        QVERIFY(ownerOnly(folder));
        SingleStart running(folder.path(), u"x11 :5"_s);
        QVERIFY(running.claim());
        QSignalSpy asked(&running, &SingleStart::comeForwardAsked);

        // Only its user may reach the socket.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QVERIFY(QFileInfo(running.socketPath()).exists());
        QCOMPARE(QFileInfo(running.socketPath()).permissions() & others, QFile::Permissions());

        SingleStart later(folder.path(), u"x11 :5"_s);
        QVERIFY(!later.claim());
        QVERIFY(asked.wait(5000));
        QCOMPARE(asked.size(), 1);
        QVERIFY(!SingleStart(folder.path(), u"x11 :5"_s).claim());
        QVERIFY(asked.wait(5000));

        // Another display, or another folder (another user's), runs on its own.
        QVERIFY(SingleStart(folder.path(), u"x11 :6"_s).claim());
        QTemporaryDir otherUser;
        QVERIFY(ownerOnly(otherUser));
        QVERIFY(SingleStart(otherUser.path(), u"x11 :5"_s).claim());
        QTest::qWait(50);
        QCOMPARE(asked.size(), 2);
    }

    // A program that crashed left its lock and its socket: the next start takes both over.
    void placeTakenOverAfterACrash()
    {
        QTemporaryDir folder;
        QVERIFY(ownerOnly(folder));
        QString lockPath, socketPath;
        QByteArray lockText;
        {
            SingleStart crashed(folder.path(), u"x11 :5"_s);
            lockPath = crashed.lockPath();
            socketPath = crashed.socketPath();
            QLockFile lock(lockPath);
            QVERIFY(lock.tryLock(0));
            QFile f(lockPath);
            QVERIFY(f.open(QIODevice::ReadOnly));
            lockText = f.readAll();
            lock.unlock();
        }
        // The same lock, held by a process that has gone; a socket file nobody listens on.
        lockText = QByteArray::number(deadProcess()) + lockText.mid(lockText.indexOf('\n'));
        QVERIFY(writeFile(lockPath, lockText));
        QVERIFY(writeFile(socketPath, "left over"));

        SingleStart next(folder.path(), u"x11 :5"_s);
        QElapsedTimer t;
        t.start();
        QVERIFY(next.claim());
        QVERIFY(t.elapsed() < 2000);
        QSignalSpy asked(&next, &SingleStart::comeForwardAsked);
        QVERIFY(!SingleStart(folder.path(), u"x11 :5"_s).claim());
        QVERIFY(asked.wait(5000));
    }

    // Nothing but the one message is heard; a connection that says nothing is let go.
    void onlyTheMessageIsHeard_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("something else") << QByteArray("quit\n");
        QTest::newRow("the message, changed") << QByteArray("bolachim: come forwarD\n");
        QTest::newRow("its beginning, then silence") << QByteArray("bolachim: come");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("a flood") << QByteArray(1 << 20, 'x');
    }
    void onlyTheMessageIsHeard()
    {
        QFETCH(QByteArray, sent);
        QTemporaryDir folder;
        QVERIFY(ownerOnly(folder));
        SingleStart running(folder.path(), u"x11 :5"_s);
        QVERIFY(running.claim());
        QSignalSpy asked(&running, &SingleStart::comeForwardAsked);
        QLocalSocket socket;
        socket.connectToServer(running.socketPath());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(sent);
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 5000);
        QCOMPARE(asked.size(), 0);
        // Still there for the next start.
        QVERIFY(!SingleStart(folder.path(), u"x11 :5"_s).claim());
        QVERIFY(asked.wait(5000));
    }

    void displayIdentity_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display"); // DISPLAY or WAYLAND_DISPLAY
        QTest::addColumn<QString>("identity"); // empty: none
        QTest::newRow("X11") << u"xcb"_s << u":0"_s << u"x11 :0"_s;
        QTest::newRow("X11, a screen named") << u"xcb"_s << u":0.0"_s << u"x11 :0"_s;
        QTest::newRow("X11, unix socket named") << u"xcb"_s << u"unix:0"_s << u"x11 :0"_s;
        QTest::newRow("X11 over ssh") << u"xcb"_s << u"localhost:10.0"_s << u"x11 localhost:10"_s;
        QTest::newRow("Wayland") << u"wayland"_s << u"wayland-1"_s << u"wayland wayland-1"_s;
        QTest::newRow("offscreen: each start on its own") << u"offscreen"_s << u":0"_s << QString();
    }
    void displayIdentity()
    {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QString, identity);
        const QByteArray x = qgetenv("DISPLAY"), w = qgetenv("WAYLAND_DISPLAY");
        qputenv(platform == u"wayland" ? "WAYLAND_DISPLAY" : "DISPLAY", display.toUtf8());
        const std::optional<QString> found = ::displayIdentity(platform);
        qputenv("DISPLAY", x);
        qputenv("WAYLAND_DISPLAY", w);
        QCOMPARE(found.value_or(QString()), identity);
    }

    // The program itself: a second start ends at once and the first comes forward; after the first
    // is killed, the next start runs.
    void theProgramStartedTwice()
    {
        PrivateX x;
        if (x.display().isEmpty())
            QSKIP("no Xvfb to start the program on");
        QTemporaryDir runtime;
        QVERIFY(ownerOnly(runtime));
        auto first = std::make_unique<Run>(runtime, x.display());
        QVERIFY2(first->says("show frmSomar"), first->log.constData());

        {
            Run second(runtime, x.display());
            QVERIFY(second.process.waitForFinished(20000));
            const QByteArray log = second.process.readAllStandardError();
            QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.process.exitCode(), 0);
            QVERIFY2(!log.contains("load"), log.constData()); // no screen of its own
        }
        QVERIFY2(first->says("bring forward", 5000), first->log.constData());

        first->process.kill(); // as a crash leaves it: lock and socket stay
        QVERIFY(first->process.waitForFinished(5000));
        first.reset();
        Run next(runtime, x.display());
        QVERIFY2(next.says("show frmSomar"), next.log.constData());
    }
};

QTEST_MAIN(TestSingleStart)
#include "test_singlestart.moc"
