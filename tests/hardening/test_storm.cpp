// SPDX-License-Identifier: GPL-3.0-or-later
// A child pressing everything, many times, at once, while the character is still talking: a seeded
// random stream of clicks on every button of the screen on view, typing and Enter in the answer
// box, calculator keys and access keys, close boxes, pointer moves over the credits, and bursts of
// presses handed to a window before the program has handled the first of them, with the clock
// moved by hand so that pauses start and end in the middle of it all, nested ones included.
// After every step the program's rules must hold:
//   - while the program runs, exactly one screen is on view: one practice screen, or the
//     calculator alone (the name box may be open over the addition screen); no screen ever comes
//     on view while another is;
//   - a screen counts as loaded exactly between its load and its unload, and no window is
//     destroyed before its screen has unloaded it;
//   - the speech queue holds only requests of the characters of loaded screens;
//   - while the name box is open, a click on a screen does nothing;
//   - the greeting and every goodbye use the name exactly as it was typed;
//   - when a goodbye's pause is over the program is ending, and nothing starts after that: no
//     speech, no load, no show, no pause.
// Sanitizer builds also catch any touch of a destroyed window.
//
// BOLACHIM_STORM_SEED=<number> replays one storm; BOLACHIM_STORM_STEPS=<number> sets its length;
// BOLACHIM_STORM_TRACE=1 prints every step; BOLACHIM_STORM_WINDOW=1 and BOLACHIM_STORM_VOICE=1 give
// the replayed storm the character's window and voice (with the voice, a storm depends on real time
// and may not repeat exactly); BOLACHIM_STORM_TRAP=1 stops in the debugger where a second screen
// comes on view.
#include "tests/common/wholeprogram.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>

#include <cstdio>
#include <memory>

