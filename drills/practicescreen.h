// SPDX-License-Identifier: GPL-3.0-or-later
// One practice screen, as the table in drills.cpp describes it.
#pragma once

#include "drills/rules/problems.h"
#include "screens/screens.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>

class QEvent;
class QLineEdit;
class QPushButton;
namespace speech {
class AgentCharacter;
class AgentControl;
class Stage;
using RequestId = quint64;
} // namespace speech

namespace drills {

// What the four practice screens share for the whole run.
class PracticeContext : public QObject
{
    Q_OBJECT
public:
    PracticeContext(speech::Stage &stage, QStringList creditsFolders, QObject *parent);

    speech::Stage &stage;
    ProblemGenerator generator;
    const QStringList creditsFolders;
    // Set once a goodbye has been said: the program is about to end, answers are no longer judged.
    bool farewellUnderWay = false;
};

struct NavigationButton
{
    QStringView button;
    QStringView target;
};

// What differs between the practice screens. Captions, colours, fonts and positions of the
// controls are in each screen's .ui file.
struct PracticeScreenInfo
{
    QStringView name; // screen name = the form's object name
    Operation operation;
    QStringView phrase; // ScreenTitle while this screen is loaded last
    std::optional<QPoint> characterAt; // where the character goes (screen pixels); nullopt: stays
    QPoint clientAt; // top-left corner of the window's client area on the screen
    QStringView checkButton;
    std::array<NavigationButton, 3> navigation;
    // The home screen: shows itself before anything else, gives the welcome, announces itself
    // with "Vamos brincar um pouco com ", has the credits and carries the program's icon.
    bool home;
    QWidget *(*buildForm)(); // the .ui form, not shown yet
};

// Runs a function as an event filter; lets a screen watch its own controls without overriding
// Screen's filter.
class EventHook : public QObject
{
public:
    using Handler = std::function<bool(QObject *, QEvent *)>;
    EventHook(QObject *parent, Handler handler);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Handler m_handler;
};

class PracticeScreen final : public Screen
{
    Q_OBJECT
public:
    PracticeScreen(Screens &screens, const PracticeScreenInfo &info, PracticeContext &context);

protected:
    QWidget *createWindow() override;
    void loadSequence() override;
    void windowClosing() override;

private:
    // The practice cycle: draw and ask a problem; judge the answer, wait, ask the next one.
    void NewProblem();
    // The answer box, without the focus, describes the problem on view for a screen reader.
    void describeProblem();
    void CheckAnswer();

    void welcome();
    speech::RequestId speak(const QString &text);
    void navigate(QStringView target);
    void farewell();
    void openCalculator();
    void windowShownAgain();
    // The parts of createWindow().
    void setWindowManners(QWidget *form) const;
    void useDesktopColours(QWidget *form) const;
    void connectButtons(QWidget *form);
    void submitOnEnter(QWidget *form);

    const PracticeScreenInfo &m_info;
    PracticeContext &m_context;

    // Valid while loaded.
    QPointer<QLineEdit> m_answer;
    QPointer<QLineEdit> m_firstBox;
    QPointer<QLineEdit> m_secondBox;
    QPointer<speech::AgentControl> m_agent;
    QPointer<speech::AgentCharacter> Assistant;

    // The problem this screen shows, and the load it was drawn in.
    double m_first = 0;
    double m_second = 0;
    quint64 m_problemLoad = 0;
    // Its question, while it may still be waiting or being said.
    speech::RequestId m_question = 0;
    QString m_questionText;
    // The load whose answer feedback is being heard (its pause is running), or 0.
    quint64 m_feedbackLoad = 0;
    // The feedback pause ended while the screen was hidden: ask a new problem when it is back.
    bool m_newProblemWhenShown = false;
};

} // namespace drills
