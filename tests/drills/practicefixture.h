// A whole program's worth of practice screens for one test: a stand-still clock, a silent stage
// whose every Speak is recorded in order, the name box answered as a child would, and every
// feedback or goodbye pause ended at once (after running what the test wants done meanwhile);
// after a goodbye the time goes on flowing, so that the program ends once the goodbye is said.
#pragma once

#include "agent.h"
#include "drills.h"
#include "funcoes.h"
#include "numtext.h"
#include "pause.h"
#include "screencontrols.h"
#include "screens.h"
#include "standinscreen.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

struct NameBoxSeen
{
    QString title, label, initialText;
    QStringList spokenWhileOpen;
    bool homeVisible = false;
};

class Program : public QObject
{
public:
    explicit Program(const PracticeOptions &options = {}, bool withCalculator = false)
    {
        Funcoes::reset();
        ResetProgramEnding();
        setCurrentClock(&clock);
        QLocale::setDefault(QLocale(u"pt_BR"_s));
        connect(&stage, &speech::Stage::speakRequested, this, [this](const QString &text) {
            spoken << text;
            const bool goodbye = text.startsWith(u"Tchau ");
            if (goodbye && !goodbyePausesPass)
                return;
            if (text.startsWith(u"Correto, parabéns!") || text.startsWith(u"Não, o valor correto é ") || goodbye)
                QTimer::singleShot(0, this, [this, goodbye] { pauseRunning(goodbye); });
        });
        timeFlows.setInterval(0);
        connect(&timeFlows, &QTimer::timeout, this, [this] {
            if (ProgramEnding())
                timeFlows.stop();
            else
                clock.advance(0.25);
        });
        AddPracticeScreens(screens, stage, options);
        if (withCalculator)
            calculator = new StandInScreen(screens, u"FrmCalcular"_s, u"Calculadora"_s, QSize(252, 257));
        nameBoxWatch.setInterval(5);
        connect(&nameBoxWatch, &QTimer::timeout, this, [this] { answerNameBox(); });
        nameBoxWatch.start();
    }

    ~Program() override
    {
        nameBoxWatch.stop();
        setCurrentClock(nullptr);
        if (ProgramEnding()) {
            // QCoreApplication::exit() leaves every later event loop returning at once until
            // the application's own loop has run again.
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        ResetProgramEnding();
        Funcoes::reset();
    }

    ManualClock clock{11 * 3600};
    speech::Stage stage{speech::StageOptions{.window = false, .voice = false}};
    Screens screens;
    StandInScreen *calculator = nullptr; // stands in so that "&Calcular" has a screen to show
    QStringList spoken;

    // How the child answers the name box: the text typed, then Enter; nullopt: Escape.
    std::optional<QString> nameToType = u"Ana"_s;
    QList<NameBoxSeen> nameBoxes;

    // Run, in turn, at each pause after feedback or a goodbye, before the time is moved on.
    QList<std::function<void()>> duringPause;
    int pauses = 0;
    // false: the time after a goodbye is the test's to move.
    bool goodbyePausesPass = true;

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
    QPushButton *button(const QString &screenName, const QString &name) const
    {
        return control<QPushButton>(screenName, name);
    }

    // Starts the program as a new user does, typing `name` into the name box.
    void start(const std::optional<QString> &name = u"Ana"_s)
    {
        nameToType = name;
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
    void click(const QString &screenName, const QString &buttonName)
    {
        QPushButton *b = button(screenName, buttonName);
        QVERIFY2(b, qPrintable(screenName + u'.' + buttonName));
        QTest::mouseClick(b->window()->windowHandle(), Qt::LeftButton, {}, b->mapTo(b->window(), b->rect().center()));
        settle();
    }
    void typeAnswer(const QString &screenName, const QString &text)
    {
        QLineEdit *answer = box(screenName, u"txtResultado"_s);
        answer->clear();
        QTest::keyClicks(answer, text);
    }
    QStringList spokenSince(qsizetype from) const { return spoken.mid(from); }

    // The question the screen should be asking, from what its boxes show.
    QString questionOnView(const QString &screenName, const QString &word) const
    {
        return u"Quanto é  "_s + box(screenName, u"txtSoma1"_s)->text() + word + u' '
            + box(screenName, u"txtSoma2"_s)->text() + u" ?"_s;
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

private:
    void pauseRunning(bool goodbye)
    {
        ++pauses;
        if (!duringPause.isEmpty())
            duringPause.takeFirst()();
        clock.advance(5);
        if (goodbye)
            timeFlows.start();
    }

    void answerNameBox()
    {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->property("answered").toBool())
            return;
        dialog->setProperty("answered", true);
        NameBoxSeen seen;
        seen.title = dialog->windowTitle();
        seen.label = dialog->labelText();
        seen.initialText = dialog->textValue();
        seen.spokenWhileOpen = spoken;
        seen.homeVisible = screens.screen(u"frmSomar"_s)->isVisible();
        nameBoxes << seen;
        QLineEdit *edit = dialog->findChild<QLineEdit *>();
        if (nameToType) {
            QTest::keyClicks(edit, *nameToType);
            QTest::keyClick(edit, Qt::Key_Return);
        } else {
            QTest::keyClick(edit, Qt::Key_Escape);
        }
    }

    QTimer nameBoxWatch;
    QTimer timeFlows;
};
