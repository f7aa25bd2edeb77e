// SPDX-License-Identifier: GPL-3.0-or-later
#include "calculator/calculator.h"

#include "calculator/calculatorwindow.h"
#include "calculator/engine/engine.h"
#include "calculator/logging.h"
#include "character/stage.h"
#include "core/lifecycle.h"
#include "screens/screens.h"

#include <QAbstractButton>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <utility>

Q_LOGGING_CATEGORY(lcCalculator, "bolachim.calculator", QtWarningMsg)

using namespace Qt::StringLiterals;

namespace {

using calculator::Engine;
using calculator::Operation;

class FrmCalcular final : public Screen
{
public:
    FrmCalcular(Screens &screens, speech::Stage &stage)
        : Screen(screens, u"FrmCalcular"_s), m_stage(stage)
    {
    }

protected:
    QWidget *createWindow() override;
    void loadSequence() override;
    void windowClosing() override;
    void unloaded() override;

private:
    // What a key says: its own word, which the next key makes stale, or a result, which is always
    // said in full.
    enum class Says { KeyWord, Result };
    // The button runs `key` on the engine, then says what it returns and shows the display.
    void connectKey(QAbstractButton *button, std::function<QStringList(Engine &)> key,
                    Says says = Says::KeyWord);
    void showDisplay();
    void switchOff();
    // The key words still waiting are dropped and the one being said ends at its next word;
    // results go on.
    void cutKeyWords();

    // The calculator's registers: they belong to the screen, not to its window.
    Engine m_engine;
    speech::Stage &m_stage;
    QPointer<CalculatorWindow> m_form;
    QPointer<speech::AgentControl> m_agent;
    QPointer<speech::AgentCharacter> Assistant;
    // The key words asked last, which may still be waiting for the voice.
    QList<speech::RequestId> m_keyWords;
};

QWidget *FrmCalcular::createWindow()
{
    auto *form = new CalculatorWindow;
    m_form = form;
    Ui::FrmCalcular &ui = form->ui;

    m_agent = new speech::AgentControl(m_stage, form);

    connectKey(ui.Cmd0, [](Engine &e) { return e.digit(0); });
    connectKey(ui.cmd1, [](Engine &e) { return e.digit(1); });
    connectKey(ui.cmd2, [](Engine &e) { return e.digit(2); });
    connectKey(ui.cmd3, [](Engine &e) { return e.digit(3); });
    connectKey(ui.cmd4, [](Engine &e) { return e.digit(4); });
    connectKey(ui.cmd5, [](Engine &e) { return e.digit(5); });
    connectKey(ui.cmd6, [](Engine &e) { return e.digit(6); });
    connectKey(ui.Cmd7, [](Engine &e) { return e.digit(7); });
    connectKey(ui.cmd8, [](Engine &e) { return e.digit(8); });
    connectKey(ui.Cmd9, [](Engine &e) { return e.digit(9); });
    connectKey(ui.cmddecimal, &Engine::point);
    connectKey(ui.CmdClear, &Engine::clear);
    connectKey(ui.CmdClearAll, &Engine::clearAll);
    connectKey(ui.CmdPlus, [](Engine &e) { return e.operatorKey(Operation::Add); });
    connectKey(ui.CmdMinus, [](Engine &e) { return e.operatorKey(Operation::Subtract); });
    connectKey(ui.CmdMultiply, [](Engine &e) { return e.operatorKey(Operation::Multiply); });
    connectKey(ui.CmdDivide, [](Engine &e) { return e.operatorKey(Operation::Divide); });
    connectKey(ui.CmdEqual, &Engine::equals, Says::Result);
    connectKey(ui.cmdSqr, &Engine::square, Says::Result);
    connectKey(ui.cmdSqrt, &Engine::squareRoot, Says::Result);
    connectKey(ui.CmdC2F, &Engine::celsiusToFahrenheit);
    connectKey(ui.CmdF2C, &Engine::fahrenheitToCelsius);
    connectKey(ui.CmdToggle, &Engine::toggleSign);
    QObject::connect(ui.CmdOff, &QAbstractButton::clicked, form, [this] { switchOff(); });

    ui.Cmd7->setFocus(); // the first in the tab order
    return form;
}

// A child who presses keys faster than the voice speaks hears the key pressed last, not a long
// tail of old ones: when a key speaks, the words of earlier keys that have not begun yet are
// dropped. Results are never dropped by a key.
void FrmCalcular::connectKey(QAbstractButton *button, std::function<QStringList(Engine &)> key, Says says)
{
    QObject::connect(button, &QAbstractButton::clicked, m_form,
                     [this, button, key = std::move(key), says] {
                         // An access key presses its button a moment later: by then the child may
                         // have switched the calculator off, or left the program.
                         if (!isVisible() || programEnding())
                             return;
                         const QStringList spoken = key(m_engine);
                         qCDebug(lcCalculator).noquote() << button->objectName() << "says" << spoken
                                                         << "shows" << m_engine.display();
                         // The display first: it is repainted before the character's balloon and mouth.
                         showDisplay();
                         // A silent key (the conversions) has nothing newer to say: the word before it stays.
                         if (!spoken.isEmpty()) {
                             for (const speech::RequestId stale : std::exchange(m_keyWords, {}))
                                 Assistant->Stop(stale);
                         }
                         for (const QString &text : spoken) {
                             // A result is acknowledged with a small nod; the other keys, not at all.
                             if (says == Says::Result && &text == &spoken.constLast())
                                 Assistant->Play(u"nod"_s);
                             const speech::RequestId request = Assistant->Speak(text);
                             if (says == Says::KeyWord)
                                 m_keyWords.append(request);
                         }
                     });
}

void FrmCalcular::showDisplay()
{
    m_form->ui.Display->setText(m_engine.display());
    // Painted and handed to the window system now, before the key's word is queued: that sets
    // up the balloon and the character's mouth, which would otherwise be painted first.
    if (m_form->ui.Display->isVisible())
        m_form->ui.Display->repaint();
}

void FrmCalcular::loadSequence()
{
    // Nothing is spoken here: the practice screen that opened the calculator announces it.
    m_engine.resetDisplay();
    showDisplay();
    Assistant = speech::setUpCharacter(*m_agent, QPoint(15, 350));
}

// Not when the press lands after the calculator has left the screen (an access key presses its
// button a moment later): the child is on another screen by then.
void FrmCalcular::switchOff()
{
    if (!isVisible())
        return;
    // The keys' words go with the calculator; a result the child asked for is still said, after
    // it has gone (the calculator stays loaded while hidden, its character with it).
    cutKeyWords();
    hide();
    screens().show(u"frmSomar"_s);
}

void FrmCalcular::cutKeyWords()
{
    for (const speech::RequestId word : std::exchange(m_keyWords, {})) {
        if (Assistant)
            Assistant->Cut(word);
    }
}

void FrmCalcular::windowClosing()
{
    cutKeyWords();
    if (m_agent)
        m_agent->release();
    Assistant = nullptr;
}

// Closing the window leads home, as "&Off" does; the registers stay for the next opening.
void FrmCalcular::unloaded()
{
    screens().show(u"frmSomar"_s);
}

} // namespace

void addCalculatorScreen(Screens &screens, speech::Stage &stage)
{
    new FrmCalcular(screens, stage);
}
