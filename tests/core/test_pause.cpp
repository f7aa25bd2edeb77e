// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/clock.h"
#include "core/lifecycle.h"
#include "core/pause.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Calls `onEvent` for every QEvent::User it receives.
class Receiver : public QObject
{
public:
    std::function<void()> onEvent;

    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        if (onEvent)
            onEvent();
        return true;
    }
};

enum class Arrival { PostedEvent, QueuedCall, Timer, DeferredDelete, OtherThread };

} // namespace

Q_DECLARE_METATYPE(Arrival)

class TestPause : public QObject
{
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    // The context of everything a test queues: destroying it in cleanup() drops whatever has
    // not run yet, so no queued lambda outlives the locals of its test.
    std::unique_ptr<QObject> scope;

    // Runs `f` the next time an event loop turns.
    void later(std::function<void()> f)
    {
        QMetaObject::invokeMethod(scope.get(), std::move(f), Qt::QueuedConnection);
    }

    // Moves the manual clock on by `step` seconds at each of the next `turns` turns of the event
    // loop, calling `atTurn` (if given) with the turn's number after moving it. If time is
    // still asked for after the last turn, the pause under test never ended by itself: the
    // program is then ended, so the test fails instead of hanging.
    void tick(double step, int turns, const std::function<void(int)> &atTurn = {}, int turn = 1)
    {
        later([this, step, turns, atTurn, turn] {
            if (turn > turns) {
                endProgram();
                return;
            }
            clock->advance(step);
            if (atTurn)
                atTurn(turn);
            tick(step, turns, atTurn, turn + 1);
        });
    }

