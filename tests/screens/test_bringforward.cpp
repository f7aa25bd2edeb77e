// SPDX-License-Identifier: GPL-3.0-or-later
// The program started again while it runs: the windows on view come forward, a minimised one back
// from the taskbar, and a hidden screen stays hidden.
#include "screens/screens.h"
#include "tests/common/standinscreen.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

class TestBringForward : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowsOnViewComeForward()
    {
        Screens screens;
        auto *somar = new StandInScreen(screens, u"frmSomar"_s, u"Somar"_s, QSize(300, 200));
        auto *calculator =
                new StandInScreen(screens, u"FrmCalcular"_s, u"Calculadora"_s, QSize(250, 250));
        screens.show(u"frmSomar"_s);
        screens.show(u"FrmCalcular"_s);
        screens.hide(u"FrmCalcular"_s);
        QWidget *window = somar->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Another program's window has the keyboard, and ours is minimised.
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        window->showMinimized();
        QTRY_VERIFY(window->isMinimized());

        screens.bringForward();
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QVERIFY(!calculator->window()->isVisible());
    }
};

QTEST_MAIN(TestBringForward)
#include "test_bringforward.moc"
