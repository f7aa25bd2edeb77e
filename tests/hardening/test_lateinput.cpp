// SPDX-License-Identifier: GPL-3.0-or-later
// Input already on its way to a window when an earlier click took that window off the screen: a
// child's quick second click, delivered to the same window right after the first one moved to
// another screen. It must press nothing on the screen that was left.
#include "tests/common/wholeprogram.h"

#include <QLabel>

namespace {

// Clicks on controls of one window, handed over one after another before any event runs: what the
// window system delivers when the child clicked again while the first click was being handled.
// The later clicks go to the window the child clicked on, whatever the first one did to it.
void deliverClicks(const QList<QPointer<QWidget>> &controls)
{
    for (const QPointer<QWidget> &c : controls) {
        if (c)
            WholeProgram::click(c);
    }
}

} // namespace

class TestLateInput : public QObject
{
    Q_OBJECT

    std::unique_ptr<WholeProgram> p;

    void start(const QString &screen)
    {
        p = std::make_unique<WholeProgram>(ProgramOptions{ .pausesPass = false });
        Funcoes::WelcomeCount = 1; // no name box
        p->screens.show(screen);
        WholeProgram::settle();
    }
    QWidget *control(const QString &screen, const QString &name) const
    {
        return p->control(screen, name);
    }

private Q_SLOTS:
    void cleanup() { p.reset(); }

    void clicksInOneGo_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("clicks"); // on `screen`, in one go
        QTest::addColumn<QString>("onView");
        QTest::addColumn<QStringList>("spoken");

