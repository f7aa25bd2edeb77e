/*
 * Checks that Pause(0) leaves pending timers unrun, while a longer pause runs them as it waits.
 */
#include "pause.h"

#include <QTest>
#include <QTimer>

class TestPause : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void zeroReturnsAtOnce()
    {
        bool ran = false;
        QTimer::singleShot(0, this, [&] { ran = true; });
        Pause(0);
        QVERIFY(!ran);
        QCoreApplication::processEvents();
        QVERIFY(ran);
    }
    void manualClockEndsPause()
    {
        ManualClock c;
        setCurrentClock(&c);
        bool handled = false;
        // Only this timer moves c, from within the pause it ends.
        QTimer::singleShot(0, this, [&] { handled = true; c.advance(5); });
        Pause(5);
        QVERIFY(handled);
        // c is destroyed on return, so it must not stay current.
        setCurrentClock(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestPause)
#include "test_pause.moc"