namespace {

class Storm;
Storm *activeStorm = nullptr;
QtMessageHandler previousHandler = nullptr;
void readProgramLog(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Answers a child may type or paste: right, wrong, blank, signs, other scripts, emoji and
// characters no keyboard types.
const QStringList oddAnswers{
    QString(),
    u"0"_s,
    u"09"_s,
    u" 9"_s,
    u"9 "_s,
    u"+9"_s,
    u"9.0"_s,
    u"9,0"_s,
    u"-1"_s,
    u"1E1"_s,
    u"٩"_s,
    u"９"_s,
    u"שלום"_s,
    u"مرحبا ١٢"_s,
    u"\u202e81"_s,
    u"😀"_s,
    u"👩‍👩‍👧"_s,
    u"a\u0000b"_s,
    u"\t7\r\n"_s,
    u"\u200b8"_s,
    u"e\u0301"_s,
};
const QStringList names{
    u"Ana"_s,       u" Bia "_s,  QString(), u"José da Silva"_s,
    u"Zé\nMaria"_s, u"Ünal 😀"_s, u"محمد"_s, u"a\u0001b"_s,
};

// Calculator keys from the keyboard, as the calculator window reads them.
const QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> calculatorKeys{
    { Qt::Key_0, {} },
    { Qt::Key_1, {} },
    { Qt::Key_2, {} },
    { Qt::Key_5, {} },
    { Qt::Key_9, {} },
    { Qt::Key_Period, {} },
    { Qt::Key_Comma, {} },
    { Qt::Key_Plus, {} },
    { Qt::Key_Minus, {} },
    { Qt::Key_Asterisk, {} },
    { Qt::Key_X, {} },
    { Qt::Key_Slash, {} },
    { Qt::Key_Equal, {} },
    { Qt::Key_Return, {} },
    { Qt::Key_Enter, {} },
    { Qt::Key_Delete, {} },
    { Qt::Key_Escape, {} },
    { Qt::Key_1, Qt::AltModifier },
    { Qt::Key_O, Qt::AltModifier },
    { Qt::Key_Space, {} },
    { Qt::Key_Tab, {} },
};

class Storm : public QObject
{
public:
    Storm(quint32 seed, int steps, const speech::StageOptions &stage)
        : m_rng(seed), m_seed(seed), m_totalSteps(steps), m_stageOptions(stage)
    {
    }

    // Runs program after program (each from its start to its end) until the steps are used up.
    // Returns what went wrong, or an empty text.
    QString run(qint64 wallLimitMs)
    {
        m_wall.start();
        m_wallLimitMs = wallLimitMs;
        activeStorm = this;
        QLoggingCategory::setFilterRules(u"bolachim.screens.debug=true\nbolachim.pause.debug=true"_s);
        previousHandler = qInstallMessageHandler(readProgramLog);
        while (m_step < m_totalSteps && m_failure.isEmpty())
            runProgram();
        qInstallMessageHandler(previousHandler);
        QLoggingCategory::setFilterRules(QString());
        activeStorm = nullptr;
        return m_failure;
    }

    int programs = 0;
    int pausesStarted = 0;
    int deepestPauses = 0;
    int farewells = 0;
    int farewellPausesOver = 0;
    int closesThatEnded = 0;

    void logLine(const char *category, const QString &message)
    {
        if (m_trace)
            std::fprintf(stderr, "    %s: %s\n", category, qPrintable(message));
        if (qstrcmp(category, "bolachim.screens") == 0)
            screenLine(message);
        else if (qstrcmp(category, "bolachim.pause") == 0)
            pauseLine(message);
    }

private:
    struct Watched
    {
        QString screen;
        quint64 load;
    };

    // --- one program, from its start to its end -------------------------------------------

    void runProgram()
    {
        ++programs;
        // The storm moves the clock and answers the name box itself.
        m_program = std::make_unique<WholeProgram>(ProgramOptions{
                .stage = m_stageOptions, .pausesPass = false, .answerNameBox = false });
        m_pauses.clear();
        m_running.clear();
        m_farewellSpoken = false;
        m_farewellOver = false;
        m_finishing = false;
        m_finishingSteps = 0;
        m_saidGoodbyeToFinish = false;
        m_acceptedName.reset();
        m_typedName.clear();
        m_loads.clear();
        m_unloads.clear();
        m_watched.clear();
        connect(&m_program->stage, &speech::Stage::speakRequested, m_program.get(),
                [this](const QString &text) { spokenLine(text); });

        QTimer::singleShot(0, m_program.get(), [this] { m_program->screens.show(u"frmSomar"_s); });
        schedule();
        QTimer hang;
        hang.setSingleShot(true);
        connect(&hang, &QTimer::timeout, this,
                [this] { fail(u"the program did not end within two minutes"_s); });
        hang.start(120000);
        int status = QCoreApplication::exec();
        hang.stop();

        if (!m_failure.isEmpty())
            status = 0;
        if (m_failure.isEmpty() && !programEnding())
            fail(u"the event loop returned while the program was not ending"_s);
        if (m_failure.isEmpty() && status != 0)
            fail(u"the program ended with status %1"_s.arg(status));
        if (m_failure.isEmpty() && !m_pauses.isEmpty())
            fail(u"%1 pauses still running after the end"_s.arg(m_pauses.size()));
        m_tearingDown = true;
        m_program.reset();
        m_tearingDown = false;
    }

    void schedule()
    {
        if (m_scheduled)
            return;
        m_scheduled = true;
        // Runs in whichever event loop turns next: the program's own, a pause's or the name box's.
        QTimer::singleShot(0, m_program.get(), [this] { step(); });
    }

    void step()
    {
        m_scheduled = false;
        if (!m_failure.isEmpty() || programEnding())
            return;
        // Called from a step's own settle(): the next step waits until that one is over. Only an
        // event loop started meanwhile (a pause, the name box) runs steps inside a step.
        if (!m_running.isEmpty() && m_running.last().pauses >= m_pauses.size()
            && (!WholeProgram::nameBox() || m_running.last().nameBox == WholeProgram::nameBox())) {
            schedule();
            return;
        }
        check("before a step");
        if (!m_failure.isEmpty())
            return;
        if (m_step >= m_totalSteps || m_wall.elapsed() > m_wallLimitMs)
            m_finishing = true;
        ++m_step;
        schedule();
        m_running.append({ m_pauses.size(), WholeProgram::nameBox() });
        if (m_finishing)
            finish();
        else
            act();
        m_running.removeLast();
        if (m_trace)
            std::fprintf(stderr, "step %d [%s] pauses %d: %s\n", m_step,
                         qPrintable(m_program->visibleScreens().join(u' ')), int(m_pauses.size()),
                         qPrintable(m_lastAction));
        if (!programEnding())
            check("after a step");
    }

    // --- what the child does ----------------------------------------------------------------

    int pick(int n) { return int(m_rng.bounded(quint32(n))); }
    bool chance(double p) { return m_rng.generateDouble() < p; }
    template<class T>
    const T &oneOf(const QList<T> &list)
    {
        return list[pick(int(list.size()))];
    }

    void act()
    {
        m_lastAction.clear();
        if (QInputDialog *box = WholeProgram::nameBox()) {
            actOnNameBox(box);
            return;
        }
        // Deep enough: let time pass so that the pauses unwind.
        if (m_pauses.size() >= 10) {
            advance(6);
            return;
        }
        const QStringList visible = m_program->visibleScreens();
        if (visible.size() != 1)
            return;
        const QString &onView = visible.first();
        QWidget *window = m_program->form(onView);
        const bool calculator = onView == u"FrmCalcular";

        const int roll = pick(100);
        if (roll < 30)
            clickSomeButton(window);
        else if (roll < 42 && !calculator)
            typeAnswer(onView);
        else if (roll < 50 && !calculator)
            enterInAnswerBox(onView);
        else if (roll < 58 && calculator)
            calculatorKey(window);
        else if (roll < 62)
            focusKey(window);
        else if (roll < 66)
            burst(window);
        else if (roll < 69 && onView == u"frmSomar")
            credits(window);
        else if (roll < 70)
            closeBox(window);
        else if (roll < 88)
            advance(chance(0.6) ? 0.05 + m_rng.generateDouble() * 1.5
                                : 1.5 + m_rng.generateDouble() * 4.5);
        else if (roll < 92)
            deleteWhatWasLeft();
        else
            WholeProgram::settle();
    }

    void actOnNameBox(QInputDialog *box)
    {
        auto *edit = box->findChild<QLineEdit *>();
        const int roll = pick(100);
        if (roll < 30) {
            const QString name = oneOf(names);
            if (chance(0.5))
                WholeProgram::type(edit, name);
            else
                WholeProgram::paste(edit, name);
            m_lastAction = u"name typed"_s;
        } else if (roll < 33) {
            WholeProgram::paste(edit, QString(10000, u'n'));
            m_lastAction = u"a name of ten thousand characters"_s;
        } else if (roll < 50) {
            m_typedName = edit->text();
            m_lastAction = u"name confirmed"_s;
            WholeProgram::key(edit, Qt::Key_Return);
        } else if (roll < 56) {
            m_typedName = QString();
            m_lastAction = u"name box cancelled"_s;
            WholeProgram::key(edit, Qt::Key_Escape);
        } else if (roll < 80) {
            // The screen behind takes no input while the box is open. (What runs meanwhile may
            // close the box; only a change made while it stays open counts.)
            QWidget *home = m_program->form(u"frmSomar"_s);
            QList<QPushButton *> buttons;
            for (QPushButton *b : home->findChildren<QPushButton *>()) {
                if (b->window() == home) // not the name box's own buttons
                    buttons << b;
            }
            const qsizetype spoken = m_program->spoken.size();
            const int pauses = pausesStarted;
            QPushButton *b = buttons[pick(int(buttons.size()))];
            m_lastAction = u"click behind the name box on "_s + b->objectName();
            WholeProgram::click(b);
            WholeProgram::settle();
            if (WholeProgram::nameBox() == box
                && (m_program->spoken.size() != spoken || pausesStarted != pauses))
                fail(u"a click on %1 went through the open name box"_s.arg(b->objectName()));
        } else {
            advance(m_rng.generateDouble() * 3);
        }
        WholeProgram::settle();
    }

    void clickSomeButton(QWidget *window)
    {
        QList<QPushButton *> buttons;
        for (QPushButton *b : window->findChildren<QPushButton *>()) {
            if (b->isVisible() && b->isEnabled())
                buttons << b;
        }
        QPushButton *b = buttons[pick(int(buttons.size()))];
        // The goodbye ends the program: pressed now and then, so that a program lives a while.
        if (b->objectName() == u"cmdSair" && !chance(0.08))
            return;
        m_lastAction = u"click "_s + b->objectName();
        WholeProgram::click(b);
        WholeProgram::settle();
    }

    // The answer box of `screen`, clicked; null when the click took it off the screen.
    QLineEdit *clickAnswerBox(const QString &screen)
    {
        QPointer<QLineEdit> answer = m_program->answerBox(screen);
        WholeProgram::click(answer);
        return answer && answer->isVisible() ? answer.data() : nullptr;
    }

    void typeAnswer(const QString &screen)
    {
        QPointer<QLineEdit> answer = clickAnswerBox(screen);
        if (!answer)
            return;
        WholeProgram::key(answer, Qt::Key_A, Qt::ControlModifier); // the old answer is typed over
        if (!answer || !answer->isVisible())
            return;
        const int roll = pick(100);
        QString text;
        if (roll < 40)
            text = m_program->rightAnswer(screen);
        else if (roll < 65)
            text = QString::number(pick(100));
        else
            text = oneOf(oddAnswers);
        m_lastAction = u"answer typed"_s;
        if (roll >= 90)
            WholeProgram::paste(answer, text);
        else if (text.isEmpty())
            WholeProgram::key(answer, Qt::Key_Delete);
        else
            WholeProgram::type(answer, text);
        WholeProgram::settle();
    }

    void enterInAnswerBox(const QString &screen)
    {
        QPointer<QLineEdit> answer = clickAnswerBox(screen);
        if (!answer)
            return;
        m_lastAction = u"Enter in the answer box"_s;
        WholeProgram::key(answer, chance(0.8) ? Qt::Key_Return : Qt::Key_Enter);
        WholeProgram::settle();
    }

    void calculatorKey(QWidget *window)
    {
        const auto &[key, modifiers] = calculatorKeys[pick(int(calculatorKeys.size()))];
        m_lastAction = u"calculator key %1"_s.arg(int(key));
        WholeProgram::key(window, key, modifiers);
        WholeProgram::settle();
    }

    void focusKey(QWidget *window)
    {
        static const Qt::Key keys[] = { Qt::Key_Return, Qt::Key_Space, Qt::Key_Tab, Qt::Key_Backtab,
                                        Qt::Key_Escape };
        const Qt::Key key = keys[pick(5)];
        m_lastAction = u"key %1 on the focus"_s.arg(int(key));
        WholeProgram::key(window, key);
        WholeProgram::settle();
    }

    // Input faster than the program: several presses handed to one window before any event runs,
    // as the window system delivers them when the child pressed again while the first press was
    // being handled. The later ones still go to that window, wherever the first one led.
    void burst(QWidget *window)
    {
        QPointer<QWidget> target = window;
        QList<QPointer<QPushButton>> buttons;
        for (QPushButton *b : window->findChildren<QPushButton *>())
            buttons << b;
        const int n = 2 + pick(5);
        m_lastAction = u"burst of %1 on %2"_s.arg(n).arg(window->objectName());
        for (int i = 0; i < n && target; ++i) {
            if (chance(0.5)) {
                QPointer<QPushButton> b = buttons[pick(int(buttons.size()))];
                if (!b || (b->objectName() == u"cmdSair" && !chance(0.1)))
                    continue;
                WholeProgram::click(b);
            } else {
                static const std::pair<Qt::Key, const char16_t *> keys[] = { { Qt::Key_Return, u"\r" },
                                                                             { Qt::Key_Tab, u"\t" },
                                                                             { Qt::Key_7, u"7" },
                                                                             { Qt::Key_Plus, u"+" } };
                const auto &[key, text] = keys[pick(4)];
                WholeProgram::key(target, key, {}, QString::fromUtf16(text));
            }
        }
        WholeProgram::settle();
    }

    void credits(QWidget *window)
    {
        QPointer<QLabel> label = window->findChild<QLabel *>(u"lblAutor"_s);
        QPointer<QWidget> handle = window;
        const QPoint bare(8, 90);
        const QPoint onLabel = label->geometry().center();
        const int roll = pick(4);
        m_lastAction = u"credits %1"_s.arg(roll);
        // Two moves: a move to where the pointer already is would not be delivered.
        const auto moveTo = [&](QPoint at) {
            WholeProgram::moveTo(window, at - QPoint(1, 0));
            if (handle && handle->isVisible())
                WholeProgram::moveTo(window, at);
        };
        if (roll == 0)
            moveTo(onLabel);
        else if (roll == 1)
            moveTo(bare);
        else if (roll == 2)
            WholeProgram::click(label);
        else if (chance(0.3))
            WholeProgram::click(window, bare); // starts the screen-clear command
        WholeProgram::settle();
    }

    void closeBox(QWidget *window)
    {
        // Closing the only practice screen on view ends the program: now and then only.
        if (window->objectName() != u"FrmCalcular" && !chance(0.2))
            return;
        m_lastAction = u"close box of "_s + window->objectName();
        window->windowHandle()->close();
        WholeProgram::settle();
        if (programEnding())
            ++closesThatEnded;
    }

    void advance(double seconds)
    {
        m_lastAction = u"%1 s pass"_s.arg(seconds);
        m_program->clock.advance(seconds);
        WholeProgram::settle();
    }

    // The rest of a pause goes by: what was unloaded at this level of waiting is destroyed now.
    void deleteWhatWasLeft()
    {
        m_lastAction = u"deferred deletes"_s;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The steps are used up: leave the way a child would, and let the time run out.
    void finish()
    {
        if (++m_finishingSteps > 400) {
            fail(u"the program did not end after the goodbye"_s);
            return;
        }
        if (QInputDialog *box = WholeProgram::nameBox()) {
            m_typedName = box->textValue();
            WholeProgram::key(box->findChild<QLineEdit *>(), Qt::Key_Return);
            WholeProgram::settle();
            return;
        }
        const QStringList visible = m_program->visibleScreens();
        if (!m_saidGoodbyeToFinish && visible.size() == 1) {
            if (visible.first() == u"FrmCalcular") {
                WholeProgram::click(m_program->control(u"FrmCalcular"_s, u"CmdOff"_s));
            } else {
                WholeProgram::click(m_program->control(visible.first(), u"cmdSair"_s));
                m_saidGoodbyeToFinish = true;
            }
            WholeProgram::settle();
            return;
        }
        advance(6);
    }

    // --- what the program says and logs -----------------------------------------------------

    void spokenLine(const QString &text)
    {
        if (m_trace)
            std::fprintf(stderr, "    speak: %s\n", qPrintable(text.left(100)));
        if (programEnding()) {
            fail(u"spoken after the program began to end: "_s + text.left(80));
            return;
        }
        if (text.startsWith(u"Olá ")) {
            const QString expected = u"Olá "_s + m_typedName + u". Eu sou o Bolachim."_s;
            if (text != expected)
                fail(u"the greeting does not use the name as typed: "_s + text.left(80));
            m_acceptedName = m_typedName;
        }
        if (text.startsWith(u"Tchau ")) {
            ++farewells;
            if (m_acceptedName && text != u"Tchau "_s + *m_acceptedName)
                fail(u"the goodbye does not use the name as typed: "_s + text.left(80));
            m_farewellSpoken = true;
        }
    }

    void screenLine(const QString &message)
    {
        const QString verb = message.section(u' ', 0, 0);
        const QString name = message.section(u' ', 1);
        if (programEnding() && (verb == u"load" || verb == u"show"))
            fail(u"after the end: "_s + message);
        // Every move takes the screen on view away before it shows the next one.
        if (verb == u"show" && !m_program->visibleScreens().isEmpty()) {
            fail(u"%1 comes on view while [%2] is on view"_s.arg(
                    name, m_program->visibleScreens().join(u", "_s)));
            if (qEnvironmentVariableIntValue("BOLACHIM_STORM_TRAP") == 1)
                __builtin_trap();
        }
        if (verb == u"load")
            ++m_loads[name];
        else if (verb == u"unload")
            ++m_unloads[name];
    }

    void pauseLine(const QString &message)
    {
        if (message.startsWith(u"pause over")) {
            if (m_pauses.isEmpty()) {
                fail(u"a pause ended that never started"_s);
                return;
            }
            if (m_pauses.takeLast()) {
                m_farewellOver = true;
                ++farewellPausesOver;
            }
        } else if (message.startsWith(u"pause ")) {
            if (programEnding())
                fail(u"a pause started after the end"_s);
            // The goodbye waits right after it has been said.
            m_pauses << std::exchange(m_farewellSpoken, false);
            ++pausesStarted;
            deepestPauses = qMax(deepestPauses, int(m_pauses.size()));
        }
    }

    // --- the rules --------------------------------------------------------------------------

    void check(const char *when)
    {
        if (!m_failure.isEmpty())
            return;
        const QString at = QString::fromLatin1(when);
        if (m_farewellOver && !programEnding()) {
            fail(u"the goodbye's pause is over and the program goes on (%1)"_s.arg(at));
            return;
        }
        const QStringList visible = m_program->visibleScreens();
        if (!programEnding() && visible.size() != 1) {
            fail(u"screens on view (%1): [%2]"_s.arg(at, visible.join(u", "_s)));
            return;
        }
        for (const QString &name : AllScreens) {
            Screen *s = m_program->screen(name);
            const bool loadedByLog = m_loads.value(name) > m_unloads.value(name);
            if (s->isLoaded() != loadedByLog) {
                fail(u"%1 %2 after %3 loads and %4 unloads (%5)"_s.arg(
                        name, s->isLoaded() ? u"loaded"_s : u"not loaded"_s,
                        QString::number(m_loads.value(name)),
                        QString::number(m_unloads.value(name)), at));
                return;
            }
            if (QWidget *w = s->window(); w && !m_watched.contains(w)) {
                m_watched.insert(w, { name, quint64(m_loads.value(name)) });
                connect(w, &QObject::destroyed, this, [this, w] { windowDestroyed(w); });
            }
        }
        const QSet<quint64> speakers = m_program->loadedSpeakers();
        for (const speech::QueuedUtterance &u : m_program->stage.pending()) {
            if (!speakers.contains(u.owner)) {
                fail(u"the speech queue holds \"%1\" of a screen that is not loaded (%2)"_s.arg(
                        u.text.left(60), at));
                return;
            }
        }
    }

    void windowDestroyed(QObject *w)
    {
        const Watched watched = m_watched.take(w);
        if (m_tearingDown)
            return;
        if (quint64(m_unloads.value(watched.screen)) < watched.load)
            fail(u"the window of %1 was destroyed while the screen was loaded"_s.arg(watched.screen));
    }

    void fail(const QString &what)
    {
        if (!m_failure.isEmpty())
            return;
        m_failure = u"seed %1, program %2, step %3 (last action: %4): %5"_s.arg(
                QString::number(m_seed), QString::number(programs), QString::number(m_step),
                m_lastAction.isEmpty() ? u"none"_s : m_lastAction, what);
        if (m_trace)
            std::fprintf(stderr, "FAILED: %s\n", qPrintable(m_failure));
        // The storm stops here: the program is ended so that every wait returns.
        endProgram(99);
    }

    QRandomGenerator m_rng;
    const quint32 m_seed;
    // BOLACHIM_STORM_TRACE=1: every step and every line of the program's log, on the standard error.
    const bool m_trace = qEnvironmentVariableIntValue("BOLACHIM_STORM_TRACE") == 1;
    const int m_totalSteps;
    const speech::StageOptions m_stageOptions;
    int m_step = 0;
    QElapsedTimer m_wall;
    qint64 m_wallLimitMs = 0;
    QString m_failure;
    QString m_lastAction;

    std::unique_ptr<WholeProgram> m_program;
    bool m_scheduled = false;
    // The steps under way, innermost last, with what was waiting when each began.
    struct Running
    {
        qsizetype pauses;
        QPointer<QInputDialog> nameBox;
    };
    QList<Running> m_running;
    bool m_tearingDown = false;
    bool m_finishing = false;
    bool m_saidGoodbyeToFinish = false;
    int m_finishingSteps = 0;

    QList<bool> m_pauses; // the pauses running, innermost last; true for a goodbye's
    bool m_farewellSpoken = false;
    bool m_farewellOver = false;

    QString m_typedName;
    std::optional<QString> m_acceptedName;
    QHash<QString, int> m_loads, m_unloads;
    QHash<QObject *, Watched> m_watched;
};

void readProgramLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (activeStorm && context.category
        && (qstrcmp(context.category, "bolachim.screens") == 0
            || qstrcmp(context.category, "bolachim.pause") == 0)) {
        activeStorm->logLine(context.category, message);
        return;
    }
    // The offscreen platform says this at every window shown; thousands of times it would only
    // bury the storm's own report.
    if (message.startsWith(u"This plugin does not support"))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

int environmentNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

} // namespace

class TestStorm : public QObject
{
    Q_OBJECT

    int deepest = 0;
    int farewells = 0;

private Q_SLOTS:
    void storm_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("characterWindow");
        QTest::addColumn<bool>("voice");
        bool replay = false;
        const quint32 one = quint32(qEnvironmentVariable("BOLACHIM_STORM_SEED").toUInt(&replay));
        if (replay) {
            const bool window = qEnvironmentVariableIntValue("BOLACHIM_STORM_WINDOW") == 1;
            const bool voice = qEnvironmentVariableIntValue("BOLACHIM_STORM_VOICE") == 1;
            QTest::newRow(qPrintable(u"seed %1 (replayed)"_s.arg(one))) << one << window << voice;
            return;
        }
        // Fixed seeds, the same on every run, and one new seed each run. Most storms go without
        // the character's window, which only makes them slower; one has it. None has the voice:
        // it speaks in real time, so a storm with it would not repeat from its seed.
        for (quint32 seed : { 1u, 2u, 3u })
            QTest::newRow(qPrintable(u"seed %1"_s.arg(seed))) << seed << false << false;
        QTest::newRow("seed 4, with the character's window") << 4u << true << false;
        const quint32 fresh = QRandomGenerator::system()->generate();
        QTest::newRow(qPrintable(u"seed %1 (new this run)"_s.arg(fresh))) << fresh << false << false;
    }

    void storm()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, characterWindow);
        QFETCH(bool, voice);
        const int steps = environmentNumber("BOLACHIM_STORM_STEPS", 3000);
        speech::StageOptions stage;
        stage.window = characterWindow;
        stage.voice = voice;
        Storm storm(seed, steps, stage);
        const QString failure = storm.run(90000);
        qInfo().noquote()
                << u"seed %1: %2 programs, %3 pauses (at most %4 at once), %5 goodbyes said, %6 "
                   "goodbye pauses over, %7 programs ended by a close box"_s.arg(
                           QString::number(seed), QString::number(storm.programs),
                           QString::number(storm.pausesStarted), QString::number(storm.deepestPauses),
                           QString::number(storm.farewells), QString::number(storm.farewellPausesOver),
                           QString::number(storm.closesThatEnded));
        if (!failure.isEmpty()) {
            const QString replay =
                    u"BOLACHIM_STORM_SEED=%1 BOLACHIM_STORM_STEPS=%2%3"_s.arg(seed).arg(steps).arg(
                            characterWindow
                                    ? u" BOLACHIM_STORM_WINDOW=1 BOLACHIM_STORM_VOICE=%1"_s.arg(int(voice))
                                    : QString());
            QFAIL(qPrintable(failure + u"\nreplay with "_s + replay));
        }
        deepest = qMax(deepest, storm.deepestPauses);
        farewells += storm.farewellPausesOver;
    }

    // The storms did what they are for: pauses inside pauses, and goodbyes said in them.
    void cleanupTestCase()
    {
        if (!qEnvironmentVariableIsEmpty("BOLACHIM_STORM_SEED"))
            return;
        QVERIFY2(deepest >= 3, qPrintable(QString::number(deepest)));
        QVERIFY(farewells > 0);
    }
};

QTEST_MAIN(TestStorm)
#include "test_storm.moc"
