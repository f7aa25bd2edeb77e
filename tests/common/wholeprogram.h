// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program for one test, put together as the program's start-up puts it together: one
// stage, the four practice screens and the calculator in one Screens registry. The clock moves
// only when the test (or, at a pause, the fixture) moves it, every Speak is recorded in order,
// the name box is answered as a child would, and input goes in through the windows as a user's
// does (so a modal box blocks it and the focus decides where keys land).
#pragma once

#include "calculator/calculator.h"
#include "character/stage.h"
#include "core/clock.h"
#include "core/funcoes.h"
#include "core/lifecycle.h"
#include "core/numtext.h"
#include "drills/drills.h"
#include "drills/rules/problems.h"
#include "screens/screens.h"
#include "tests/common/screencontrols.h"
#include "tests/common/standinscreen.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

inline const QStringList PracticeScreens{ u"frmSomar"_s, u"frmSub"_s, u"frmMulti"_s, u"frmDiv"_s };
inline const QStringList AllScreens = PracticeScreens + QStringList{ u"FrmCalcular"_s };

inline speech::StageOptions silentStage()
{
    speech::StageOptions o;
    o.window = false;
    o.voice = false;
    return o;
}

inline drills::Operation operationOf(const QString &screen)
{
    if (screen == u"frmSub")
        return drills::Operation::Subtraction;
    if (screen == u"frmMulti")
        return drills::Operation::Multiplication;
    if (screen == u"frmDiv")
        return drills::Operation::Division;
    return drills::Operation::Addition;
}

// The check button of each practice screen (the control names do not follow the captions).
inline QString checkButtonOf(const QString &screen)
{
    return screen == u"frmSub" ? u"cmdSub"_s : u"cmdSomar"_s;
}

// What the name box showed when it opened.
struct NameBoxSeen
{
    QString title, label, initialText;
    // The captions of its buttons, as the child sees them.
    QStringList buttons;
    QStringList spokenWhileOpen;
    bool homeVisible = false;
};

struct ProgramOptions
{
    speech::StageOptions stage = silentStage();
    PracticeOptions practice;
    // The real calculator; one that only has a window and counts its loads (so that "&Calcular"
    // has a screen to show while the practice screens are under test); or none at all.
    enum class Calculator { Real, StandIn, None } calculator = Calculator::Real;
    // Every pause is over as soon as it has begun (after running what the test wants done during
    // it), or the test moves the clock itself.
    bool pausesPass = true;
    // The name box is answered as soon as it opens, or (until start()) the test answers it.
    bool answerNameBox = true;
    double startsAtSecondsSinceMidnight = 10 * 3600;
};

class WholeProgram : public QObject
{
public:
    using Calculator = ProgramOptions::Calculator;

    explicit WholeProgram(const ProgramOptions &options = {})
        : clock(options.startsAtSecondsSinceMidnight), stage(options.stage)
    {
        Funcoes::reset();
        resetProgramEnding();
        setCurrentClock(&clock);
        QLocale::setDefault(QLocale(u"pt_BR"_s));
        connect(&stage, &speech::Stage::speakRequested, this,
                [this](const QString &text) { spoken << text; });
        // The pause's own announcement: a test never has to guess from the spoken texts which
        // wait has begun.
        connect(&clock, &Clock::pauseStarted, this, [this](double seconds) {
            if (m_pausesPass)
                QTimer::singleShot(0, this, [this, seconds] { pauseRunning(seconds); });
        });
        m_pausesPass = options.pausesPass;
        addPracticeScreens(screens, stage, options.practice);
        if (options.calculator == Calculator::Real)
            addCalculatorScreen(screens, stage);
        else if (options.calculator == Calculator::StandIn)
            calculator =
                    new StandInScreen(screens, u"FrmCalcular"_s, u"Calculadora"_s, QSize(252, 257));
        m_nameBoxWatch.setInterval(5);
        connect(&m_nameBoxWatch, &QTimer::timeout, this, [this] { answerOpenNameBox(); });
        if (options.answerNameBox)
            m_nameBoxWatch.start();
    }

