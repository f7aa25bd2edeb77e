// SPDX-License-Identifier: GPL-3.0-or-later
// What the program needs of the desktop: a window system it can reach, and a font. The choice of
// platforms and the font warning are tried on their own; then the built program itself is started
// without a display, or on one it cannot draw on (it must say so in its two lines and end with
// status 1, never abort or crash) and without its font (one warning naming the package).
#include "startup/desktopcheck.h"
#include "tests/common/files.h"
#include "tests/common/privatex.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString program = QString::fromUtf8(BOLACHIM_PROGRAM);

// An environment with no desktop in it: no X display, no Wayland compositor, no sound server.
QProcessEnvironment withoutDesktop(const QTemporaryDir &folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : { u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"WAYLAND_SOCKET"_s,
                                 u"QT_QPA_PLATFORM"_s, u"XDG_SESSION_TYPE"_s })
        env.remove(name);
    env.insert(u"XDG_RUNTIME_DIR"_s, folder.path());
    env.insert(u"PULSE_SERVER"_s, u"unix:"_s + folder.filePath(u"no-server"_s));
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + folder.filePath(u"no-bus"_s));
    return env;
}

// An X display number nobody serves here.
QString deadDisplay()
{
    int n = 700;
    while (QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(n)) || QFile::exists(u"/tmp/.X%1-lock"_s.arg(n)))
        ++n;
    return u":%1"_s.arg(n);
}

