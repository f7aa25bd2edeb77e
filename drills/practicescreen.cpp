// SPDX-License-Identifier: GPL-3.0-or-later
#include "drills/practicescreen.h"

#include "character/stage.h"
#include "core/funcoes.h"
#include "core/lifecycle.h"
#include "core/logging.h"
#include "core/pause.h"
#include "desktop/contrast.h"
#include "drills/credits.h"
#include "drills/pastes.h"
#include "drills/rules/logging.h"
#include "drills/submitkeys.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace drills {

PracticeContext::PracticeContext(speech::Stage &stage, QStringList folders, QObject *parent)
    : QObject(parent), stage(stage), creditsFolders(std::move(folders))
{
}

EventHook::EventHook(QObject *parent, Handler handler)
    : QObject(parent), m_handler(std::move(handler))
{
}

bool EventHook::eventFilter(QObject *watched, QEvent *event)
{
    return m_handler(watched, event);
}

namespace {

// The longest a feedback pause waits for its feedback to be said: the welcome and the
// announcement (about 8 s) may be ahead of a praise of up to 7.2 s.
constexpr float feedbackGuardSeconds = 30;

// The operand boxes of a loaded screen, for the drawing.
class LineEditBoxes final : public ProblemBoxes
{
public:
    LineEditBoxes(QLineEdit *first, QLineEdit *second, QLineEdit *answer)
        : m_first(first), m_second(second), m_answer(answer)
    {
    }
    void setFirstText(const QString &text) override { m_first->setText(text); }
    void setSecondText(const QString &text) override { m_second->setText(text); }
    void clearAnswer() override { m_answer->clear(); }
    QString firstText() const override { return m_first->text(); }
    QString secondText() const override { return m_second->text(); }

private:
    QLineEdit *m_first;
    QLineEdit *m_second;
    QLineEdit *m_answer;
};

void setProgramIcon(QWidget *form)
{
    QIcon icon;
    for (int size : { 16, 32, 48, 64 }) {
        const QString iconFile = u":/icons/%1x%1/bolachim.png"_s.arg(size);
        if (QFile::exists(iconFile))
            icon.addFile(iconFile, QSize(size, size));
    }
    if (!icon.isNull())
        form->setWindowIcon(icon);
}

template<class T>
T *control(QWidget *form, QStringView name)
{
    T *c = form->findChild<T *>(name.toString());
    Q_ASSERT_X(c, "practice screen", qPrintable(name.toString()));
    return c;
}

} // namespace

PracticeScreen::PracticeScreen(Screens &screens, const PracticeScreenInfo &info, PracticeContext &context)
    : Screen(screens, info.name.toString()), m_info(info), m_context(context)
{
}

QWidget *PracticeScreen::createWindow()
{
    QWidget *form = m_info.buildForm();
    m_answer = control<QLineEdit>(form, u"txtResultado");
    keepPastesWithinLength(m_answer);
    m_firstBox = control<QLineEdit>(form, u"txtSoma1");
    m_secondBox = control<QLineEdit>(form, u"txtSoma2");
    // A screen reader tells the problem with the answer box when the box gets the focus back, not
    // as the window comes into view or a problem is asked, which the character says itself. The
    // description changes only once the focus is elsewhere (after the screen reader has heard of
    // the move), since a screen reader speaks a new description of the box that has the focus.
    m_answer->installEventFilter(new EventHook(m_answer, [this](QObject *, QEvent *event) {
        if (event->type() == QEvent::FocusOut)
            QTimer::singleShot(0, m_answer, [this] { describeProblem(); });
        return false;
    }));
    setWindowManners(form);
    useDesktopColours(form);
    connectButtons(form);
    submitOnEnter(form);
    // While the child types the answer, the character thinks along (when it has nothing to say).
    connect(m_answer, &QLineEdit::textEdited, this, [this] {
        if (Assistant)
            Assistant->Play(u"thinking"_s);
    });

    form->installEventFilter(new EventHook(form, [this, form](QObject *watched, QEvent *event) {
        if (watched == form && event->type() == QEvent::Show && !event->spontaneous())
            windowShownAgain();
        return false;
    }));

    if (m_info.home) {
        new Credits(form, control<QLabel>(form, u"lblAutor"), control<QLabel>(form, u"imgAutor"),
                    m_answer, m_context.creditsFolders, [this](const QString &text) { speak(text); });
    }

    m_agent = new speech::AgentControl(m_context.stage, form);
    // The answer box is first in the tab order: it has the focus when the window comes into view.
    m_answer->setFocus(Qt::OtherFocusReason);
    return form;
}