        QTest::newRow("two navigation buttons: the first one wins")
                << u"frmSomar"_s << QStringList{ u"cmdSub"_s, u"cmdMulti"_s } << u"frmSub"_s
                << QStringList{ u"Subtração!"_s, u"?"_s };
        QTest::newRow("the same navigation button twice")
                << u"frmDiv"_s << QStringList{ u"cmdMulti"_s, u"cmdMulti"_s } << u"frmMulti"_s
                << QStringList{ u"Multiplicação!"_s, u"?"_s };
        QTest::newRow("navigation after the calculator button: the calculator stays alone")
                << u"frmSomar"_s << QStringList{ u"cmdCalcular"_s, u"cmdSub"_s } << u"FrmCalcular"_s
                << QStringList{ u"Calculadora"_s };
        QTest::newRow("the check button after a navigation judges nothing")
                << u"frmMulti"_s << QStringList{ u"Command1"_s, u"cmdSomar"_s } << u"frmSomar"_s
                << QStringList{ u"Vamos brincar um pouco com Soma!"_s, u"?"_s };
        QTest::newRow("the goodbye after a navigation is not said")
                << u"frmSub"_s << QStringList{ u"Command2"_s, u"cmdSair"_s } << u"frmDiv"_s
                << QStringList{ u"Divisão!"_s, u"?"_s };
    }
    void clicksInOneGo()
    {
        QFETCH(QString, screen);
        QFETCH(QStringList, clicks);
        QFETCH(QString, onView);
        QFETCH(QStringList, spoken);

        start(screen);
        const qsizetype mark = p->spoken.size();
        QList<QPointer<QWidget>> buttons;
        for (const QString &button : std::as_const(clicks))
            buttons << control(screen, button);
        deliverClicks(buttons);
        WholeProgram::settle();
        p->clock.advance(6); // a feedback pause or a goodbye, had one started, would be over
        WholeProgram::settle();

        QCOMPARE(p->visibleScreens(), QStringList{ onView });
        QStringList said = p->spoken.mid(mark);
        for (QString &text : said) {
            if (text.startsWith(u"Quanto é "))
                text = u"?"_s;
        }
        QCOMPARE(said, spoken);
        QVERIFY(!programEnding());
    }

    // A button's access key presses it a moment later (the button is shown pressed meanwhile);
    // a second access key pressed before that moment is over presses its button later still, on
    // a window the first one may have taken off the screen.
    void accessKeysInQuickSuccession_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("keys"); // Alt+ these letters, one after the other
        QTest::addColumn<QString>("onView");
        QTest::newRow("Multiplicar, then Dividir") << u"frmSomar"_s << u"MD"_s << u"frmMulti"_s;
        QTest::newRow("Calcular, then Multiplicar") << u"frmSomar"_s << u"CM"_s << u"FrmCalcular"_s;
        QTest::newRow("Multiplicar, then Calcular") << u"frmSomar"_s << u"MC"_s << u"frmMulti"_s;
        QTest::newRow("Multiplicar, then Dividir, on subtraction")
                << u"frmSub"_s << u"MD"_s << u"frmMulti"_s;
    }
    void accessKeysInQuickSuccession()
    {
        QFETCH(QString, screen);
        QFETCH(QString, keys);
        QFETCH(QString, onView);
        start(screen);
        QPointer<QWidget> window = p->form(screen);
        for (QChar letter : keys)
            WholeProgram::key(window, Qt::Key(letter.unicode()), Qt::AltModifier);
        QTest::qWait(300);
        WholeProgram::settle();
        QCOMPARE(p->visibleScreens(), QStringList{ onView });
    }

    // "&Off" by its access key, and before it takes effect the child has already clicked "&Off"
    // and gone on to multiplication.
    void offByItsAccessKeyAfterTheChildHasMovedOn()
    {
        start(u"frmSomar"_s);
        WholeProgram::click(control(u"frmSomar"_s, u"cmdCalcular"_s));
        WholeProgram::settle();
        WholeProgram::key(p->form(u"FrmCalcular"_s), Qt::Key_O, Qt::AltModifier);
        WholeProgram::click(control(u"FrmCalcular"_s, u"CmdOff"_s));
        WholeProgram::settle();
        WholeProgram::click(control(u"frmSomar"_s, u"cmdMulti"_s));
        WholeProgram::settle();
        QTest::qWait(300);
        WholeProgram::settle();
        QCOMPARE(p->visibleScreens(), QStringList{ u"frmMulti"_s });
    }

    // A digit's access key presses its button a moment later; "&Off" clicked meanwhile takes the
    // calculator off the screen first, and the child may even have left the program by then. The
    // late press says nothing and leaves the display as it was.
    void digitByItsAccessKeyAfterOff_data()
    {
        QTest::addColumn<bool>("leaveTheProgram");
        QTest::newRow("back home") << false;
        QTest::newRow("and the home window closed") << true;
    }
    void digitByItsAccessKeyAfterOff()
    {
        QFETCH(bool, leaveTheProgram);
        start(u"frmSomar"_s);
        WholeProgram::click(control(u"frmSomar"_s, u"cmdCalcular"_s));
        WholeProgram::settle();
        WholeProgram::key(p->form(u"FrmCalcular"_s), Qt::Key_1, Qt::AltModifier);
        const qsizetype mark = p->spoken.size();
        WholeProgram::click(control(u"FrmCalcular"_s, u"CmdOff"_s));
        WholeProgram::settle();
        if (leaveTheProgram) {
            p->form(u"frmSomar"_s)->windowHandle()->close();
            WholeProgram::settle();
            QVERIFY(programEnding());
        }
        QTest::qWait(300);
        WholeProgram::settle();

        QCOMPARE(p->spoken.mid(mark), QStringList{});
        QCOMPARE(p->control<QLabel>(u"FrmCalcular"_s, u"Display"_s)->text(), u"0"_s);
    }

    // Keys typed after "&Off", still on their way to the calculator, reach nothing: the display is
    // as "&Off" left it, and nothing is said.
    void keysAfterOff()
    {
        start(u"frmSomar"_s);
        WholeProgram::click(control(u"frmSomar"_s, u"cmdCalcular"_s));
        WholeProgram::settle();
        QPointer<QWidget> calculator = p->form(u"FrmCalcular"_s);
        WholeProgram::click(control(u"FrmCalcular"_s, u"Cmd7"_s));
        WholeProgram::settle();
        const qsizetype mark = p->spoken.size();
        deliverClicks({ control(u"FrmCalcular"_s, u"CmdOff"_s) });
        WholeProgram::key(calculator, Qt::Key_8, {}, u"8"_s);
        WholeProgram::key(calculator, Qt::Key_Escape);
        deliverClicks({ control(u"FrmCalcular"_s, u"CmdClearAll"_s) });
        WholeProgram::settle();

        QCOMPARE(p->visibleScreens(), QStringList{ u"frmSomar"_s });
        QVERIFY(p->spoken.mid(mark).isEmpty());
        QCOMPARE(p->control<QLabel>(u"FrmCalcular"_s, u"Display"_s)->text(), u"7"_s);
    }

    // The screen that was only hidden takes input again once it is back on view.
    void inputReachesTheScreenAgainWhenShown()
    {
        start(u"frmSomar"_s);
        WholeProgram::click(control(u"frmSomar"_s, u"cmdCalcular"_s));
        WholeProgram::settle();
        WholeProgram::click(control(u"FrmCalcular"_s, u"CmdOff"_s));
        WholeProgram::settle();
        QCOMPARE(p->visibleScreens(), QStringList{ u"frmSomar"_s });
        deliverClicks({ control(u"frmSomar"_s, u"cmdDiv"_s) });
        WholeProgram::settle();
        QCOMPARE(p->visibleScreens(), QStringList{ u"frmDiv"_s });
    }
};

QTEST_MAIN(TestLateInput)
#include "test_lateinput.moc"