    // For tests of endProgram itself: should a pause fail to return, time moves on after a while
    // of real time so that the test fails instead of hanging.
    void safetyNet()
    {
        QTimer::singleShot(30'000, scope.get(), [this] { clock->advance(1000); });
    }

    void useManualClock(double secondsSinceMidnight)
    {
        clock = std::make_unique<ManualClock>(secondsSinceMidnight);
        setCurrentClock(clock.get());
    }

    qint64 now() const { return clock->steadyMs(); }

private Q_SLOTS:
    void init()
    {
        scope = std::make_unique<QObject>();
        useManualClock(12 * 3600);
    }
    void cleanup()
    {
        scope.reset();
        setCurrentClock(nullptr);
        clock.reset();
        resetProgramEnding();
    }

    void returnsOnceTheTimeHasPassed_data()
    {
        QTest::addColumn<float>("seconds");
        QTest::addColumn<double>("step");
        QTest::addColumn<qint64>("endsAtMs");
        QTest::newRow("5 s in 1 ms steps") << 5.0f << 0.001 << qint64(5000);
        QTest::newRow("5 s in 250 ms steps") << 5.0f << 0.25 << qint64(5000);
        QTest::newRow("5 s in 3 s steps ends at the first step past it") << 5.0f << 3.0 << qint64(6000);
        QTest::newRow("a fraction of a millisecond is waited whole") << 0.0005f << 0.001 << qint64(1);
        QTest::newRow("0.1 as a float is a little over 100 ms") << 0.1f << 0.001 << qint64(101);
        QTest::newRow("longer than a day") << 100000.0f << 3600.0 << qint64(28 * 3600 * 1000);
    }
    void returnsOnceTheTimeHasPassed()
    {
        QFETCH(float, seconds);
        QFETCH(double, step);
        QFETCH(qint64, endsAtMs);
        tick(step, int(std::ceil(seconds / step)) + 2);
        Pause(seconds);
        QVERIFY2(!programEnding(), "the pause did not end by itself");
        QCOMPARE(now(), endsAtMs);
    }

    // A wait for something with a least and a most time: it never ends before the least, ends as
    // soon as the thing is done after that (told by a signal), and never lasts beyond the most.
    void pauseUntilEndsWithinItsBounds_data()
    {
        QTest::addColumn<double>("doneAt"); // seconds; negative: never
        QTest::addColumn<qint64>("endsAtMs");
        QTest::newRow("done from the start: the least time") << 0.0 << qint64(5000);
        QTest::newRow("done within the least time: the least time") << 2.0 << qint64(5000);
        QTest::newRow("done after the least time: then") << 7.5 << qint64(7500);
        QTest::newRow("done after the most time: the most time") << 12.0 << qint64(10000);
        QTest::newRow("never done: the most time") << -1.0 << qint64(10000);
    }
    void pauseUntilEndsWithinItsBounds()
    {
        QFETCH(double, doneAt);
        QFETCH(qint64, endsAtMs);
        QObject teller;
        bool done = doneAt == 0;
        tick(0.5, 30, [&](int turn) {
            if (!done && doneAt > 0 && turn * 0.5 >= doneAt) {
                done = true;
                teller.setObjectName(u"done"_s);
            }
        });
        PauseUntil(5, 10, &teller, &QObject::objectNameChanged, [&done] { return done; });
        QVERIFY2(!programEnding(), "the pause did not end by itself");
        QCOMPARE(now(), endsAtMs);
    }

    void endlessPauseLastsUntilTheProgramEnds_data()
    {
        QTest::addColumn<float>("seconds");
        QTest::newRow("infinity") << std::numeric_limits<float>::infinity();
        QTest::newRow("largest float") << std::numeric_limits<float>::max();
    }
    void endlessPauseLastsUntilTheProgramEnds()
    {
        QFETCH(float, seconds);
        // A hundred years in steps of a year, then the program ends.
        tick(365.0 * 86400, 100);
        Pause(seconds);
        QVERIFY(programEnding());
        QCOMPARE(now(), qint64(100) * 365 * 86400 * 1000);
    }

    void eventsAreHandledWhileWaiting_data()
    {
        QTest::addColumn<Arrival>("arrival");
        QTest::newRow("posted event") << Arrival::PostedEvent;
        QTest::newRow("queued call") << Arrival::QueuedCall;
        QTest::newRow("timer") << Arrival::Timer;
        QTest::newRow("deferred delete") << Arrival::DeferredDelete;
        QTest::newRow("event posted from another thread") << Arrival::OtherThread;
    }
    void eventsAreHandledWhileWaiting()
    {
        QFETCH(Arrival, arrival);
        bool inPause = false;
        bool handledInPause = false;
        auto handle = [&] {
            handledInPause = inPause;
            clock->advance(5); // the pause may end now
        };

        Receiver receiver;
        receiver.onEvent = handle;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &receiver, handle);
        QPointer<QObject> doomed;
        std::jthread poster;
        switch (arrival) {
        case Arrival::PostedEvent:
            QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
            break;
        case Arrival::QueuedCall: later(handle); break;
        case Arrival::Timer: timer.start(1); break;
        case Arrival::DeferredDelete:
            doomed = new QObject;
            connect(doomed, &QObject::destroyed, &receiver, handle);
            // Asked for by a handler that runs inside the pause, as a window close would be.
            later([doomed] { doomed->deleteLater(); });
            break;
        case Arrival::OtherThread:
            later([&] {
                poster = std::jthread([&receiver] {
                    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
                });
            });
            break;
        }
        // Should the event never come, the pause would wait for ever on the manual clock.
        QTimer::singleShot(30'000, scope.get(), [] { endProgram(); });

        inPause = true;
        Pause(5);
        inPause = false;
        const bool handled = handledInPause;
        if (poster.joinable())
            poster.join();
        if (doomed) {
            QObject::disconnect(doomed, nullptr, &receiver, nullptr);
            delete doomed.data();
        }
        QVERIFY2(!programEnding(), "the event was not handled");
        QVERIFY(handled);
        QCOMPARE(now(), qint64(5000));
    }

    void zeroOrLessReturnsAtOnce_data()
    {
        QTest::addColumn<float>("seconds");
        QTest::newRow("zero") << 0.0f;
        QTest::newRow("negative zero") << -0.0f;
        QTest::newRow("negative") << -1.0f;
        QTest::newRow("negative infinity") << -std::numeric_limits<float>::infinity();
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN();
    }
    void zeroOrLessReturnsAtOnce()
    {
        QFETCH(float, seconds);
        bool handled = false;
        Receiver receiver;
        receiver.onEvent = [&] { handled = true; };
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        later([&] {
            handled = true;
            clock->advance(10); // would end a pause that waited by mistake
        });
        Pause(seconds);
        QVERIFY(!handled);
        QCOMPARE(now(), qint64(0));
        QCoreApplication::processEvents();
        QVERIFY(handled);
    }

    // Tests of the screens end a pause from the clock's pauseStarted: it comes once for each
    // pause that waits, with its length, before any event is handled in it.
    void pauseStartedAnnouncesEachWait()
    {
        QList<double> started;
        bool handledBefore = false;
        later([&] { handledBefore = started.isEmpty(); });
        connect(clock.get(), &Clock::pauseStarted, scope.get(), [&](double seconds) {
            started << seconds;
            // Moved on from inside: the pause is over at once.
            later([this, seconds] { clock->advance(seconds); });
        });
        Pause(0);
        Pause(5);
        QCOMPARE(now(), qint64(5000));
        Pause(0.25f);
        QCOMPARE(now(), qint64(5250));
        endProgram();
        Pause(5);
        QCOMPARE(started, (QList<double>{ 5.0, 0.25 }));
        QVERIFY(!handledBefore);
    }

    void nestedPauseRunsToItsEndFirst_data()
    {
        QTest::addColumn<float>("inner");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("inner pause outlasts the outer one")
                << 10.0f
                << QStringList{ u"inner starts"_s, u"inner returns at 10000"_s,
                                u"outer returns at 10000"_s };
        QTest::newRow("inner pause ends first, the outer one goes on")
                << 1.0f
                << QStringList{ u"inner starts"_s, u"inner returns at 1000"_s,
                                u"outer returns at 5000"_s };
    }
    void nestedPauseRunsToItsEndFirst()
    {
        QFETCH(float, inner);
        QFETCH(QStringList, order);
        QStringList log;
        later([&] {
            log << u"inner starts"_s;
            Pause(inner);
            log << u"inner returns at %1"_s.arg(now());
        });
        tick(0.5, 40);
        safetyNet();
        Pause(5);
        log << u"outer returns at %1"_s.arg(now());
        QVERIFY2(!programEnding(), "a pause did not end by itself");
        QCOMPARE(log, order);
    }

    // A handler that pauses may itself be a posted event (a queued Enter key), with more events
    // already queued behind it: those are handled during its pause, not after.
    void eventQueuedBehindThePausingHandlerIsHandled()
    {
        qint64 handledAt = -1;
        qint64 pauseReturnedAt = -1;
        later([&] {
            Pause(5);
            pauseReturnedAt = now();
        });
        later([&] {
            handledAt = now();
            clock->advance(5);
        });
        safetyNet();
        QCoreApplication::processEvents();
        QCOMPARE(handledAt, qint64(0));
        QCOMPARE(pauseReturnedAt, qint64(5000));
    }

    // The wait is measured on the steady clock: whatever the wall clock does, it lasts 5 s.
    void wallClockChangesNeitherShortenNorStretch_data()
    {
        QTest::addColumn<double>("startsAt");
        QTest::addColumn<double>("setTo"); // after 1 s; negative: the wall clock is left alone
        QTest::addColumn<double>("wallAtEnd");
        QTest::newRow("midnight passes") << 86398.0 << -1.0 << 3.0;
        QTest::newRow("clock set back an hour") << 43200.0 << 39601.0 << 39605.0;
        QTest::newRow("clock set back to before the start") << 43200.0 << 43199.0 << 43203.0;
        QTest::newRow("clock set back across midnight") << 10.0 << 86000.0 << 86004.0;
        QTest::newRow("clock set forward by more than the pause") << 43200.0 << 46800.0 << 46804.0;
        QTest::newRow("clock set forward across midnight") << 86000.0 << 100.0 << 104.0;
        QTest::newRow("clock set to midnight") << 43200.0 << 0.0 << 4.0;
    }
    void wallClockChangesNeitherShortenNorStretch()
    {
        QFETCH(double, startsAt);
        QFETCH(double, setTo);
        QFETCH(double, wallAtEnd);
        useManualClock(startsAt);
        tick(0.25, 40, [this, setTo](int turn) {
            if (turn == 4 && setTo >= 0)
                clock->setWallClock(setTo);
        });
        Pause(5);
        QVERIFY2(!programEnding(), "the pause did not end by itself");
        QCOMPARE(now(), qint64(5000));
        QCOMPARE(clock->secondsSinceMidnight(), wallAtEnd);
    }

    void endProgramInsideAPauseMakesItReturn()
    {
        later([] { endProgram(); });
        safetyNet();
        Pause(5);
        QVERIFY(programEnding());
        QCOMPARE(now(), qint64(0));
    }
    void endProgramReturnsFromEveryNestedPause()
    {
        QStringList log;
        later([&] {
            Pause(5);
            log << u"inner returns at %1"_s.arg(now());
        });
        later([&] {
            log << u"ending"_s;
            endProgram();
        });
        safetyNet();
        Pause(5);
        log << u"outer returns at %1"_s.arg(now());
        QCOMPARE(log, (QStringList{ u"ending"_s, u"inner returns at 0"_s, u"outer returns at 0"_s }));
    }
    void pauseWhileEndingReturnsAtOnce()
    {
        endProgram();
        bool handled = false;
        later([&] {
            handled = true;
            clock->advance(5);
        });
        Pause(5);
        QVERIFY(!handled);
        QCOMPARE(now(), qint64(0));
    }
    // The stop that endProgram asks of the event loop must not linger and cut short the pauses
    // of the next program run in the same process.
    void pausesWaitAgainAfterResetProgramEnding()
    {
        later([] { endProgram(); });
        Pause(5);
        QVERIFY(programEnding());
        resetProgramEnding();
        QVERIFY(!programEnding());

        tick(0.25, 10);
        Pause(1);
        QVERIFY2(!programEnding(), "the pause did not end by itself");
        QCOMPARE(now(), qint64(1000));
    }

    void endProgramStopsTheEventLoop_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("from a handler") << u"handler"_s << 3;
        QTest::newRow("from a handler inside a pause") << u"pause"_s << 4;
        QTest::newRow("the first exit code counts") << u"twice"_s << 5;
        QTest::newRow("before the loop started") << u"before"_s << 6;
    }
    void endProgramStopsTheEventLoop()
    {
        QFETCH(QString, how);
        QFETCH(int, exitCode);
        bool pauseReturned = false;
        if (how == u"handler") {
            later([=] { endProgram(exitCode); });
        } else if (how == u"pause") {
            later([&] {
                Pause(5);
                pauseReturned = true;
            });
            later([=] { endProgram(exitCode); });
        } else if (how == u"twice") {
            later([=] {
                endProgram(exitCode);
                endProgram(exitCode + 1);
            });
        } else {
            endProgram(exitCode);
        }
        // Should the loop not stop, the test fails rather than hangs.
        QTimer::singleShot(30'000, scope.get(), [] { QCoreApplication::exit(-99); });
        QCOMPARE(QCoreApplication::exec(), exitCode);
        QVERIFY(programEnding());
        QCOMPARE(pauseReturned, how == u"pause");
        QCOMPARE(now(), qint64(0));
    }

    // QCoreApplication::exit() from elsewhere stops every event loop for good: a pause then has
    // nothing left to wait for and returns instead of spinning.
    void pauseReturnsWhenTheApplicationQuits()
    {
        qint64 returnedAt = -1;
        later([&] {
            Pause(5);
            returnedAt = now();
        });
        later([] { QCoreApplication::exit(7); });
        safetyNet();
        QCOMPARE(QCoreApplication::exec(), 7);
        QCOMPARE(returnedAt, qint64(0));
        QVERIFY(!programEnding());
    }

    // On the computer's own clock an event that arrives during the wait is handled before the
    // pause ends, and the pause lasts at least as long as asked.
    void realClockHandlesEventsWhileWaiting_data()
    {
        QTest::addColumn<bool>("fromOtherThread");
        QTest::newRow("timer") << false;
        QTest::newRow("event posted from another thread") << true;
    }
    void realClockHandlesEventsWhileWaiting()
    {
        QFETCH(bool, fromOtherThread);
        setCurrentClock(nullptr);
        bool inPause = false;
        int handled = 0;
        int handledInPause = 0;
        Receiver receiver;
        receiver.onEvent = [&] {
            ++handled;
            handledInPause += inPause;
        };
        std::jthread poster;
        later([&] {
            if (fromOtherThread) {
                poster = std::jthread([&receiver] {
                    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
                });
            } else {
                QTimer::singleShot(20, &receiver, [&receiver] {
                    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
                });
            }
        });

        const auto started = std::chrono::steady_clock::now();
        inPause = true;
        Pause(0.5f);
        inPause = false;
        const auto waited = std::chrono::steady_clock::now() - started;
        if (poster.joinable())
            poster.join();
        QCOMPARE(handled, 1);
        QCOMPARE(handledInPause, 1);
        QVERIFY(waited >= std::chrono::milliseconds(500));
    }
};

QTEST_GUILESS_MAIN(TestPause)
#include "test_pause.moc"
