// SPDX-License-Identifier: GPL-3.0-or-later
// Measurements behind bench/hardening/run, one per invocation, printed as plain numbers. The whole
// program is put together as in the hardening tests (tests/common/wholeprogram.h): real
// screens, the character's window and voice, no sound server, a clock that runs ten times faster
// than the real one so that feedback pauses go by quickly.
//
//   bench_hardening answer-paste-digits N   the longest the user-interface thread was busy without
//   bench_hardening answer-paste-scripts N  a break (milliseconds) while an answer of N characters
//                                           (digits, or a mix of scripts and emoji) is pasted and
//                                           Enter is pressed, until the next question is asked
//   bench_hardening answer-typed 0          the same for a two-digit answer typed: the baseline
//   bench_hardening answer-odd 0            the same for each short odd answer in turn (control
//                                           characters, emoji, right-to-left text), the worst one
//   bench_hardening name N                  the same while a name of N characters with a line
//                                           break is pasted into the name box and the greeting
//                                           is said
//   bench_hardening calculator N            the same while N digits after a point are typed into
//                                           the calculator and then each key is pressed on them
//   bench_hardening memory ROUNDS           resident memory and heap in use (KiB) before and after
//                                           ROUNDS rounds of every screen loaded and unloaded, a
//                                           problem answered and a dozen calculator keys (after
//                                           100 rounds to warm up)
#include "tests/hardening/longrun.h"

#include <QElapsedTimer>
#include <QFile>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

using namespace hardening;

namespace {

// Watches how long the event loop goes without turning: a timer that should fire every
// millisecond, and the longest gap between two of its firings.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(1);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worstNs = qMax(m_worstNs, now - m_lastNs);
            m_lastNs = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_lastNs = 0;
        m_worstNs = 0;
        m_tick.start();
    }
    double stop()
    {
        m_tick.stop();
        m_worstNs = qMax(m_worstNs, m_clock.nsecsElapsed() - m_lastNs);
        return double(m_worstNs) / 1e6;
    }

private:
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_worstNs = 0;
};

speech::StageOptions programStage()
{
    speech::StageOptions o; // the character's window and voice, as the program has them
    return o;
}

// Runs `steps` one after another from the event loop, each once the loop has turned after the
// previous one; a step returns false to be run again later (it is waiting for something).
void runSteps(QObject *context, QList<std::function<bool()>> steps)
{
    qsizetype at = 0;
    QTimer timer; // fires each time the loop turns
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, context, [&] {
        if (at == steps.size()) {
            timer.stop();
            QCoreApplication::exit(0);
            return;
        }
        if (steps[at]())
            ++at;
    });
    timer.start();
    QCoreApplication::exec();
}

std::function<bool()> waitMs(int ms)
{
    auto started = std::make_shared<QElapsedTimer>();
    return [started, ms] {
        if (!started->isValid())
            started->start();
        return started->elapsed() >= ms;
    };
}

struct Run
{
    WholeProgram program{ { .stage = programStage(), .pausesPass = false, .answerNameBox = false } };
    QTimer time;
    StallMeter meter;

    Run()
    {
        // The program's clock runs ten times faster than the real one.
        QObject::connect(&time, &QTimer::timeout, &program, [this] { program.clock.advance(0.1); });
        time.start(10);
    }
    void showWithoutWelcome(const QString &screen)
    {
        Funcoes::WelcomeCount = 1;
        program.screens.show(screen);
        WholeProgram::settle();
    }
};

// Runs `steps` and gives the longest the loop went without turning from the meter's start (one of
// the steps starts it) to the end of the last step, in milliseconds.
double worstStall(Run &run, QList<std::function<bool()>> steps)
{
    double worst = 0;
    steps << [&] {
        worst = run.meter.stop();
        return true;
    };
    runSteps(&run.program, steps);
    return worst;
}

// Answers typed or pasted on frmSub, each followed by Enter, until the next question.
double answers(const QList<std::pair<QString, bool>> &answers) // text, pasted
{
    Run run;
    run.showWithoutWelcome(u"frmSub"_s);
    QList<std::function<bool()>> steps;
    steps << waitMs(200) << [&] {
        run.meter.start();
        return true;
    };
    for (const auto &[text, pasted] : answers) {
        auto asked = std::make_shared<qsizetype>(0);
        steps << [&run, text = text, pasted = pasted] {
            QLineEdit *box = run.program.answerBox(u"frmSub"_s);
            WholeProgram::click(box);
            if (pasted)
                WholeProgram::paste(box, text);
            else
                WholeProgram::type(box, text);
            return true;
        };
        steps << [&run, asked] {
            *asked = run.program.spoken.size();
            WholeProgram::key(run.program.answerBox(u"frmSub"_s), Qt::Key_Return);
            return true;
        };
        // The feedback, its pause, and the next question.
        steps << [&run, asked] {
            return run.program.spoken.size() >= *asked + 2
                    && run.program.spoken.last().startsWith(u"Quanto é ");
        };
        steps << waitMs(100);
    }
    return worstStall(run, steps);
}