    ~WholeProgram() override
    {
        m_nameBoxWatch.stop();
        if (programEnding()) {
            // QCoreApplication::exit() leaves every later event loop returning at once until the
            // application's own loop has run again.
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        resetProgramEnding();
        Funcoes::reset();
        setCurrentClock(nullptr);
    }

    ManualClock clock;
    speech::Stage stage;
    Screens screens;
    StandInScreen *calculator = nullptr; // with Calculator::StandIn
    QStringList spoken;

    // --- pauses -------------------------------------------------------------------------------

    // Run, in turn, at each pause that passes by itself, before the time is moved on.
    QList<std::function<void()>> duringPause;
    // Pauses that passed by themselves.
    int pauses = 0;
    // From now on each pause is over as soon as it has begun.
    void letPausesPass() { m_pausesPass = true; }

    // --- the name box ---------------------------------------------------------------------------

    enum class NameEntry { Typed, Pasted };
    // How the child answers the name box: the text typed (or pasted, line breaks and all), then
    // Enter; nullopt: Escape.
    std::optional<QString> nameToGive = u"Ana"_s;
    NameEntry nameEntry = NameEntry::Typed;
    QList<NameBoxSeen> nameBoxes;

    static QInputDialog *nameBox()
    {
        return qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
    }

    // --- starting -------------------------------------------------------------------------------

    // Starts the program as main() does, the name box answered with `name`.
    void start(const std::optional<QString> &name = u"Ana"_s, NameEntry entry = NameEntry::Typed)
    {
        nameToGive = name;
        nameEntry = entry;
        m_nameBoxWatch.start();
        screens.show(u"frmSomar"_s);
        settle();
    }
    // Shows a screen without the welcome having to come first.
    void showWithoutWelcome(const QString &name)
    {
        if (Funcoes::WelcomeCount == 0)
            Funcoes::WelcomeCount = 1;
        screens.show(name);
        settle();
    }
    // Lets queued handlers and posted keys run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Runs the program's main loop until it ends; returns its exit status (99: it did not end).
    static int runUntilEnd(const std::function<void()> &firstEvent)
    {
        QTimer::singleShot(0, firstEvent);
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        safety.start(10000);
        return QCoreApplication::exec();
    }

    // --- what is on view ------------------------------------------------------------------------

    Screen *screen(const QString &name) const { return screens.screen(name); }
    QWidget *form(const QString &name) const { return screenForm(screens, name); }
    template<class T = QWidget>
    T *control(const QString &screenName, const QString &controlName) const
    {
        return screenControl<T>(screens, screenName, controlName);
    }
    QLineEdit *box(const QString &screenName, const QString &name) const
    {
        return control<QLineEdit>(screenName, name);
    }
    QLineEdit *answerBox(const QString &screenName) const
    {
        return box(screenName, u"txtResultado"_s);
    }
    QPushButton *button(const QString &screenName, const QString &name) const
    {
        return control<QPushButton>(screenName, name);
    }

    QStringList visibleScreens() const
    {
        QStringList visible;
        for (const QString &name : AllScreens) {
            if (Screen *s = screens.find(name); s && s->isVisible())
                visible << name;
        }
        return visible;
    }

    // The speaking-character controls of the loaded screens: the only owners whose requests may
    // wait in the stage's queue.
    QSet<quint64> loadedSpeakers() const
    {
        QSet<quint64> ids;
        for (const QString &name : AllScreens) {
            if (QWidget *w = screens.find(name) ? form(name) : nullptr) {
                if (auto *agent = w->findChild<speech::AgentControl *>(u"Agent1"_s))
                    ids.insert(agent->id());
            }
        }
        return ids;
    }

    QStringList spokenSince(qsizetype from) const { return spoken.mid(from); }

    // The question the screen should be asking, from what its boxes show.
    QString questionOnView(const QString &screenName, const QString &word) const
    {
        return u"Quanto é  "_s + box(screenName, u"txtSoma1"_s)->text() + word + u' '
                + box(screenName, u"txtSoma2"_s)->text() + u" ?"_s;
    }

    // The answer the screen on view expects, as the child would type it.
    QString rightAnswer(const QString &screenName) const
    {
        return NumberToText(drills::correctResult(operationOf(screenName), Funcoes::FirstOperand,
                                                  Funcoes::SecondOperand));
    }

    // --- input ----------------------------------------------------------------------------------

    // Events handed to the window as the window system hands them, so a modal box blocks them and
    // the focus decides where keys land. Unlike QTest's own helpers they run no events afterwards
    // (settle() does): a handler that waits, run by an event loop inside a helper, could
    // otherwise destroy the window the helper is still delivering to.

    // A click as the pointer gives it: to the window, at the control's place.
    static void click(QWidget *w, std::optional<QPoint> at = std::nullopt)
    {
        QWidget *top = w->window();
        const QPointF local = w->mapTo(top, at.value_or(w->rect().center()));
        QPointer<QWindow> window = top->windowHandle();
        const QPointF global = window->mapToGlobal(local);
        mouse(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
        if (window)
            mouse(window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    }
    // A click on a screen's button, and what it starts.
    void click(const QString &screenName, const QString &buttonName)
    {
        QPushButton *b = button(screenName, buttonName);
        QVERIFY2(b, qPrintable(screenName + u'.' + buttonName));
        click(b);
        settle();
    }
    static void moveTo(QWidget *top, QPoint at)
    {
        QWindow *window = top->windowHandle();
        mouse(window, at, window->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
              QEvent::MouseMove);
    }
    // A key as the keyboard gives it: to the window, where the focus sends it on.
    static void key(QWidget *anyControl, Qt::Key key, Qt::KeyboardModifiers modifiers = {},
                    const QString &text = QString())
    {
        QPointer<QWindow> window = anyControl->window()->windowHandle();
        qt_handleKeyEvent(window, QEvent::KeyPress, key, modifiers, text);
        if (window)
            qt_handleKeyEvent(window, QEvent::KeyRelease, key, modifiers, text);
    }
    // Typed character by character (what is not printable is dropped by the box, as from a
    // keyboard).
    static void type(QWidget *anyControl, const QString &text)
    {
        QPointer<QWidget> control = anyControl;
        for (char32_t c : text.toUcs4()) {
            if (!control || !control->isVisible())
                return;
            key(control, Qt::Key_unknown, {}, QString::fromUcs4(&c, 1));
        }
    }
    // Pasted with Ctrl+V from the clipboard: control characters and line breaks come with it.
    static void paste(QWidget *anyControl, const QString &text)
    {
        QGuiApplication::clipboard()->setText(text);
        key(anyControl, Qt::Key_V, Qt::ControlModifier);
    }
    // The answer box of a practice screen emptied and `text` typed into it.
    void typeAnswer(const QString &screenName, const QString &text)
    {
        QLineEdit *answer = answerBox(screenName);
        answer->clear();
        QTest::keyClicks(answer, text);
    }

private:
    void pauseRunning(double seconds)
    {
        ++pauses;
        if (!duringPause.isEmpty())
            duringPause.takeFirst()();
        clock.advance(seconds);
    }

    void answerOpenNameBox()
    {
        QInputDialog *dialog = nameBox();
        if (!dialog || dialog->property("answered").toBool())
            return;
        dialog->setProperty("answered", true);
        NameBoxSeen seen;
        seen.title = dialog->windowTitle();
        seen.label = dialog->labelText();
        seen.initialText = dialog->textValue();
        for (const QPushButton *button : dialog->findChildren<QPushButton *>())
            seen.buttons << button->text().remove(u'&');
        seen.buttons.sort();
        seen.spokenWhileOpen = spoken;
        seen.homeVisible = screens.screen(u"frmSomar"_s)->isVisible();
        nameBoxes << seen;
        auto *edit = dialog->findChild<QLineEdit *>();
        if (!nameToGive) {
            QTest::keyClick(edit, Qt::Key_Escape);
        } else if (nameEntry == NameEntry::Pasted) {
            paste(edit, *nameToGive);
            key(edit, Qt::Key_Return);
        } else {
            QTest::keyClicks(edit, *nameToGive);
            QTest::keyClick(edit, Qt::Key_Return);
        }
    }

    static void mouse(QWindow *window, QPointF local, QPointF global, Qt::MouseButtons state,
                      Qt::MouseButton button, QEvent::Type type)
    {
        // Far enough apart in time that two clicks never make a double click.
        QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
        qt_handleMouseEvent(window, local, global, state, button, type, {}, QTest::lastMouseTimestamp);
    }

    bool m_pausesPass = true;
    QTimer m_nameBoxWatch;
};