// Minimise and close buttons, no maximise button. The controls stand at fixed places, so the
// window keeps its size: window managers that draw a maximise button whatever the flags say
// (openbox) offer neither resizing nor maximising when the smallest and largest sizes agree.
void PracticeScreen::setWindowManners(QWidget *form) const
{
    form->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    form->setFixedSize(form->size());
    if (m_info.home) {
        // The icon's pictures are read (and Qt's image plugins looked up) right after the window's
        // first paint, not before the window can go on the screen.
        form->installEventFilter(
                new EventHook(form, [form, set = false](QObject *watched, QEvent *event) mutable {
                    if (!set && watched == form && event->type() == QEvent::Paint) {
                        set = true;
                        QTimer::singleShot(0, form, [form] { setProgramIcon(form); });
                    }
                    return false;
                }));
    }
    // Where the platform lets a program place its windows, the client area goes there.
    form->setGeometry(QRect(m_info.clientAt, form->size()));
}

// The desktop's own colours: the title on the button face, the operand boxes in the colour of a
// menu bar (neither can be written as a colour role in the form file).
void PracticeScreen::useDesktopColours(QWidget *form) const
{
    auto *title = control<QLabel>(form, u"Label1");
    title->setBackgroundRole(QPalette::Button);
    title->setForegroundRole(QPalette::ButtonText);
    title->setAutoFillBackground(true);
    // The signs stand on the screen's own colour, so their colour is chosen for it: the theme's
    // text colour (white under a dark theme) would fade into the olive or the red.
    const QColor screenColour = form->palette().color(QPalette::Window);
    for (const char16_t *sign : { u"lblMais", u"lblIgual" })
        setTextColourOn(control<QLabel>(form, sign), screenColour);
    for (QLineEdit *box : { m_firstBox.data(), m_secondBox.data() }) {
        QPalette p = box->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        box->setPalette(p);
    }
}

void PracticeScreen::connectButtons(QWidget *form)
{
    // The two handlers that wait run queued, after the click has been handled: while they wait,
    // the child may leave the screen, and its window must then be free to go with no handler of
    // its own controls still running.
    connect(control<QPushButton>(form, m_info.checkButton), &QPushButton::clicked, this,
            &PracticeScreen::CheckAnswer, Qt::QueuedConnection);
    for (const NavigationButton &nav : m_info.navigation) {
        connect(control<QPushButton>(form, nav.button), &QPushButton::clicked, this,
                [this, target = nav.target] { navigate(target); });
    }
    connect(control<QPushButton>(form, u"cmdSair"), &QPushButton::clicked, this,
            &PracticeScreen::farewell, Qt::QueuedConnection);
    connect(control<QPushButton>(form, u"cmdCalcular"), &QPushButton::clicked, this,
            &PracticeScreen::openCalculator);
}

// Enter in the answer box submits the answer the way the child would by hand: Tab to the check
// button, then Enter on it. The forms mark every button "autoDefault", which outside a dialog only
// means that Enter presses the button that has the focus; none is a default button.
void PracticeScreen::submitOnEnter(QWidget *form)
{
    auto *submit = new SubmitKeys(m_answer, control<QPushButton>(form, m_info.checkButton));
    m_answer->installEventFilter(new EventHook(m_answer, [submit](QObject *, QEvent *event) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                submit->queue();
        }
        return false; // the Enter itself goes on to the box
    }));
}

void PracticeScreen::loadSequence()
{
    m_newProblemWhenShown = false;
    if (m_info.home)
        showWindow(); // on view before the name is asked
    Funcoes::ScreenTitle = m_info.phrase.toString();
    Assistant = speech::setUpCharacter(*m_agent, m_info.characterAt);
    // The character could not be loaded: that has been shown in a message box and the program is
    // ending. Nothing more is asked or said.
    if (programEnding())
        return;

    if (m_info.home) {
        // A 16-bit count of the loads that stops at its top instead of overflowing: it can never
        // come back to 1, so the welcome is given once per run.
        if (Funcoes::WelcomeCount < std::numeric_limits<qint16>::max())
            ++Funcoes::WelcomeCount;
        if (Funcoes::WelcomeCount == 1) {
            const quint64 load = loadCount();
            welcome();
            if (!isLoaded() || loadCount() != load || programEnding())
                return;
        }
        speak(u"Vamos brincar um pouco com "_s + Funcoes::ScreenTitle);
    } else {
        speak(Funcoes::ScreenTitle);
    }
    NewProblem();
}