double name(int length)
{
    QString name = u"Ana Maria "_s.repeated(length / 10 + 1).left(length);
    if (length > 4)
        name[length / 2] = u'\n';
    Run run;
    QList<std::function<bool()>> steps{
        [&] {
            QTimer::singleShot(0, &run.program, [&] { run.program.screens.show(u"frmSomar"_s); });
            return true;
        },
        [&] {
            QInputDialog *box = WholeProgram::nameBox();
            if (!box)
                return false;
            auto *edit = box->findChild<QLineEdit *>();
            QGuiApplication::clipboard()->setText(name);
            run.meter.start();
            WholeProgram::key(edit, Qt::Key_V, Qt::ControlModifier);
            WholeProgram::key(edit, Qt::Key_Return);
            return true;
        },
        waitMs(3000), // the greeting is being said, in the balloon
    };
    const double worst = worstStall(run, steps);
    if (Funcoes::ChildName != name)
        std::fprintf(stderr, "the name was not taken as typed\n");
    return worst;
}

double calculator(int digits)
{
    Run run;
    run.showWithoutWelcome(u"frmSomar"_s);
    WholeProgram::click(run.program.control(u"frmSomar"_s, u"cmdCalcular"_s));
    WholeProgram::settle();
    QWidget *window = run.program.form(u"FrmCalcular"_s);
    const auto key = [window](Qt::Key k, const QString &text) {
        return [window, k, text] {
            WholeProgram::key(window, k, {}, text);
            return true;
        };
    };
    const auto entry = [&] {
        QList<std::function<bool()>> typing{ key(Qt::Key_Delete, QString()),
                                             key(Qt::Key_Period, u"."_s) };
        for (int i = 0; i < digits; ++i) {
            const int d = 1 + i % 9;
            typing << key(Qt::Key(Qt::Key_0 + d), QString::number(d));
        }
        return typing;
    };
    QList<std::function<bool()>> steps{ [&] {
        run.meter.start();
        return true;
    } };
    const QStringList buttons{ u"cmd5"_s,        u"cmddecimal"_s, u"CmdPlus"_s,  u"CmdMinus"_s,
                               u"CmdMultiply"_s, u"CmdDivide"_s,  u"CmdEqual"_s, u"cmdSqr"_s,
                               u"cmdSqrt"_s,     u"CmdC2F"_s,     u"CmdF2C"_s,   u"CmdToggle"_s,
                               u"CmdClear"_s,    u"CmdClearAll"_s };
    for (const QString &button : buttons) {
        steps += entry();
        steps << [&run, button] {
            WholeProgram::click(run.program.control(u"FrmCalcular"_s, button));
            return true;
        };
        steps << waitMs(20);
    }
    return worstStall(run, steps);
}

qint64 residentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 heapKiB()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64((m.uordblks + m.hblkhd) / 1024);
}

void memory(int rounds)
{
    WholeProgram program{ { .stage = programStage() } };
    program.start(u"Ana"_s);
    playRounds(program, 100);
    program.spoken.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    const qint64 rssBefore = residentKiB(), heapBefore = heapKiB();
    // What the test harness records of the speech is not the program's memory.
    playRounds(program, rounds, [&program](int) { program.spoken.clear(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    std::printf("%lld %lld %lld %lld\n", (long long)rssBefore, (long long)residentKiB(),
                (long long)heapBefore, (long long)heapKiB());
}

int usage()
{
    std::fprintf(stderr,
                 "usage: bench_hardening answer-paste-digits N | answer-paste-scripts N | "
                 "answer-odd 0 | answer-typed 0 | "
                 "name N | calculator N | memory ROUNDS\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3)
        return usage();
    const char *what = argv[1];
    const int n = std::atoi(argv[2]);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The offscreen platform says this at every window shown.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type >= QtWarningMsg && !message.startsWith(u"This plugin does not support"))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });

    if (std::strcmp(what, "answer-paste-digits") == 0) {
        std::printf("%.3f\n", answers({ { QString(n, u'7'), true } }));
    } else if (std::strcmp(what, "answer-paste-scripts") == 0) {
        const QString mix = u"7 ש ع 😀 a\u202e"_s;
        std::printf("%.3f\n", answers({ { mix.repeated(n / mix.size() + 1).left(n), true } }));
    } else if (std::strcmp(what, "answer-odd") == 0) {
        std::printf("%.3f\n",
                    answers({ { u"\u0001 9 \u0007"_s, true },
                              { u"😀👩‍👩‍👧"_s, false },
                              { u"שלום"_s, false },
                              { u"\u202e81"_s, true },
                              { u"٩"_s, false },
                              { u"9\t\r\n"_s, true } }));
    } else if (std::strcmp(what, "answer-typed") == 0) {
        std::printf("%.3f\n", answers({ { u"12"_s, false } }));
    } else if (std::strcmp(what, "name") == 0) {
        std::printf("%.3f\n", name(n));
    } else if (std::strcmp(what, "calculator") == 0) {
        std::printf("%.3f\n", calculator(n));
    } else if (std::strcmp(what, "memory") == 0) {
        memory(n);
    } else {
        return usage();
    }
    return 0;
}
