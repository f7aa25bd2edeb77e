// The whole program for one test, put together as app/main.cpp puts it together: one stage, the
// four practice screens and the calculator in one Screens registry. The clock moves only when the
// test moves it, every Speak is recorded in order, and input goes in through the windows as a
// user's does (so a modal box blocks it and the focus decides where keys land).
#pragma once

#include "agent.h"
#include "calculator.h"
#include "drills.h"
#include "funcoes.h"
#include "pause.h"
#include "problems.h"
#include "numtext.h"
#include "screencontrols.h"
#include "screens.h"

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

#include <optional>

using namespace Qt::StringLiterals;

namespace hardening {

inline const QStringList PracticeScreens{u"frmSomar"_s, u"frmSub"_s, u"frmMulti"_s, u"frmDiv"_s};
inline const QStringList AllScreens = PracticeScreens + QStringList{u"FrmCalcular"_s};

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

class WholeProgram : public QObject
{
public:
    explicit WholeProgram(const speech::StageOptions &stageOptions = silentStage(),
                          const PracticeOptions &practice = {})
        : stage(stageOptions)
    {
        Funcoes::reset();
        ResetProgramEnding();
        setCurrentClock(&clock);
        QLocale::setDefault(QLocale(u"pt_BR"_s));
        connect(&stage, &speech::Stage::speakRequested, this, [this](const QString &text) { spoken << text; });
        AddPracticeScreens(screens, stage, practice);
        AddCalculatorScreen(screens, stage);
    }

    ~WholeProgram() override
    {
        if (ProgramEnding()) {
            // QCoreApplication::exit() leaves every later event loop returning at once until the
            // application's own loop has run again.
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        ResetProgramEnding();
        Funcoes::reset();
        setCurrentClock(nullptr);
    }

    ManualClock clock{10 * 3600};
    speech::Stage stage;
    Screens screens;
    QStringList spoken;

    Screen *screen(const QString &name) const { return screens.screen(name); }
    QWidget *form(const QString &name) const { return screenForm(screens, name); }
    template<class T = QWidget>
    T *control(const QString &screenName, const QString &controlName) const
    {
        return screenControl<T>(screens, screenName, controlName);
    }
    QLineEdit *answerBox(const QString &screenName) const
    {
        return control<QLineEdit>(screenName, u"txtResultado"_s);
    }

    QStringList visibleScreens() const
    {
        QStringList visible;
        for (const QString &name : AllScreens) {
            if (screen(name)->isVisible())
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
            if (QWidget *w = form(name)) {
                if (auto *agent = w->findChild<speech::AgentControl *>(u"Agent1"_s))
                    ids.insert(agent->id());
            }
        }
        return ids;
    }

    // The answer the screen on view expects, as the child would type it.
    QString rightAnswer(const QString &screenName) const
    {
        return NumberToText(drills::CorrectResult(operationOf(screenName), Funcoes::FirstOperand,
                                                  Funcoes::SecondOperand));
    }

    // From now on, each pause that follows feedback or a goodbye is over as soon as it has begun:
    // the clock is moved on by its five seconds from inside it. After a goodbye the time goes on
    // flowing until the program ends, which waits for the goodbye to be said.
    void letPausesPass()
    {
        connect(&stage, &speech::Stage::speakRequested, this, [this](const QString &text) {
            if (text.startsWith(u"Correto, parabéns!") || text.startsWith(u"Não, o valor correto é "))
                QTimer::singleShot(0, this, [this] { clock.advance(5); });
            if (text.startsWith(u"Tchau ")) {
                QTimer::singleShot(0, this, [this] { clock.advance(5); });
                auto *flow = new QTimer(this);
                connect(flow, &QTimer::timeout, this, [this, flow] {
                    if (ProgramEnding())
                        flow->deleteLater();
                    else
                        clock.advance(0.25);
                });
                flow->start(0);
            }
        });
    }

    // Answers the name box as a child would once it opens: pastes `name` (line breaks and all)
    // and presses Enter.
    void answerNameBox(const QString &name)
    {
        m_nameToGive = name;
        if (m_nameBoxWatch.isActive())
            return;
        m_nameBoxWatch.setInterval(5);
        connect(&m_nameBoxWatch, &QTimer::timeout, this, [this] {
            QInputDialog *box = nameBox();
            if (!box || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            auto *edit = box->findChild<QLineEdit *>();
            paste(edit, m_nameToGive);
            key(edit, Qt::Key_Return);
        });
        m_nameBoxWatch.start();
    }
    // Starts the program as main() does, the name box answered with `name`.
    void start(const QString &name = u"Ana"_s)
    {
        answerNameBox(name);
        screens.show(u"frmSomar"_s);
        settle();
    }

    // Lets queued handlers and posted keys run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    static QInputDialog *nameBox() { return qobject_cast<QInputDialog *>(QApplication::activeModalWidget()); }

    // Input helpers: events handed to the window as the window system hands them, so a modal box
    // blocks them and the focus decides where keys land. Unlike QTest's own helpers they run no
    // events afterwards (settle() does): a handler that waits, run by an event loop inside a
    // helper, could otherwise destroy the window the helper is still delivering to.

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
    static void moveTo(QWidget *top, QPoint at)
    {
        QWindow *window = top->windowHandle();
        mouse(window, at, window->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, QEvent::MouseMove);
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

private:
    QTimer m_nameBoxWatch;
    QString m_nameToGive;

    static void mouse(QWindow *window, QPointF local, QPointF global, Qt::MouseButtons state,
                      Qt::MouseButton button, QEvent::Type type)
    {
        // Far enough apart in time that two clicks never make a double click.
        QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
        qt_handleMouseEvent(window, local, global, state, button, type, {}, QTest::lastMouseTimestamp);
    }
};

} // namespace hardening
