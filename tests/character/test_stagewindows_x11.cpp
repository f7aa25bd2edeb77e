// SPDX-License-Identifier: GPL-3.0-or-later
// The character's and the balloon's windows as the X server sees them, on a private bare X server:
// left alone by window managers, back on the screen with the next sentence when another program
// took them off it (unmapped or destroyed them), and on the screen again at once when the screen
// is made smaller under them (xrandr).
#include "character/stage.h"
#include "character/stagediagnostics.h"
#include "core/clock.h"
#include "tests/character/stagewidget.h"
#include "tests/common/privatex.h"

#include <QApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Another program on the same display.
class OtherClient
{
public:
    explicit OtherClient(const QByteArray &display) : m_c(xcb_connect(display.constData(), nullptr))
    {
    }
    ~OtherClient() { xcb_disconnect(m_c); }
    OtherClient(const OtherClient &) = delete;
    OtherClient &operator=(const OtherClient &) = delete;

    bool ok() const { return !xcb_connection_has_error(m_c); }
    void unmap(WId w)
    {
        xcb_unmap_window(m_c, xcb_window_t(w));
        xcb_flush(m_c);
    }
    void destroy(WId w)
    {
        xcb_destroy_window(m_c, xcb_window_t(w));
        xcb_flush(m_c);
    }
    // Viewable, and whether the window manager is bypassed; nullopt when there is no such window.
    std::optional<std::pair<bool, bool>> state(WId w)
    {
        xcb_get_window_attributes_reply_t *r = xcb_get_window_attributes_reply(
                m_c, xcb_get_window_attributes(m_c, xcb_window_t(w)), nullptr);
        if (!r)
            return std::nullopt;
        const std::pair<bool, bool> s{ r->map_state == XCB_MAP_STATE_VIEWABLE,
                                       r->override_redirect != 0 };
        free(r);
        return s;
    }

private:
    xcb_connection_t *m_c;
};

// Runs xrandr on `display`; true when it succeeded.
bool xrandr(const QByteArray &display, const QStringList &arguments)
{
    QProcess run;
    run.start(u"xrandr"_s, QStringList{ u"-display"_s, QString::fromLatin1(display) } + arguments);
    return run.waitForFinished(10000) && run.exitStatus() == QProcess::NormalExit
            && run.exitCode() == 0;
}

// The character's art on the screen: its window without the margin the window keeps around it.
QRect artOf(const QWidget *character)
{
    return character->geometry().adjusted(14, 14, -14, -14);
}

// Every place a window is moved to, in turn.
class Moves : public QObject
{
public:
    explicit Moves(QWidget *w) { w->installEventFilter(this); }
    QList<QRect> seen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Move)
            seen << static_cast<QWidget *>(watched)->geometry();
        return false;
    }
};

} // namespace

class TestStageWindowsX11 : public QObject
{
    Q_OBJECT

    const QByteArray m_display;
    ManualClock clock;

public:
    explicit TestStageWindowsX11(QByteArray display) : m_display(std::move(display)) { }

private Q_SLOTS:
    void initTestCase()
    {
        if (m_display.isEmpty())
            QSKIP("no Xvfb on this machine: the X11 windows are not tried");
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    }
    void init() { setCurrentClock(&clock); }
    void cleanup() { setCurrentClock(nullptr); }

    // Window managers leave both windows alone: they frame nothing and take no click around the
    // character or through the balloon.
    void windowsBypassTheWindowManager()
    {
        speech::Stage stage({ .window = true, .voice = false });
        QWidget screen;
        screen.setGeometry(150, 90, 310, 280);
        screen.show();
        speech::AgentControl agent(stage, &screen);
        speech::setUpCharacter(agent, QPoint(500, 120))->Speak(u"Divisão!"_s);
        QWidget *character = stageWidget(u"characterWindow"_s);
        QWidget *balloon = stageWidget(u"speechBalloon"_s);
        OtherClient other(m_display);
        QVERIFY(other.ok());
        QTRY_COMPARE(other.state(character->winId()), std::make_optional(std::pair{ true, true }));
        QTRY_COMPARE(other.state(balloon->winId()), std::make_optional(std::pair{ true, true }));
    }

