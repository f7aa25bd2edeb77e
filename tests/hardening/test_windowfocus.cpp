// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard reaches the screen on view with no window manager to hand it over: when the name
// box closes, and after each move between screens. Runs on a private bare X server (the xcb
// platform), where nobody but the program gives a window the keyboard. The child's clicks go in
// through the program's own windows, as the window system delivers them, but never give a window
// the focus themselves (a real click on a bare X server would); the keys are typed from outside
// (xdotool), into whatever window the X server gives them to.
#include "tests/common/privatex.h"
#include "tests/common/wholeprogram.h"

#include <QProcess>

namespace {

// Types `text` on the X server's keyboard, as a child at the keyboard does.
bool typeOnTheKeyboard(const QString &text)
{
    return QProcess::execute(u"xdotool"_s, { u"type"_s, u"--delay"_s, u"20"_s, text }) == 0;
}
bool pressOnTheKeyboard(const QString &key)
{
    return QProcess::execute(u"xdotool"_s, { u"key"_s, key }) == 0;
}

} // namespace

class TestWindowFocus : public QObject
{
    Q_OBJECT

    const bool m_onBareX;

public:
    explicit TestWindowFocus(bool onBareX) : m_onBareX(onBareX) { }

private Q_SLOTS:
    void initTestCase()
    {
        if (!m_onBareX)
            QSKIP("no Xvfb on this machine: the focus without a window manager is not tried");
        if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
            QSKIP("no xdotool on this machine to type from outside the program");
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    }

    void keyboardReachesTheScreenOnView_data()
    {
        QTest::addColumn<bool>("cancelled"); // the name box is left with Escape
        QTest::addColumn<QStringList>("clicks"); // "screen.button", in turn, after the name box
        QTest::newRow("the name box closes") << false << QStringList{};
        QTest::newRow("the name box is cancelled") << true << QStringList{};
        QTest::newRow("round of the practice screens")
                << false
                << QStringList{ u"frmSomar.cmdSub"_s, u"frmSub.cmdSomar"_s, u"frmMulti.Command2"_s,
                                u"frmDiv.cmdSub"_s, u"frmSub.Command1"_s };
        QTest::newRow("the calculator and back")
                << false
                << QStringList{ u"frmSomar.cmdCalcular"_s, u"FrmCalcular.CmdOff"_s,
                                u"frmSomar.cmdMulti"_s, u"frmMulti.cmdCalcular"_s,
                                u"FrmCalcular.CmdOff"_s };
    }
    void keyboardReachesTheScreenOnView()
    {
        QFETCH(bool, cancelled);
        QFETCH(QStringList, clicks);
        // The child types the name once the box is on view and has the keyboard.
        WholeProgram p({ .answerNameBox = false });
        QTimer child;
        bool named = false;
        connect(&child, &QTimer::timeout, this, [&] {
            QInputDialog *box = WholeProgram::nameBox();
            if (named || !box || QGuiApplication::focusWindow() != box->windowHandle())
                return;
            named = true;
            if (cancelled) {
                pressOnTheKeyboard(u"Escape"_s);
                return;
            }
            typeOnTheKeyboard(u"Ana"_s);
            pressOnTheKeyboard(u"Return"_s);
        });
        child.start(20);
        p.screens.show(u"frmSomar"_s);
        QTRY_VERIFY(named && !WholeProgram::nameBox());
        QCOMPARE(Funcoes::ChildName, cancelled ? QString() : u"Ana"_s);

        QString onView = u"frmSomar"_s;
        for (qsizetype step = 0; step <= clicks.size(); ++step) {
            if (step > 0) {
                const QStringList click = clicks[step - 1].split(u'.');
                QWidget *button = p.control(click[0], click[1]);
                QVERIFY2(button, qPrintable(clicks[step - 1]));
                WholeProgram::click(button);
                WholeProgram::settle();
                QCOMPARE(p.visibleScreens().size(), 1);
                onView = p.visibleScreens().constFirst();
            }
            const QString where = step == 0 ? u"after the name box"_s : u"after "_s + clicks[step - 1];
            QWidget *form = p.form(onView);
            QTRY_VERIFY2(QGuiApplication::focusWindow() == form->windowHandle(), qPrintable(where));
            if (onView == u"FrmCalcular")
                continue;
            QLineEdit *answer = p.answerBox(onView);
            QTRY_VERIFY2(QApplication::focusWidget() == answer, qPrintable(where));
            answer->clear();
            QVERIFY(typeOnTheKeyboard(u"12"_s));
            QTRY_COMPARE_WITH_TIMEOUT(answer->text(), u"12"_s, 3000);
            answer->clear();
        }
    }
};

int main(int argc, char *argv[])
{
    // Before the application: the platform is chosen as it starts.
    PrivateX x;
    QApplication app(argc, argv);
    TestWindowFocus test(!x.display().isEmpty());
    return QTest::qExec(&test, argc, argv);
}

#include "test_windowfocus.moc"