namespace {

// Handles events until `window` is on the screen (exposed), for a second at most: a window that
// never comes on view holds nothing up. Meanwhile the child's clicks and keys go nowhere, as they
// would with the box already open over the window.
void waitUntilExposed(QWidget *window)
{
    QWindow *handle = window ? window->windowHandle() : nullptr;
    if (!handle || handle->isExposed())
        return;
    class ExposeWatch final : public QObject
    {
    public:
        ExposeWatch(QWindow *handle, QEventLoop &loop) : m_handle(handle), m_loop(loop)
        {
            qApp->installEventFilter(this);
        }
        ~ExposeWatch() override { qApp->removeEventFilter(this); }
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            switch (event->type()) {
            case QEvent::Expose:
                if (watched == m_handle && m_handle->isExposed())
                    m_loop.quit();
                return false;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd: return true;
            default: return false;
            }
        }

    private:
        QWindow *m_handle;
        QEventLoop &m_loop;
    };
    QEventLoop loop;
    const ExposeWatch watch(handle, loop);
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    QObject::connect(handle, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// The name is asked aloud while the box is open, and kept exactly as typed.
void PracticeScreen::welcome()
{
    speak(u"Qual o seu nome?"_s);
    // The box opens once the screen's window is on the screen: a Wayland compositor (mutter)
    // gives the keyboard to whichever window it shows last, and the screen's window, the larger,
    // could come after the box, which would then take no key.
    const quint64 load = loadCount();
    waitUntilExposed(window());
    if (!isLoaded() || loadCount() != load || programEnding())
        return;
    // QInputDialog::getText's box, built here so that a long paste into it is kept as quick as
    // one into the answer box. The box goes with the window if the window goes while it is open.
    QPointer<QInputDialog> box = new QInputDialog(window());
    box->setWindowTitle(QString::fromUtf16(Funcoes::ProgramTitle));
    box->setLabelText(QString());
    box->setTextEchoMode(QLineEdit::Normal);
    // Its buttons speak Portuguese even where Qt's translations are not installed.
    box->setOkButtonText(u"OK"_s);
    box->setCancelButtonText(u"Cancelar"_s);
    if (auto *edit = box->findChild<QLineEdit *>()) {
        keepPastesWithinLength(edit);
        // The box shows no prompt (the character asks aloud); a screen reader says the question.
        edit->setAccessibleName(u"Qual o seu nome?"_s);
    }
    const bool ok = box->exec() == QDialog::Accepted;
    Funcoes::ChildName = ok && box ? box->textValue() : QString();
    delete box;
    // The keyboard goes back to the answer box, also where no window manager hands it back.
    activate();
    if (Assistant)
        Assistant->Play(u"wave"_s);
    speak(u"Olá "_s + Funcoes::ChildName + u". Eu sou o Bolachim."_s);
}

void PracticeScreen::windowClosing()
{
    // The character goes with the window, and so does whatever it still had to say: the sentence
    // being said ends at its next word. Only the goodbye is heard whole, wherever the child goes.
    if (Assistant && !m_context.farewellUnderWay)
        Assistant->Cut();
    if (m_agent)
        m_agent->release();
    Assistant = nullptr;
}

speech::RequestId PracticeScreen::speak(const QString &text)
{
    return Assistant ? Assistant->Speak(text) : 0;
}

void PracticeScreen::NewProblem()
{
    LineEditBoxes boxes(m_firstBox, m_secondBox, m_answer);
    const Problem p = drawProblem(m_info.operation, m_context.generator, boxes);
    Funcoes::FirstOperand = p.first;
    Funcoes::SecondOperand = p.second;
    m_first = p.first;
    m_second = p.second;
    m_problemLoad = loadCount();
    qCDebug(lcDrills).noquote() << name() << "problem" << p.first << p.second << "after" << p.draws
                                << "draws";
    m_questionText = questionText(m_info.operation, p.first, p.second);
    m_answer->setAccessibleDescription(QString());
    m_question = speak(m_questionText);
    // Where the child has put the focus elsewhere in the window before the problem came, no focus
    // change is coming to write the description: the box describes the new problem at once. (The
    // screens give the answer box the focus right after drawing a problem, hence the queued look.)
    QTimer::singleShot(0, m_answer, [this] {
        if (m_answer->window()->focusWidget() != m_answer)
            describeProblem();
    });
}

void PracticeScreen::describeProblem()
{
    if (m_answer && !m_answer->hasFocus())
        m_answer->setAccessibleDescription(m_questionText);
}

void PracticeScreen::CheckAnswer()
{
    if (!isLoaded())
        return; // the window that was clicked has gone meanwhile
    // After the goodbye nothing is judged any more: the program ends with the farewell's pause.
    if (m_context.farewellUnderWay)
        return;
    // A child who presses again while the feedback is heard gets that feedback once.
    if (m_feedbackLoad == loadCount()) {
        qCDebug(lcDrills).noquote() << name() << "check dropped: feedback still running";
        return;
    }
    const quint64 load = loadCount();
    m_feedbackLoad = load;

    const QString answer = m_answer->text();
    const double first = Funcoes::FirstOperand;
    const double second = Funcoes::SecondOperand;
    const bool right = answerIsRight(m_info.operation, first, second, answer);
    qCDebug(lcDrills).noquote() << name() << "answer" << jsonString(answer)
                                << (right ? "right" : "wrong");
    // A child who answers before the question has been heard out needs it no more: it ends at its
    // next word (or is dropped while it waits), and the feedback follows at once. The welcome and
    // the screen's announcement before it are heard whole.
    if (Assistant) {
        Assistant->Cut(std::exchange(m_question, 0));
        // A right answer is cheered; a wrong one gets a kind thumb up.
        Assistant->Play(right ? u"joyful"_s : u"encouraging"_s);
    }
    const speech::RequestId feedback = speak(right ? praiseText(m_info.operation, first, second)
                                                   : correctionText(m_info.operation, first, second));

    // Five seconds, and until the feedback has been said: at the character's pace a praise takes
    // up to about 7 s, and the next problem's digits must not appear while the last ones are still
    // being said. The upper limit only guards against a sound server that stops answering (the
    // stage gives up on one itself): the welcome may still be ahead of the feedback.
    speech::Stage &stage = m_context.stage;
    PauseUntil(5, feedbackGuardSeconds, &stage, &speech::Stage::requestDone,
               [&stage, feedback] { return !stage.inQueue(feedback); });

    if (m_feedbackLoad == load)
        m_feedbackLoad = 0;
    if (programEnding())
        return;
    // The window this check started on is gone (left, or closed): nothing more to ask on it.
    if (!isLoaded() || loadCount() != load)
        return;
    // Hidden behind the calculator meanwhile: the next problem is asked when it is back on view.
    if (!isVisible()) {
        m_newProblemWhenShown = true;
        return;
    }
    NewProblem();
    m_answer->setFocus(Qt::OtherFocusReason);
}

// A screen that was only hidden comes back with its problem, and with the focus in its answer box
// (not on "&Calcular", which the child pressed to leave it). It makes that problem the one the
// program judges again: another practice screen may have drawn its own meanwhile.
void PracticeScreen::windowShownAgain()
{
    if (m_problemLoad != loadCount())
        return; // still loading: no problem drawn yet
    m_answer->setFocus(Qt::OtherFocusReason);
    if (m_newProblemWhenShown) {
        m_newProblemWhenShown = false;
        NewProblem();
        return;
    }
    Funcoes::FirstOperand = m_first;
    Funcoes::SecondOperand = m_second;
    // The child comes back to answer: the keys go to the answer box, not to the button that
    // led away.
    m_answer->setFocus(Qt::OtherFocusReason);
}

// A press that lands after the window has left the screen does nothing: an access key presses
// its button a moment later, and by then a quicker press may have moved to another screen.
void PracticeScreen::navigate(QStringView target)
{
    if (!isVisible())
        return;
    unload();
    screens().show(target.toString());
}

// The goodbye is heard whole: nothing that was still waiting is said before it, and the program
// ends once its five seconds are over and the goodbye has been said, whichever comes last; a
// goodbye that had to wait for a long sentence to end gets at most five seconds more.
void PracticeScreen::farewell()
{
    if (!isLoaded())
        return;
    speech::Stage &stage = m_context.stage;
    stage.stopAll();
    if (Assistant)
        Assistant->Play(u"wave"_s);
    const speech::RequestId goodbye = speak(u"Tchau "_s + Funcoes::ChildName);
    m_context.farewellUnderWay = true;
    PauseUntil(5, 10, &stage, &speech::Stage::requestDone,
               [&stage, goodbye] { return !stage.inQueue(goodbye); });
    // A second goodbye said meanwhile has already ended the program.
    if (programEnding())
        return;
    screens().end(0);
}

void PracticeScreen::openCalculator()
{
    Screen *calculator = screens().find(u"FrmCalcular"_s);
    if (!calculator || !isVisible())
        return;
    // What this screen was saying goes with it, at its next word; the calculator is announced.
    if (Assistant)
        Assistant->Cut();
    hide();
    calculator->show();
    speak(u"Calculadora"_s);
}

} // namespace drills