    // Another program unmaps or destroys the character's window: the balloon goes with it, and the
    // next sentence brings both back, in a new window where the old one is gone.
    void takenOffTheScreenComesBack_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("unmapped") << false;
        QTest::newRow("destroyed") << true;
    }
    void takenOffTheScreenComesBack()
    {
        QFETCH(bool, destroyed);
        speech::Stage stage({ .window = true, .voice = false });
        QWidget screen;
        screen.setGeometry(150, 90, 310, 280);
        screen.show();
        speech::AgentControl agent(stage, &screen);
        speech::AgentCharacter *assistant = speech::setUpCharacter(agent, QPoint(500, 120));
        assistant->Speak(u"Divisão!"_s);
        QWidget *character = stageWidget(u"characterWindow"_s);
        QWidget *balloon = stageWidget(u"speechBalloon"_s);
        OtherClient other(m_display);
        QTRY_COMPARE(other.state(character->winId()), std::make_optional(std::pair{ true, true }));
        const WId before = character->winId();

        if (destroyed)
            other.destroy(before);
        else
            other.unmap(before);
        QTRY_VERIFY(!character->isVisible());
        QVERIFY(!balloon->isVisible());
        QCOMPARE(speech::StageDiagnostics::balloonText(stage), QString());
        for (int i = 0; i < 10 && stage.speaking(); ++i)
            clock.advance(0.5);

        assistant->Speak(u"Quanto é  8 dividido por  2 ?"_s);
        QTRY_VERIFY(character->isVisible());
        QCOMPARE(character->winId() != before, destroyed);
        QTRY_COMPARE(other.state(character->winId()), std::make_optional(std::pair{ true, true }));
        QTRY_COMPARE(other.state(balloon->winId()), std::make_optional(std::pair{ true, true }));
    }

    // The child drags the character into the bottom-right corner, then the screen goes from
    // 1280x1024 to 800x600: the character and its balloon are on the screen again at once, and
    // when the screen is large again the character is back where the child put it.
    void screenMadeSmallerUnderIt()
    {
        if (QStandardPaths::findExecutable(u"xrandr"_s).isEmpty())
            QSKIP("no xrandr to change the screen");
        speech::Stage stage({ .window = true, .voice = false });
        QWidget screen;
        screen.setGeometry(150, 90, 310, 280);
        screen.show();
        speech::AgentControl agent(stage, &screen);
        speech::setUpCharacter(agent, QPoint(500, 120))->Speak(u"Quanto é  8 vezes  7 ?"_s);
        QWidget *character = stageWidget(u"characterWindow"_s);
        QWidget *balloon = stageWidget(u"speechBalloon"_s);
        QTRY_VERIFY(character->isVisible() && balloon->isVisible());
        QTest::qWait(500); // it has appeared

        QScreen *display = character->screen();
        const QRect large = display->availableGeometry();
        const QPoint corner = large.bottomRight() + QPoint(1, 1) - QPoint(150, 150);
        pressAndRelease(character, corner - artOf(character).topLeft());
        QTRY_COMPARE(artOf(character).topLeft(), corner);

        QVERIFY(xrandr(m_display,
                       { u"--newmode"_s, u"800x600"_s, u"0"_s, u"800"_s, u"0"_s, u"0"_s, u"0"_s,
                         u"600"_s, u"0"_s, u"0"_s, u"0"_s }));
        QVERIFY(xrandr(m_display, { u"--addmode"_s, u"screen"_s, u"800x600"_s }));
        const auto restore = qScopeGuard([this] {
            xrandr(m_display, { u"--output"_s, u"screen"_s, u"--mode"_s, u"1280x1024"_s });
        });
        QSignalSpy changed(display, &QScreen::availableGeometryChanged);
        const Moves moves(character);
        QVERIFY(xrandr(m_display, { u"--output"_s, u"screen"_s, u"--mode"_s, u"800x600"_s }));
        QTRY_VERIFY(!changed.isEmpty());
        const QRect small = display->availableGeometry();
        QCOMPARE(small.size(), QSize(800, 600));
        QTRY_COMPARE(artOf(character).topLeft(), small.bottomRight() + QPoint(1, 1) - QPoint(150, 150));
        // At once: no glide in from where it was, through places off the screen (the X server may
        // still confirm the place it stood before).
        for (const QRect &r : moves.seen)
            QVERIFY2(r.topLeft() == corner - QPoint(14, 14)
                             || small.contains(r.adjusted(14, 14, -14, -14)),
                     qPrintable(QDebug::toString(r)));
        QTRY_VERIFY2(small.contains(balloon->geometry()),
                     qPrintable(QDebug::toString(balloon->geometry())));
        QVERIFY(balloon->isVisible());
        QVERIFY(balloon->geometry().intersects(artOf(character)));

        QVERIFY(xrandr(m_display, { u"--output"_s, u"screen"_s, u"--mode"_s, u"1280x1024"_s }));
        QTRY_COMPARE(display->availableGeometry(), large);
        QTRY_COMPARE(artOf(character).topLeft(), corner);
    }
};

int main(int argc, char **argv)
{
    PrivateX x; // before the application: it points this process at its display
    QApplication app(argc, argv);
    TestStageWindowsX11 test(x.display());
    return QTest::qExec(&test, argc, argv);
}

#include "test_stagewindows_x11.moc"