// A font file of another family than the screens', if the machine has one.
QString otherFont()
{
    QDirIterator it(u"/usr/share/fonts"_s, { u"*.ttf"_s, u"*.otf"_s }, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString f = it.next();
        if (!f.contains(u"dejavu"_s, Qt::CaseInsensitive))
            return f;
    }
    return {};
}

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY2(QFile::exists(program), qPrintable(program)); }

    void reachablePlatforms_data()
    {
        QTest::addColumn<QByteArray>("requested");
        QTest::addColumn<bool>("x11");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("nothing asked, both there: X11 first")
                << QByteArray() << true << true << "xcb;wayland"_ba;
        QTest::newRow("nothing asked, Wayland alone") << QByteArray() << false << true << "wayland"_ba;
        QTest::newRow("nothing asked, nothing there")
                << QByteArray() << false << false << QByteArray();
        QTest::newRow("X11 asked, not there") << "xcb"_ba << false << true << QByteArray();
        QTest::newRow("Wayland asked, no compositor") << "wayland"_ba << true << false << QByteArray();
        QTest::newRow("a list keeps its order and options")
                << "wayland-egl;xcb:nograb"_ba << true << true << "wayland-egl;xcb:nograb"_ba;
        QTest::newRow("a list loses what is not there") << "wayland;xcb"_ba << true << false << "xcb"_ba;
        QTest::newRow("other platforms are taken as there")
                << "offscreen"_ba << false << false << "offscreen"_ba;
        QTest::newRow("blanks and empty entries") << " ; xcb ;"_ba << true << false << "xcb"_ba;
    }
    void reachablePlatforms()
    {
        QFETCH(QByteArray, requested);
        QFETCH(bool, x11);
        QFETCH(bool, wayland);
        QFETCH(QByteArray, kept);
        const auto there = [&](WindowSystem s) {
            return s == WindowSystem::X11 ? x11 : s == WindowSystem::Wayland ? wayland : true;
        };
        QCOMPARE(::reachablePlatforms(requested, there), kept);
    }

    void fontWarning_data()
    {
        QTest::addColumn<QString>("drawnIn");
        QTest::addColumn<QString>("warning");
        QTest::newRow("no font at all")
                << QString()
                << u"no usable font: every text is drawn as boxes (install the package fonts-dejavu-core)"_s;
        QTest::newRow("another font instead")
                << u"Nimbus Sans"_s
                << u"the DejaVu Sans font is missing, texts are drawn in Nimbus Sans (install the package fonts-dejavu-core)"_s;
        QTest::newRow("the screens' font") << u"DejaVu Sans"_s << QString();
    }
    void fontWarning()
    {
        QFETCH(QString, drawnIn);
        QFETCH(QString, warning);
        QCOMPARE(::fontWarning(drawnIn), warning);
    }

    // The program started where it cannot show a window: two lines, status 1, at once.
    void noDisplay_data()
    {
        QTest::addColumn<QStringList>("settings"); // NAME=value, over an environment without a desktop
        QTest::addColumn<bool>("qtSaysWhyFirst");
        QTest::addColumn<int>("xDepth"); // a private X server of that depth is the display; 0: none
        QTest::newRow("no display at all") << QStringList{} << false << 0;
        QTest::newRow("X11 asked for, no display")
                << QStringList{ u"QT_QPA_PLATFORM=xcb"_s } << false << 0;
        QTest::newRow("a display nobody serves")
                << QStringList{ u"DISPLAY="_s + deadDisplay() } << false << 0;
        QTest::newRow("Wayland asked for, no compositor")
                << QStringList{ u"QT_QPA_PLATFORM=wayland"_s, u"WAYLAND_DISPLAY=wayland-7"_s }
                << false << 0;
        QTest::newRow("a Wayland session, no compositor")
                << QStringList{ u"XDG_SESSION_TYPE=wayland"_s, u"WAYLAND_DISPLAY=wayland-0"_s }
                << false << 0;
        // A platform Qt cannot load: Qt says why, then the program says the same as without a display.
        QTest::newRow("a platform that fails inside Qt")
                << QStringList{ u"QT_QPA_PLATFORM=no-such-platform"_s } << true << 0;
        // Qt takes a display of 256 colours and crashes at its first text cursor: the program says
        // why it cannot draw there instead.
        QTest::newRow("a display of 256 colours") << QStringList{} << false << 8;
    }
    void noDisplay()
    {
        QFETCH(QStringList, settings);
        QFETCH(bool, qtSaysWhyFirst);
        QFETCH(int, xDepth);
        std::optional<PrivateX> x;
        if (xDepth) {
            x.emplace(QByteArray("1280x1024x" + QByteArray::number(xDepth)).constData());
            if (x->display().isEmpty())
                QSKIP("no Xvfb to play the display");
            settings << u"DISPLAY="_s + QString::fromLatin1(x->display());
        }
        const QByteArray message = xDepth ? shallowDisplayMessage(xDepth) : noDisplayMessage();
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = withoutDesktop(folder);
        for (const QString &s : std::as_const(settings))
            env.insert(s.section(u'=', 0, 0), s.section(u'=', 1));
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(program, {});
        QVERIFY2(run.waitForStarted(10000), qPrintable(run.errorString()));
        const bool ended = run.waitForFinished(30000);
        if (!ended) {
            run.kill();
            run.waitForFinished(5000);
        }
        const QByteArray errors = run.readAllStandardError();
        QVERIFY2(ended, errors.constData());
        QVERIFY2(run.exitStatus() == QProcess::NormalExit, errors.constData()); // no abort
        QCOMPARE(run.exitCode(), 1);
        if (qtSaysWhyFirst)
            QVERIFY2(errors.endsWith(message), errors.constData());
        else
            QCOMPARE(errors, message);
        QVERIFY(run.readAllStandardOutput().isEmpty());
    }

    // The program started with no font, or without the screens' own: one warning, naming the
    // package; the program goes on (it is ended here once the warning has been written).
    void fonts_data()
    {
        QTest::addColumn<bool>("withOtherFont");
        QTest::addColumn<QString>("warning");
        QTest::newRow("no font at all") << false << u"no usable font"_s;
        QTest::newRow("other fonts only") << true << u"the DejaVu Sans font is missing"_s;
    }
    void fonts()
    {
        QFETCH(bool, withOtherFont);
        QFETCH(QString, warning);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QString fontDir;
        if (withOtherFont) {
            const QString font = otherFont();
            if (font.isEmpty())
                QSKIP("no font of another family than DejaVu on this machine");
            QVERIFY(QDir(folder.path()).mkdir(u"fonts"_s));
            QVERIFY(QFile::copy(font, folder.filePath(u"fonts/"_s + QFileInfo(font).fileName())));
            fontDir = u"<dir>%1</dir>"_s.arg(folder.filePath(u"fonts"_s));
        }
        const QString config = folder.filePath(u"fonts.conf"_s);
        QVERIFY(writeFile(config,
                          u"<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
                          u"\"urn:fontconfig:fonts.dtd\">\n"
                          u"<fontconfig>%1<cachedir>%2</cachedir></fontconfig>\n"_s
                                  .arg(fontDir, folder.filePath(u"cache"_s))
                                  .toUtf8()));
        QProcessEnvironment env = withoutDesktop(folder);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"FONTCONFIG_FILE"_s, config);
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(program, {});
        QVERIFY2(run.waitForStarted(10000), qPrintable(run.errorString()));
        QByteArray errors;
        QElapsedTimer t;
        t.start();
        // Written once the first window is built; the name box then waits for the child.
        while (!errors.contains("fonts-dejavu-core") && run.state() == QProcess::Running
               && t.elapsed() < 30000) {
            run.waitForReadyRead(200);
            errors += run.readAllStandardError();
        }
        QTest::qWait(300); // a second warning would follow at once
        errors += run.readAllStandardError();
        run.kill(); // our own child, by its process
        run.waitForFinished(5000);
        QStringList fontLines;
        for (const QByteArray &line : errors.split('\n'))
            if (line.contains("font"))
                fontLines << QString::fromUtf8(line);
        QCOMPARE(fontLines.size(), 1);
        QVERIFY2(fontLines[0].startsWith(u"bolachim.screens: "_s + warning), qPrintable(fontLines[0]));
        QVERIFY2(fontLines[0].contains(u"fonts-dejavu-core"_s), qPrintable(fontLines[0]));
    }
};

QTEST_GUILESS_MAIN(TestDesktop)
#include "test_desktop.moc"
