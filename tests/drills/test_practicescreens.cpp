// SPDX-License-Identifier: GPL-3.0-or-later
// The four practice screens driven as a child drives them: start-up and welcome, the practice
// cycle, Enter in the answer box, moves between screens, the calculator button, the farewell and
// the end of the program, input during the feedback pause. Time is moved by hand.
#include "character/stagediagnostics.h"
#include "tests/common/speechlog.h"
#include "tests/common/wholeprogram.h"
#include "voice/logging.h"

#include <QAccessible>
#include <QLabel>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QWindow>

namespace {

// Builds a fresh WholeProgram in each test, brings a screen on view with start() or
// showWithoutWelcome(), acts on it and compares what was spoken, shown and focused. Most tests
// note p.spoken.size() as a mark before the action, so that spokenSince(mark) holds just what the
// action caused. The helpers below work out the expected sentences from the operand boxes on view,
// so they must be called while the problem they speak of is still shown. Callbacks put in
// p.duringPause act while the program waits after a feedback or a goodbye. screenLog is null
// except while one test listens to the log.
QStringList *screenLog = nullptr;

// Stands in for Qt's message handler while installed. It keeps the messages of one logging
// category and drops the others, so they don't reach the console in that time. The category is
// compared by content, since context.category is a plain C string.
void recordScreenLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (screenLog && QLatin1StringView(context.category) == QLatin1StringView("bolachim.screens"))
        *screenLog << message;
}

// A test of each practice screen: one row a screen, in the column "screen".
void addScreenRows()
{
    QTest::addColumn<QString>("screen");
    for (const QString &screen : PracticeScreens)
        QTest::newRow(qPrintable(screen)) << screen;
}

// What differs between the screens in the sentences and sums a test expects. Looking it up by
// screen name lets one test body serve every screen.
struct ScreenFacts
{
    // The operation as it is read out between the two operands, with its own blanks on both sides,
    // so that the pieces can be joined without adding any.
    QString word;
    QString announcement;
    // A plain function pointer: the lambdas given in facts() capture nothing and so convert to it.
    int (*result)(int, int);
};

// Any name other than the first three falls through to division, so a mistyped screen name gives
// the division facts and not an error. Division is done on whole numbers: 12 and 4 give 3, a
// remainder would be dropped, and the second operand must not be 0.
ScreenFacts facts(const QString &screen)
{
    if (screen == u"frmSomar")
        return { u" mais "_s, u"Vamos brincar um pouco com Soma!"_s,
                 [](int a, int b) { return a + b; } };
    if (screen == u"frmSub")
        return { u" menos "_s, u"Subtração!"_s, [](int a, int b) { return a - b; } };
    if (screen == u"frmMulti")
        return { u" vezes "_s, u"Multiplicação!"_s, [](int a, int b) { return a * b; } };
    return { u" dividido por "_s, u"Divisão!"_s, [](int a, int b) { return a / b; } };
}

// Reads the number from the text on view, not from the program's stored operands, so a test can
// compare the two. A text that is not a whole number reads as 0.
int operand(WholeProgram &p, const QString &screen, const QString &boxName)
{
    return p.box(screen, boxName)->text().toInt();
}

// Reads the boxes at the moment of the call. With 7 and 5 on view, frmSub gives 2 and frmSomar
// gives 12. Once a check has drawn the next problem the same call answers for that one, so tests
// keep the value in a variable beforehand.
int rightResult(WholeProgram &p, const QString &screen)
{
    return facts(screen).result(operand(p, screen, u"txtSoma1"_s), operand(p, screen, u"txtSoma2"_s));
}

// Must be called before the answer is checked, for the same reason as rightResult(). With 3 and 4
// on frmSomar the text is "Correto, parabéns!", a line break, then "Realmente 3 mais 4 é 7".
QString praise(WholeProgram &p, const QString &screen)
{
    return u"Correto, parabéns!\r\nRealmente "_s + p.box(screen, u"txtSoma1"_s)->text()
            + facts(screen).word + p.box(screen, u"txtSoma2"_s)->text() + u" é "_s
            + QString::number(rightResult(p, screen));
}

// The sentence for a wrong, empty or unreadable answer; it names the result but not the operands.
// With 3 and 4 on frmSomar it ends in "é 7".
QString correction(WholeProgram &p, const QString &screen)
{
    return u"Não, o valor correto é "_s + QString::number(rightResult(p, screen));
}

// Sees every event of what it is installed on, first.
class Watch final : public QObject
{
public:
    // The callback is taken by value and moved into place. What it captures by reference must live
    // at least as long as this object stays installed.
    explicit Watch(std::function<void(QEvent *)> seen) : m_seen(std::move(seen)) { }
    // Returning false lets the event go on to the watched object as usual; returning true would
    // swallow it and the key or click under test would be lost.
    bool eventFilter(QObject *, QEvent *event) override
    {
        m_seen(event);
        return false;
    }

private:
    std::function<void(QEvent *)> m_seen;
};

// Gives the names in the order of PracticeScreens. Comparing the result with a list of one name
// checks two things at once: that screen is on view, and no other practice screen is.
QStringList visiblePracticeScreens(const WholeProgram &p)
{
    QStringList visible;
    for (const QString &name : PracticeScreens) {
        if (p.screen(name)->isVisible())
            visible << name;
    }
    return visible;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without that ending, which then runs once a row and reads its row with
// QFETCH. The Funcoes values are shared by the whole process, so tests rely on each new
// WholeProgram beginning from a clean count: each row of firstStart expects WelcomeCount to be 1.
class TestPracticeScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // --- Start-up and the welcome ---------------------------------------------------------

    void firstStart_data()
    {
        // An optional tells the two ways of giving no name apart: no value stands for a cancelled
        // box, a value holding an empty text for a confirmed one. Both rows expect the same empty
        // name and the same greeting.
        QTest::addColumn<std::optional<QString>>("typed");
        QTest::addColumn<QString>("childName");
        QTest::addColumn<QString>("greeting");
        QTest::newRow("name typed")
                << std::optional(u"Ana"_s) << u"Ana"_s << u"Olá Ana. Eu sou o Bolachim."_s;
        // The name goes into the greeting untrimmed: "Olá " followed by " Ana " gives two blanks
        // before the name and one before the full stop.
        QTest::newRow("blanks around the name are kept")
                << std::optional(u" Ana "_s) << u" Ana "_s << u"Olá  Ana . Eu sou o Bolachim."_s;
        QTest::newRow("name box cancelled")
                << std::optional<QString>() << QString() << u"Olá . Eu sou o Bolachim."_s;
        QTest::newRow("name box confirmed empty")
                << std::optional(QString()) << QString() << u"Olá . Eu sou o Bolachim."_s;
    }
    void firstStart()
    {
        QFETCH(std::optional<QString>, typed);
        QFETCH(QString, childName);
        QFETCH(QString, greeting);
        WholeProgram p;
        p.start(typed);

        // One name box for the whole start; what it looked like was recorded while it was open, as
        // it is gone by now.
        QCOMPARE(p.nameBoxes.size(), 1);
        const NameBoxSeen &box = p.nameBoxes.first();
        QCOMPARE(box.title, u"Bolachim"_s);
        QCOMPARE(box.label, QString());
        QCOMPARE(box.initialText, QString());
        // Portuguese whether or not Qt's own translations are installed (none are, here).
        QCOMPARE(box.buttons, (QStringList{ u"Cancelar"_s, u"OK"_s }));
        QVERIFY(box.homeVisible);
        // The question has to be asked while the box is open, not after it closes, or the child
        // would face a silent box.
        QCOMPARE(box.spokenWhileOpen, QStringList{ u"Qual o seu nome?"_s });

        QCOMPARE(Funcoes::ChildName, childName);
        QCOMPARE(Funcoes::ScreenTitle, u"Soma!"_s);
        // QCOMPARE wants both sides of one type, hence the qint16 around the number. The count
        // goes up at each load of frmSomar, and the first load is the one that brings the welcome.
        QCOMPARE(Funcoes::WelcomeCount, qint16(1));
        // The whole list is compared, so the order counts as well: name question, greeting,
        // announcement, then the problem. The last sentence is built from the boxes on view, which
        // ties the spoken problem to the shown one.
        const QStringList expected{ u"Qual o seu nome?"_s, greeting,
                                    u"Vamos brincar um pouco com Soma!"_s,
                                    p.questionOnView(u"frmSomar"_s, u" mais "_s) };
        QCOMPARE(p.spoken, expected);
        // The program keeps the operands as doubles, the boxes show them as text; both must speak
        // of the same pair.
        QCOMPARE(Funcoes::FirstOperand, double(operand(p, u"frmSomar"_s, u"txtSoma1"_s)));
        QCOMPARE(Funcoes::SecondOperand, double(operand(p, u"frmSomar"_s, u"txtSoma2"_s)));
        QVERIFY(p.screen(u"frmSomar"_s)->isVisible());
        QCOMPARE(p.form(u"frmSomar"_s)->focusWidget(), p.box(u"frmSomar"_s, u"txtResultado"_s));
    }

    // Leaves frmSomar and comes back, which unloads it and loads it a second time. The name box
    // count stays at 1 and WelcomeCount goes from 1 to 2, so the screen opens with its
    // announcement and no greeting, and the name typed at the start is still known.
    void returningToAdditionHasNoSecondWelcome()
    {
        WholeProgram p;
        p.start(u"Ana"_s);
        qsizetype mark = p.spoken.size();
        p.click(u"frmSomar"_s, u"cmdSub"_s);
        QVERIFY(!p.screen(u"frmSomar"_s)->isLoaded());
        QCOMPARE(p.spokenSince(mark),
                 (QStringList{ u"Subtração!"_s, p.questionOnView(u"frmSub"_s, u" menos "_s) }));

        // The mark is taken again, or the subtraction sentences would be counted with those of the
        // way back.
        mark = p.spoken.size();
        p.click(u"frmSub"_s, u"Command1"_s);
        QVERIFY(!p.screen(u"frmSub"_s)->isLoaded());
        QVERIFY(p.screen(u"frmSomar"_s)->isVisible());
        QCOMPARE(p.nameBoxes.size(), 1);
        QCOMPARE(Funcoes::WelcomeCount, qint16(2));
        QCOMPARE(p.spokenSince(mark),
                 (QStringList{ u"Vamos brincar um pouco com Soma!"_s,
                               p.questionOnView(u"frmSomar"_s, u" mais "_s) }));
        QCOMPARE(Funcoes::ChildName, u"Ana"_s);
    }

    // The count of loads stops at the top of its 16 bits: it never wraps round to the welcome.
    void welcomeIsNeverGivenAgainPastTheTopOfTheCount()
    {
        WholeProgram p;
        // Starts just below the largest qint16. The first load brings the count to 32767, the
        // second and third must leave it there; a plain increment in 16 bits would go on to -32768
        // and climb back towards the value that gives the welcome.
        Funcoes::WelcomeCount = 32766;
        for (int load = 0; load < 3; ++load) {
            const qsizetype mark = p.spoken.size();
            p.screens.show(u"frmSomar"_s);
            WholeProgram::settle();
            QCOMPARE(Funcoes::WelcomeCount, qint16(32767));
            QCOMPARE(p.spokenSince(mark).value(0), u"Vamos brincar um pouco com Soma!"_s);
            // Without the unload the next show() would bring back the loaded screen and count no
            // load.
            p.screens.unload(u"frmSomar"_s);
        }
        QVERIFY(p.nameBoxes.isEmpty());
    }

    // --- Moves between the practice screens -------------------------------------------------

    void navigation_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("to");
        // Builds the row's name from the same three words that go into its columns, so a failing
        // row can be read as a move.
        const auto row = [](const char *from, const char *button, const char *to) {
            QTest::addRow("%s %s to %s", from, button, to)
                    << QString::fromLatin1(from) << QString::fromLatin1(button)
                    << QString::fromLatin1(to);
        };
        row("frmSomar", "cmdSub", "frmSub");
        row("frmSomar", "cmdMulti", "frmMulti");
        row("frmSomar", "cmdDiv", "frmDiv");
        // The object names don't tell where a button leads, so the table must be followed and not
        // the names: on frmSub, Command1 opens frmSomar and cmdSomar opens frmMulti, and on frmDiv
        // it is cmdDiv that opens frmSomar.
        row("frmSub", "Command1", "frmSomar");
        row("frmSub", "cmdSomar", "frmMulti");
        row("frmSub", "Command2", "frmDiv");
        row("frmMulti", "Command1", "frmSomar");
        row("frmMulti", "cmdSub", "frmSub");
        row("frmMulti", "Command2", "frmDiv");
        row("frmDiv", "cmdDiv", "frmSomar");
        row("frmDiv", "cmdSub", "frmSub");
        row("frmDiv", "cmdMulti", "frmMulti");
    }
    void navigation()
    {
        QFETCH(QString, from);
        QFETCH(QString, button);
        QFETCH(QString, to);
        WholeProgram p;
        // Skips the name box and the greeting, so the sentences after the mark are those of the
        // screen moved to. The last check of the test confirms that no name box came up on the way
        // either.
        p.showWithoutWelcome(from);
        const qsizetype mark = p.spoken.size();
        p.click(from, button);

        // A move to another practice screen unloads the one left, where a move to the calculator
        // just hides it. This is why a later return brings a new problem here and the old one
        // there.
        QVERIFY(!p.screen(from)->isLoaded());
        QCOMPARE(visiblePracticeScreens(p), QStringList{ to });
        QCOMPARE(p.spokenSince(mark),
                 (QStringList{ facts(to).announcement, p.questionOnView(to, facts(to).word) }));
        QCOMPARE(p.form(to)->focusWidget(), p.box(to, u"txtResultado"_s));
        QVERIFY(p.nameBoxes.isEmpty());
    }

    // ScreenTitle is one value shared by all the screens and overwritten at each load. It is
    // followed over two moves to show that it changes every time and not just at the first load.
    void screenTitleFollowsTheScreenLoadedLast()
    {
        WholeProgram p;
        p.showWithoutWelcome(u"frmMulti"_s);
        QCOMPARE(Funcoes::ScreenTitle, u"Multiplicação!"_s);
        p.click(u"frmMulti"_s, u"Command2"_s);
        QCOMPARE(Funcoes::ScreenTitle, u"Divisão!"_s);
        p.click(u"frmDiv"_s, u"cmdSub"_s);
        QCOMPARE(Funcoes::ScreenTitle, u"Subtração!"_s);
    }

    void everyMoveIsLogged()
    {
        QStringList log;
        screenLog = &log;
        // Debug messages of a category can be switched off by default, so the rule turns this one
        // on for the test.
        QLoggingCategory::setFilterRules(u"bolachim.screens.debug=true"_s);
        // The handler found in place is kept so that it can be put back after the program has
        // gone.
        const QtMessageHandler previous = qInstallMessageHandler(recordScreenLog);
        {
            // The inner block ends the program's life while the handler is still installed, so
            // anything logged on the way down would land in the list too and make the comparison
            // fail.
            WholeProgram p({ .calculator = WholeProgram::Calculator::StandIn });
            p.start(u"Ana"_s);
            p.click(u"frmSomar"_s, u"cmdDiv"_s);
            p.click(u"frmDiv"_s, u"cmdCalcular"_s);
        }
        // Handler, filter rule and pointer are put back before the comparison: a failing QCOMPARE
        // returns at once, and the handler would then go on writing through a pointer to a list
        // that no longer exists.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        screenLog = nullptr;
        // The old screen's unload is logged before the new one's load. Leaving for the calculator
        // logs a hide in place of the unload.
        const QStringList expected{ u"load frmSomar"_s,    u"show frmSomar"_s,
                                    u"unload frmSomar"_s,  u"load frmDiv"_s,
                                    u"show frmDiv"_s,      u"hide frmDiv"_s,
                                    u"load FrmCalcular"_s, u"show FrmCalcular"_s };
        QCOMPARE(log, expected);
    }

    // --- The practice cycle through the real controls ---------------------------------------

    void answerByEnterOrByClick_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("byEnter");
        QTest::addColumn<QString>("kind");
        // Six rows a screen: three kinds of answer, each given by Enter and by a click. An empty
        // answer is judged like a wrong one and not passed over.
        for (const QString &screen : PracticeScreens) {
            for (const char *kind : { "right", "wrong", "empty" }) {
                QTest::addRow("%s %s answer, Enter", qPrintable(screen), kind)
                        << screen << true << QString::fromLatin1(kind);
                QTest::addRow("%s %s answer, click", qPrintable(screen), kind)
                        << screen << false << QString::fromLatin1(kind);
            }
        }
    }
    void answerByEnterOrByClick()
    {
        QFETCH(QString, screen);
        QFETCH(bool, byEnter);
        QFETCH(QString, kind);
        WholeProgram p;
        p.showWithoutWelcome(screen);
        // The window comes into view with the focus in the answer box, which the problem does not
        // describe: the character asks it.
        QCOMPARE(p.form(screen)->focusWidget(), p.box(screen, u"txtResultado"_s));
        QCOMPARE(p.box(screen, u"txtResultado"_s)->accessibleDescription(), QString());
        // The result is kept now, since the check replaces the operands it is worked out from.
        const int r = rightResult(p, screen);
        // One more than the right result is wrong whatever the problem is. With 3 and 4 on
        // frmSomar the three kinds type "7", "8" and nothing.
        const QString answer = kind == u"right" ? QString::number(r)
                : kind == u"wrong"              ? QString::number(r + 1)
                                                : QString();
        // Built before the answer goes in, while the boxes still show the problem being judged.
        // The question expected further down is built after the check, from the new problem.
        const QString expectedFeedback = kind == u"right" ? praise(p, screen) : correction(p, screen);
        p.typeAnswer(screen, answer);

        QLineEdit *answerBox = p.box(screen, u"txtResultado"_s);
        // Put in place before the key is pressed, as a spy counts just the signals sent after it
        // was made.
        QSignalSpy enterInBox(answerBox, &QLineEdit::returnPressed);
        const qsizetype mark = p.spoken.size();
        if (byEnter) {
            QTest::keyClick(answerBox, Qt::Key_Return);
            QCOMPARE(enterInBox.size(), 1); // the Enter itself went on to the box
        } else {
            QTest::mouseClick(p.button(screen, checkButtonOf(screen)), Qt::LeftButton);
        }
        WholeProgram::settle();

        // One pause means the answer was judged once; two would mean that Enter had set off a
        // second check.
        QCOMPARE(p.pauses, 1);
        QCOMPARE(p.spokenSince(mark),
                 (QStringList{ expectedFeedback, p.questionOnView(screen, facts(screen).word) }));
        QVERIFY(answerBox->text().isEmpty());
        QCOMPARE(p.form(screen)->focusWidget(), answerBox);
        // A screen reader hears the new problem once, from the character: the box that has the
        // focus is not described by it, and is once the focus has left it (coming back to the box
        // tells the problem).
        QCOMPARE(answerBox->accessibleDescription(), QString());
        // The focus moves inside this call, but the description is filled in later, once the event
        // loop has run. Hence one look straight after the call, when it is still empty, and one
        // after settle(), when it tells the problem.
        p.button(screen, checkButtonOf(screen))->setFocus(Qt::TabFocusReason);
        QCOMPARE(answerBox->accessibleDescription(), QString()); // not while the focus moves
        WholeProgram::settle();
        QCOMPARE(answerBox->accessibleDescription(), p.questionOnView(screen, facts(screen).word));
        answerBox->setFocus(Qt::TabFocusReason);
        QCOMPARE(answerBox->accessibleDescription(), p.questionOnView(screen, facts(screen).word));
    }

    // The character waves with the greeting, thinks along while the answer is typed in silence,
    // cheers with the praise and gives a thumb up with the correction; the questions and the
    // announcement go without a gesture.
    void gesturesGoWithTheirSentences()
    {
        speech::StageOptions withWindow = silentStage();
        withWindow.window = true;
        WholeProgram p({ .stage = withWindow });
        // Holds the gesture in play at the moment each sentence began, by its text. A text said
        // twice keeps the later gesture.
        QHash<QString, QString> gestureOf;
        connect(&p.stage, &speech::Stage::utteranceStarted, &p, [&](const QString &text) {
            gestureOf.insert(text, speech::StageDiagnostics::gesture(p.stage));
        });
        // Moves the clock on until nothing is being said and nothing waits. The limit of 600 steps
        // of 0.1 s, one minute of program time, keeps a stage that never falls silent from hanging
        // the test.
        const auto sayAll = [&p] {
            for (int i = 0; i < 600 && (p.stage.speaking() || !p.stage.pending().isEmpty()); ++i)
                p.clock.advance(0.1);
        };
        p.start(u"Ana"_s);
        sayAll();
        QCOMPARE(gestureOf.value(u"Olá Ana. Eu sou o Bolachim."_s), u"wave"_s);
        // The "?" comes back if the sentence was never begun. An empty result therefore means that
        // it was said and had no gesture, which a lookup without that default could not tell from
        // a sentence never heard.
        QCOMPARE(gestureOf.value(u"Vamos brincar um pouco com Soma!"_s, u"?"_s), QString());
        QCOMPARE(gestureOf.value(p.spoken.constLast(), u"?"_s), QString());

        const QString screen = u"frmSomar"_s;
        // The second round answers the problem drawn by the first, so result and feedback are
        // worked out anew inside the loop.
        for (const bool right : { true, false }) {
            const int r = rightResult(p, screen);
            const QString feedback = right ? praise(p, screen) : correction(p, screen);
            p.typeAnswer(screen, QString::number(right ? r : r + 1));
            WholeProgram::settle();
            // The gesture is read from the stage itself here: no sentence is being said while the
            // child types, so gestureOf has nothing to show for it.
            QCOMPARE(speech::StageDiagnostics::gesture(p.stage), u"thinking"_s);
            QTest::keyClick(p.box(screen, u"txtResultado"_s), Qt::Key_Return);
            WholeProgram::settle();
            QCOMPARE(gestureOf.value(feedback), right ? u"joyful"_s : u"encouraging"_s);
            sayAll();
            // With everything said, no gesture may be left over from the feedback or the typing.
            QCOMPARE(speech::StageDiagnostics::gesture(p.stage), QString());
        }
    }

    // A child who answers before the question has been heard: the question ends at its next word
    // (or, still waiting behind the welcome, is dropped; the welcome and the announcement are
    // heard whole), the praise follows at once, and the next question is asked only once the
    // praise has been said, five seconds after the answer at the soonest. Time flows in 50 ms steps.
    void answerBeforeTheQuestionIsHeard_data()
    {
        QTest::addColumn<bool>("duringWelcome");
        QTest::newRow("while the question is said") << false;
        QTest::newRow("while the welcome is said") << true;
    }
    void answerBeforeTheQuestionIsHeard()
    {
        QFETCH(bool, duringWelcome);
        LogCapture log;
        // The pauses don't pass by themselves here; they take program time, which the test lets
        // flow further down. That is what makes the moments measured below meaningful.
        WholeProgram p({ .pausesPass = false });
        if (duringWelcome) {
            p.start(u"Ana"_s);
        } else {
            p.showWithoutWelcome(u"frmSomar"_s);
            // Once nothing waits any more, the last sentence, the question, is the one being said.
            // The further 0.4 s then lands inside it.
            while (!p.stage.pending().isEmpty())
                p.clock.advance(0.05);
            p.clock.advance(0.4); // "Quanto" is being said
        }
        // Taken before the answer is given, while the question is still the last thing the program
        // asked to have said.
        const QString question = p.spoken.constLast();
        p.typeAnswer(u"frmSomar"_s, QString::number(rightResult(p, u"frmSomar"_s)));
        const QString feedback = praise(p, u"frmSomar"_s);
        // Start and end of each sentence in milliseconds of the program's clock, which is not real
        // time.
        QHash<QString, qint64> startedAt, endedAt;
        connect(&p.stage, &speech::Stage::utteranceStarted, &p,
                [&](const QString &text) { startedAt[text] = p.clock.steadyMs(); });
        connect(&p.stage, &speech::Stage::utteranceFinished, &p,
                [&](const QString &text) { endedAt[text] = p.clock.steadyMs(); });
        // Stays at -1 until the next question is asked for. It is connected after the first
        // question was requested, so that one is not taken for it.
        qint64 askedAt = -1;
        connect(&p.stage, &speech::Stage::speakRequested, &p, [&](const QString &text) {
            if (text.startsWith(u"Quanto é "))
                askedAt = p.clock.steadyMs();
        });
        // With an interval of 0 the timer fires whenever the event loop comes round, and each
        // firing moves the program's clock on by 50 ms.
        QTimer flow;
        flow.setInterval(0);
        connect(&flow, &QTimer::timeout, &p, [&] { p.clock.advance(0.05); });
        const qint64 checkAt = p.clock.steadyMs();
        // The flow is started from the event loop, so the clock stands still up to the Enter and
        // checkAt is the moment of the answer.
        QTimer::singleShot(0, &p, [&] { flow.start(); });
        QTest::keyClick(p.box(u"frmSomar"_s, u"txtResultado"_s), Qt::Key_Return);
        // Waits in real time and keeps the event loop running, which in turn keeps the program's
        // clock flowing.
        QTRY_VERIFY(askedAt >= 0);
        flow.stop();

        const QString announcement = u"Vamos brincar um pouco com Soma!"_s;
        // Two ways for the question to go: still waiting, it is skipped and nothing is cut, so the
        // praise begins in the same millisecond in which the announcement ends; already begun, it
        // is cut.
        if (duringWelcome) {
            QVERIFY(log.withPrefix(u"cut: "_s).isEmpty());
            QCOMPARE(log.withPrefix(u"skip: "_s),
                     QStringList{ u"skip: "_s + speech::jsonString(question) });
            QVERIFY(endedAt.contains(u"Olá Ana. Eu sou o Bolachim."_s));
            QCOMPARE(startedAt.value(feedback), endedAt.value(announcement));
        } else {
            QCOMPARE(log.withPrefix(u"cut: "_s),
                     QStringList{ u"cut: "_s + speech::jsonString(question) });
            // The limit of 500 ms is ten steps of the clock: time for the word being said to end
            // and for the praise to begin.
            QVERIFY2(startedAt.value(feedback, -1) - checkAt <= 500,
                     qPrintable(QString::number(startedAt.value(feedback, -1) - checkAt)));
        }
        QVERIFY(endedAt.contains(feedback));
        // Both limits hold, so the later one decides. Praise that ends 3000 ms after the answer
        // leaves the question to 5000 ms at the soonest; praise that ends at 6200 ms holds it back
        // until then.
        QVERIFY2(askedAt >= endedAt.value(feedback) && askedAt - checkAt >= 5000,
                 qPrintable(u"asked after %1 ms, praise said %2 to %3 ms"_s.arg(askedAt - checkAt)
                                    .arg(startedAt.value(feedback) - checkAt)
                                    .arg(endedAt.value(feedback) - checkAt)));
    }

    // Enter in the answer box, and a click on another control of the screen within a moment:
    // the click is handled before the Tab and Enter that the Enter queued. They then press
    // nothing but the check button ("Sair" follows the second operand box on the addition screen):
    // the answer is judged once and the program goes on.
    void clickRightAfterEnter_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<bool>("afterTheTab"); // the click lands between the queued Tab and Enter
        for (const QString &screen : PracticeScreens) {
            QTest::addRow("%s: second operand box before the Tab", qPrintable(screen))
                    << screen << u"txtSoma2"_s << false;
            QTest::addRow("%s: second operand box between Tab and Enter", qPrintable(screen))
                    << screen << u"txtSoma2"_s << true;
        }
        // Two more places to click, each on one screen: the first operand box, and the answer box
        // itself, where the queued Enter would arrive in the box it came from.
        QTest::newRow("frmSomar: first operand box before the Tab")
                << u"frmSomar"_s << u"txtSoma1"_s << false;
        QTest::newRow("frmMulti: answer box again between Tab and Enter")
                << u"frmMulti"_s << u"txtResultado"_s << true;
    }
    void clickRightAfterEnter()
    {
        QFETCH(QString, screen);
        QFETCH(QString, clicked);
        QFETCH(bool, afterTheTab);
        WholeProgram p;
        p.showWithoutWelcome(screen);
        const QString expected = praise(p, screen);
        p.typeAnswer(screen, QString::number(rightResult(p, screen)));
        QLineEdit *answerBox = p.box(screen, u"txtResultado"_s);
        QWidget *target = p.control(screen, clicked);
        QWindow *window = p.form(screen)->windowHandle();
        QVERIFY(window);
        // The click is sent to the window at the target's middle, not to the widget directly, so
        // it takes the way a real click takes and moves the focus as one does. The point is mapped
        // to the window's coordinates for that.
        const auto clickTarget = [target] {
            QTest::mouseClick(target->window()->windowHandle(), Qt::LeftButton, {},
                              target->mapTo(target->window(), target->rect().center()));
        };
        // Between: the click is delivered as the queued Tab is let go of, once it has moved on.
        bool clickedBetween = false;
        // The flag goes up before the click is sent, so a Tab release seen while that click is
        // being handled doesn't set off another one.
        Watch between([&](QEvent *event) {
            if (afterTheTab && !clickedBetween && event->type() == QEvent::KeyRelease
                && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab) {
                clickedBetween = true;
                clickTarget();
            }
        });
        // Installed on the window and not on a widget, because the release is seen there whichever
        // control has the focus by then.
        window->installEventFilter(&between);

        QSignalSpy enterInBox(answerBox, &QLineEdit::returnPressed);
        const qsizetype mark = p.spoken.size();
        // What the window system hands over in one go: the Enter, then the click.
        QMetaObject::invokeMethod(
                answerBox, [answerBox] { QTest::keyClick(answerBox, Qt::Key_Return); },
                Qt::QueuedConnection);
        if (!afterTheTab)
            QMetaObject::invokeMethod(target, clickTarget, Qt::QueuedConnection);
        WholeProgram::settle();

        QCOMPARE(enterInBox.size(), 1); // the Enter itself still reaches the box
        // Guards the test itself: had the Tab release never been seen, the rows with a click in
        // between would pass without having tried anything.
        QCOMPARE(clickedBetween, afterTheTab);
        // The stray Enter must not have pressed "Sair", which would have begun the end of the
        // program.
        QVERIFY(!programEnding());
        QCOMPARE(p.pauses, 1);
        QCOMPARE(p.spokenSince(mark),
                 (QStringList{ expected, p.questionOnView(screen, facts(screen).word) }));
        QVERIFY(p.screen(screen)->isVisible());
        QCOMPARE(p.form(screen)->focusWidget(), answerBox);
    }

    // Only the pair drawn for the problem counts: the operand boxes are not read again.
    void typingIntoAnOperandBoxChangesNothing()
    {
        WholeProgram p;
        p.showWithoutWelcome(u"frmSomar"_s);
        // The praise and the result are taken from the boxes before the test spoils them.
        const QString expected = praise(p, u"frmSomar"_s);
        const int r = rightResult(p, u"frmSomar"_s);
        QLineEdit *first = p.box(u"frmSomar"_s, u"txtSoma1"_s);
        // Tries both ways into the box: keys as a child would press them, then setText, which puts
        // a value in whatever the box does with keys. With 3 and 4 drawn and the first box now at
        // 1, the answer 7 must still be praised with the old numbers.
        QTest::keyClicks(first, u"5"_s);
        first->setText(u"1"_s);
        p.typeAnswer(u"frmSomar"_s, QString::number(r));
        const qsizetype mark = p.spoken.size();
        p.click(u"frmSomar"_s, u"cmdSomar"_s);
        QCOMPARE(p.spokenSince(mark).value(0), expected);
    }

    void tabOrder_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("frmSomar") << u"frmSomar"_s
                                  << QStringList{ u"txtResultado"_s, u"cmdSomar"_s, u"txtSoma1"_s,
                                                  u"txtSoma2"_s,     u"cmdSair"_s,  u"cmdSub"_s,
                                                  u"cmdMulti"_s,     u"cmdDiv"_s,   u"cmdCalcular"_s };
        // The check button is cmdSub on this screen and cmdSomar on the other three. In each list
        // it is the second entry, right after the answer box.
        QTest::newRow("frmSub") << u"frmSub"_s
                                << QStringList{ u"txtResultado"_s, u"cmdSub"_s,   u"txtSoma1"_s,
                                                u"txtSoma2"_s,     u"cmdSair"_s,  u"Command1"_s,
                                                u"cmdSomar"_s,     u"Command2"_s, u"cmdCalcular"_s };
        // Here and on frmDiv the second operand box comes before the first.
        QTest::newRow("frmMulti") << u"frmMulti"_s
                                  << QStringList{ u"txtResultado"_s, u"cmdSomar"_s, u"cmdSub"_s,
                                                  u"cmdSair"_s,      u"txtSoma2"_s, u"txtSoma1"_s,
                                                  u"Command1"_s,     u"Command2"_s, u"cmdCalcular"_s };
        QTest::newRow("frmDiv") << u"frmDiv"_s
                                << QStringList{ u"txtResultado"_s, u"cmdSomar"_s, u"cmdMulti"_s,
                                                u"cmdSub"_s,       u"cmdSair"_s,  u"txtSoma2"_s,
                                                u"txtSoma1"_s,     u"cmdDiv"_s,   u"cmdCalcular"_s };
    }
    // Tab from the answer box reaches the check button first, then goes round the whole order.
    void tabOrder()
    {
        QFETCH(QString, screen);
        QFETCH(QStringList, order);
        WholeProgram p;
        p.showWithoutWelcome(screen);
        QWidget *form = p.form(screen);
        QStringList visited;
        // Runs once more than there are controls and notes the focus before each Tab. With nine
        // controls ten names are collected, and the tenth must be the first again, which shows
        // that the order closes into a ring.
        for (qsizetype i = 0; i <= order.size(); ++i) {
            visited << form->focusWidget()->objectName();
            QTest::keyClick(form->focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited, order + QStringList{ order.first() });
    }

    // --- The calculator button ------------------------------------------------------------

    void calculatorButtonWithoutCalculatorDoesNothing()
    {
        WholeProgram p({ .calculator = WholeProgram::Calculator::None });
        p.showWithoutWelcome(u"frmSub"_s);
        const qsizetype mark = p.spoken.size();
        // With nothing to show in its place, the screen must not be hidden by the press: the child
        // would be left without a window.
        p.click(u"frmSub"_s, u"cmdCalcular"_s);
        QVERIFY(p.screen(u"frmSub"_s)->isVisible());
        QVERIFY(p.spokenSince(mark).isEmpty());
    }

    // The other side of returning to a screen that was unloaded: hidden behind the calculator, the
    // screen stays loaded and comes back with the same operands and the half-given answer, and
    // without a word.
    void hiddenScreenKeepsItsProblem()
    {
        WholeProgram p({ .calculator = WholeProgram::Calculator::StandIn });
        p.start(u"Ana"_s);
        const QString first = p.box(u"frmSomar"_s, u"txtSoma1"_s)->text();
        const QString second = p.box(u"frmSomar"_s, u"txtSoma2"_s)->text();
        // An answer typed but not checked. It is there to be found again after the way back, so it
        // need not be right.
        p.typeAnswer(u"frmSomar"_s, u"12"_s);
        qsizetype mark = p.spoken.size();
        p.click(u"frmSomar"_s, u"cmdCalcular"_s);

        QVERIFY(p.screen(u"frmSomar"_s)->isLoaded());
        QVERIFY(!p.screen(u"frmSomar"_s)->isVisible());
        QVERIFY(p.calculator->isVisible());
        QCOMPARE(p.calculator->loads, 1);
        QCOMPARE(p.spokenSince(mark), QStringList{ u"Calculadora"_s });

        mark = p.spoken.size();
        p.calculator->hide();
        // Showing a screen that is still loaded makes it visible and no more: no announcement, no
        // question and no new pair.
        p.screens.show(u"frmSomar"_s);
        WholeProgram::settle();
        QVERIFY(p.screen(u"frmSomar"_s)->isVisible());
        QVERIFY(p.spokenSince(mark).isEmpty());
        QCOMPARE(p.box(u"frmSomar"_s, u"txtSoma1"_s)->text(), first);
        QCOMPARE(p.box(u"frmSomar"_s, u"txtSoma2"_s)->text(), second);
        QCOMPARE(p.box(u"frmSomar"_s, u"txtResultado"_s)->text(), u"12"_s);
        QCOMPARE(p.nameBoxes.size(), 1);
    }

    // A screen back from behind the calculator has the focus in its answer box, not on the
    // "&Calcular" that was pressed to leave it: the child types the answer straight away.
    void answerBoxHasTheFocusWhenBackFromTheCalculator_data()
    {
        QTest::addColumn<QString>("screen");
        // Holds a screen and one of its buttons in a single text, parted by a blank. "frmSomar
        // cmdSub" is split by section() below into frmSomar and cmdSub; an empty text means that
        // no further press is needed.
        QTest::addColumn<QString>("wayBack"); // the screen whose button shows it again, or none: Off
        QTest::newRow("frmSomar after Off") << u"frmSomar"_s << QString();
        QTest::newRow("frmSub shown again by a navigation button")
                << u"frmSub"_s << u"frmSomar cmdSub"_s;
    }
    void answerBoxHasTheFocusWhenBackFromTheCalculator()
    {
        QFETCH(QString, screen);
        QFETCH(QString, wayBack);
        WholeProgram p({ .calculator = WholeProgram::Calculator::StandIn });
        p.showWithoutWelcome(screen);
        QPushButton *calcular = p.button(screen, u"cmdCalcular"_s);
        p.click(screen, u"cmdCalcular"_s);
        // Shows that the focus really was on the button when the screen went away. Without this
        // the last check could pass just because the focus had never left the answer box.
        QCOMPARE(p.form(screen)->focusWidget(), calcular); // the click gave the button the focus
        p.calculator->hide();
        p.screens.show(u"frmSomar"_s); // what "&Off" does
        WholeProgram::settle();
        if (!wayBack.isEmpty())
            p.click(wayBack.section(u' ', 0, 0), wayBack.section(u' ', 1));
        QVERIFY(p.screen(screen)->isVisible());
        QCOMPARE(p.form(screen)->focusWidget(), p.box(screen, u"txtResultado"_s));
    }

    // A screen that comes back from behind the calculator judges the problem it shows, even when
    // another screen has drawn a problem of its own meanwhile.
    void screenBackFromHidingJudgesItsOwnProblem()
    {
        WholeProgram p({ .calculator = WholeProgram::Calculator::StandIn });
        p.showWithoutWelcome(u"frmSub"_s);
        // Both are taken before frmSomar loads and draws its own pair. With 9 and 4 here and, say,
        // 2 and 6 drawn there, 5 must still be judged right when this screen is back.
        const QString expected = praise(p, u"frmSub"_s);
        const int r = rightResult(p, u"frmSub"_s);
        p.click(u"frmSub"_s, u"cmdCalcular"_s);
        p.calculator->hide();
        p.screens.show(u"frmSomar"_s); // the way back from the calculator: a new addition problem
        WholeProgram::settle();

        qsizetype mark = p.spoken.size();
        p.click(u"frmSomar"_s, u"cmdSub"_s);
        QVERIFY(p.screen(u"frmSub"_s)->isVisible());
        // Silence is the sign that frmSub was still loaded: a fresh load would have announced
        // itself and asked a new problem.
        QVERIFY(p.spokenSince(mark).isEmpty()); // no announcement, no new problem
        p.typeAnswer(u"frmSub"_s, QString::number(r));
        mark = p.spoken.size();
        p.click(u"frmSub"_s, u"cmdSub"_s);
        QCOMPARE(p.spokenSince(mark).value(0), expected);
    }

    // --- Input while the feedback is heard --------------------------------------------------

    void secondCheckDuringFeedbackGivesOneFeedback()
    {
        WholeProgram p;
        p.showWithoutWelcome(u"frmDiv"_s);
        const QString expected = correction(p, u"frmDiv"_s);
        // Not a number at all; it is judged as a wrong answer and gets the correction.
        p.typeAnswer(u"frmDiv"_s, u"x"_s);
        // Begins at a value that no count can have, so the test fails if the callback never runs.
        qsizetype spokenDuringPause = -1;
        // Tries the three ways of checking an answer while the first check still waits. settle()
        // after each lets anything it queued happen inside the pause, where the count is taken.
        p.duringPause << [&] {
            // A click, Enter on the check button (which has the focus after the click), and
            // Enter in the answer box clicked again.
            QPushButton *check = p.button(u"frmDiv"_s, u"cmdSomar"_s);
            QTest::mouseClick(check, Qt::LeftButton);
            WholeProgram::settle();
            QCOMPARE(p.form(u"frmDiv"_s)->focusWidget(), check);
            QTest::keyClick(check, Qt::Key_Return);
            WholeProgram::settle();
            QLineEdit *answer = p.box(u"frmDiv"_s, u"txtResultado"_s);
            answer->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(answer, Qt::Key_Return);
            WholeProgram::settle();
            spokenDuringPause = p.spoken.size();
        };
        const qsizetype mark = p.spoken.size();
        p.click(u"frmDiv"_s, u"cmdSomar"_s);
        WholeProgram::settle();

        // One more than the mark is the feedback itself, so none of the three presses added a
        // sentence.
        QCOMPARE(spokenDuringPause, mark + 1); // only the feedback itself
        QCOMPARE(p.pauses, 1);
        QCOMPARE(p.spokenSince(mark),
                 (QStringList{ expected, p.questionOnView(u"frmDiv"_s, u" dividido por "_s) }));
        QCOMPARE(p.form(u"frmDiv"_s)->focusWidget(), p.box(u"frmDiv"_s, u"txtResultado"_s));
    }

    void leavingDuringFeedback_data()
    {
        QTest::addColumn<bool>("comeBack");
        QTest::newRow("to subtraction") << false;
        QTest::newRow("to subtraction and back to addition") << true;
    }
    // The screen left during its feedback pause asks nothing when the pause ends, and nothing
    // touches the window it had.
    void leavingDuringFeedback()
    {
        QFETCH(bool, comeBack);
        WholeProgram p;
        p.showWithoutWelcome(u"frmSomar"_s);
        const QString expected = correction(p, u"frmSomar"_s);
        // A QPointer turns null by itself when its object is destroyed, so it can be asked about
        // the old window without touching freed memory.
        QPointer<QWidget> oldWindow = p.form(u"frmSomar"_s);
        // Collected during the pause, since questionOnView() reads the boxes: after a further
        // move, or after a wrongly drawn new problem, they would show other numbers.
        QStringList duringPause;
        p.duringPause << [&] {
            p.click(u"frmSomar"_s, u"cmdSub"_s);
            duringPause << u"Subtração!"_s << p.questionOnView(u"frmSub"_s, u" menos "_s);
            if (comeBack) {
                p.click(u"frmSub"_s, u"Command1"_s);
                duringPause << u"Vamos brincar um pouco com Soma!"_s
                            << p.questionOnView(u"frmSomar"_s, u" mais "_s);
            }
            // The rest of the pause goes by: the window left is destroyed while the check that
            // started on it is still waiting.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Inside a lambda a failed QVERIFY leaves just the lambda. The failure is still
            // recorded, and the test goes on to its own checks.
            QVERIFY(oldWindow.isNull());
        };
        const qsizetype mark = p.spoken.size();
        p.click(u"frmSomar"_s, u"cmdSomar"_s);
        WholeProgram::settle();

        // The lists must match to the end, so a question asked by the screen that was left would
        // show up as one sentence too many.
        QCOMPARE(p.spokenSince(mark), QStringList{ expected } + duringPause);
        QVERIFY(oldWindow.isNull());
        const QString onView = comeBack ? u"frmSomar"_s : u"frmSub"_s;
        QCOMPARE(visiblePracticeScreens(p), QStringList{ onView });
        // The stored pair belongs to the screen on view. Had the interrupted check drawn a new
        // problem when its pause ended, the two would differ.
        QCOMPARE(Funcoes::FirstOperand, double(operand(p, onView, u"txtSoma1"_s)));
        QCOMPARE(Funcoes::SecondOperand, double(operand(p, onView, u"txtSoma2"_s)));
    }

    // A screen left while it speaks, for another practice screen or the calculator, says no more
    // than the word being said: the next screen's words follow at once.
    void leavingMidSentence_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("next");
        QTest::newRow("to subtraction") << u"cmdSub"_s << u"Subtração!"_s;
        QTest::newRow("to the calculator") << u"cmdCalcular"_s << u"Calculadora"_s;
    }
    void leavingMidSentence()
    {
        QFETCH(QString, button);
        QFETCH(QString, next);
        LogCapture log;
        WholeProgram p({ .calculator = WholeProgram::Calculator::StandIn, .pausesPass = false });
        p.showWithoutWelcome(u"frmSomar"_s);
        // As in answerBeforeTheQuestionIsHeard(): the waiting sentences are let go by until the
        // question is the one being said, and the clock then stops inside it.
        while (!p.stage.pending().isEmpty())
            p.clock.advance(0.05);
        p.clock.advance(0.4); // "Quanto" is being said
        const QString question = p.spoken.constLast();
        qint64 nextAt = -1;
        connect(&p.stage, &speech::Stage::utteranceStarted, &p, [&](const QString &text) {
            if (text == next)
                nextAt = p.clock.steadyMs();
        });
        const qint64 leftAt = p.clock.steadyMs();
        p.click(u"frmSomar"_s, button);
        // The cut is already in the log before the clock moves again: it is decided at the click,
        // and the word being said then runs out.
        QCOMPARE(log.withPrefix(u"cut: "_s), QStringList{ u"cut: "_s + speech::jsonString(question) });
        // At most 20 steps of 50 ms, one second of program time, so a sentence that never begins
        // fails the check below and doesn't hang the test.
        for (int i = 0; i < 20 && nextAt < 0; ++i)
            p.clock.advance(0.05);
        QVERIFY2(nextAt >= 0 && nextAt - leftAt <= 500, qPrintable(QString::number(nextAt - leftAt)));
    }

    // The goodbye is heard whole, also when the child leaves the screen that says it.
    void goodbyeGoesOnWhenTheScreenIsLeft()
    {
        LogCapture log;
        WholeProgram p;
        p.start(u"Ana"_s);
        // Lets the welcome, the announcement and the question be said to the end, within 20 s of
        // program time. What is heard during the pause is then the goodbye and nothing left over.
        for (int i = 0; i < 400 && p.stage.speaking(); ++i)
            p.clock.advance(0.05);
        QVERIFY(!p.stage.speaking());
        p.duringPause << [&] {
            // The screen must be left while the goodbye is under way; left in silence, the test
            // would show nothing.
            QVERIFY(p.stage.speaking());
            p.click(u"frmSomar"_s, u"cmdMulti"_s);
        };
        const int status = WholeProgram::runUntilEnd(
                [&] { QTest::mouseClick(p.button(u"frmSomar"_s, u"cmdSair"_s), Qt::LeftButton); });
        QCOMPARE(status, 0);
        // Leaving a screen in mid-sentence normally cuts the sentence, as leavingMidSentence()
        // shows. The empty list and the logged end of the goodbye together show that it is spared.
        QVERIFY(log.withPrefix(u"cut: "_s).isEmpty());
        QVERIFY(log.lines.contains(u"utterance end: \"Tchau Ana\""_s));
    }

    // Hidden behind the calculator while its feedback is heard, the screen keeps quiet; the next
    // problem is drawn and asked when it is back on view.
    void hiddenDuringFeedback()
    {
        WholeProgram p({ .calculator = WholeProgram::Calculator::StandIn });
        p.showWithoutWelcome(u"frmMulti"_s);
        const QString expected = correction(p, u"frmMulti"_s);
        // Counts as wrong as long as neither factor is 0, which the expected correction relies on.
        p.typeAnswer(u"frmMulti"_s, u"0"_s);
        p.duringPause << [&] { p.click(u"frmMulti"_s, u"cmdCalcular"_s); };
        qsizetype mark = p.spoken.size();
        p.click(u"frmMulti"_s, u"cmdSomar"_s);
        WholeProgram::settle();
        QCOMPARE(p.spokenSince(mark), (QStringList{ expected, u"Calculadora"_s }));
        // The typed answer is still there, so the next problem has not been drawn behind the
        // child's back; the box is emptied only when the new one comes.
        QCOMPARE(p.box(u"frmMulti"_s, u"txtResultado"_s)->text(), u"0"_s);

        p.calculator->hide();
        mark = p.spoken.size();
        p.screens.show(u"frmMulti"_s);
        WholeProgram::settle();
        // The question comes without the announcement: the screen was hidden and not unloaded, and
        // just the step that was put off is made up for.
        QCOMPARE(p.spokenSince(mark), QStringList{ p.questionOnView(u"frmMulti"_s, u" vezes "_s) });
        QVERIFY(p.box(u"frmMulti"_s, u"txtResultado"_s)->text().isEmpty());
        QCOMPARE(p.form(u"frmMulti"_s)->focusWidget(), p.box(u"frmMulti"_s, u"txtResultado"_s));
        QCOMPARE(Funcoes::FirstOperand, double(operand(p, u"frmMulti"_s, u"txtSoma1"_s)));
    }

    // --- The farewell and the end of the program --------------------------------------------

    void farewellEndsAfterItsPause_data() { addScreenRows(); }
    void farewellEndsAfterItsPause()
    {
        QFETCH(QString, screen);
        WholeProgram p;
        p.start(u"Bia"_s);
        // The start leaves frmSomar on view. For another screen it is unloaded first, so that the
        // goodbye is said with just the tested screen loaded, and with the name given at the
        // start.
        if (screen != u"frmSomar") {
            p.screens.unload(u"frmSomar"_s);
            p.screens.show(screen);
        }
        // Begins as true, so the check below also fails if the pause never came and the callback
        // never ran.
        bool endedBeforeThePause = true;
        p.duringPause << [&] { endedBeforeThePause = programEnding(); };
        const qsizetype mark = p.spoken.size();
        const int status = WholeProgram::runUntilEnd(
                [&] { QTest::mouseClick(p.button(screen, u"cmdSair"_s), Qt::LeftButton); });
        QCOMPARE(status, 0);
        QVERIFY(!endedBeforeThePause);
        QCOMPARE(p.spokenSince(mark), QStringList{ u"Tchau Bia"_s });
    }

    // Presses during the goodbye are handled, but the program still ends when its pause is over;
    // an answer is no longer judged then.
    void pressesDuringTheFarewell()
    {
        WholeProgram p;
        p.start(u"Ana"_s);
        // Moves to another screen and checks an answer there while the goodbye's pause runs. The
        // new screen still announces itself and asks, but the check gives no feedback and adds no
        // pause, so one pause is counted and the problem asked is still on view at the end.
        p.duringPause << [&] {
            p.click(u"frmSomar"_s, u"cmdMulti"_s);
            p.typeAnswer(u"frmMulti"_s, u"1"_s);
            p.click(u"frmMulti"_s, u"cmdSomar"_s);
        };
        const qsizetype mark = p.spoken.size();
        const int status = WholeProgram::runUntilEnd(
                [&] { QTest::mouseClick(p.button(u"frmSomar"_s, u"cmdSair"_s), Qt::LeftButton); });
        QCOMPARE(status, 0);
        QCOMPARE(p.pauses, 1);
        QCOMPARE(p.spokenSince(mark),
                 (QStringList{ u"Tchau Ana"_s, u"Multiplicação!"_s,
                               p.questionOnView(u"frmMulti"_s, u" vezes "_s) }));
    }

    void secondFarewellEndsTheProgram()
    {
        WholeProgram p;
        p.start(u"Ana"_s);
        // One callback for two pauses: it runs in the first one, and the second press of the
        // button brings a goodbye and a pause of its own, in which nothing more is pressed.
        p.duringPause << [&] { p.click(u"frmSomar"_s, u"cmdSair"_s); };
        const qsizetype mark = p.spoken.size();
        const int status = WholeProgram::runUntilEnd(
                [&] { QTest::mouseClick(p.button(u"frmSomar"_s, u"cmdSair"_s), Qt::LeftButton); });
        QCOMPARE(status, 0);
        QCOMPARE(p.pauses, 2);
        QCOMPARE(p.spokenSince(mark), (QStringList{ u"Tchau Ana"_s, u"Tchau Ana"_s }));
    }

    void farewellDuringFeedback()
    {
        WholeProgram p;
        p.start(u"Ana"_s);
        // Nothing is typed, so the press of the check button below gives the correction.
        const QString expected = correction(p, u"frmSomar"_s);
        p.duringPause << [&] { p.click(u"frmSomar"_s, u"cmdSair"_s); };
        const qsizetype mark = p.spoken.size();
        const int status = WholeProgram::runUntilEnd(
                [&] { QTest::mouseClick(p.button(u"frmSomar"_s, u"cmdSomar"_s), Qt::LeftButton); });
        QCOMPARE(status, 0);
        // The feedback's pause ends after the goodbye was asked for, and no further question may
        // follow.
        QCOMPARE(p.spokenSince(mark), (QStringList{ expected, u"Tchau Ana"_s }));
    }

    // "&Sair" while the character is still talking: what was waiting is dropped, the sentence being
    // said finishes and the goodbye follows it at once. The program ends once the five seconds
    // are over and the goodbye has been said, whichever is later, and at most five seconds after
    // that. The time here flows in steps of 50 ms.
    void goodbyeIsHeardWhole_data()
    {
        QTest::addColumn<QString>("name");
        // Tells which of the three limits decides the moment of the end. The names differ in
        // length to make the goodbye shorter than the pause, somewhat longer, or far too long.
        QTest::addColumn<QString>("ends");
        QTest::newRow("goodbye said within the pause: ends with the pause") << u"Ana"_s << u"pause"_s;
        QTest::newRow("goodbye said after the pause: ends when it is said")
                << u"Ana Beatriz Carolina de Souza Pereira Lima Albuquerque Cruz"_s << u"goodbye"_s;
        // 21 characters ten times over, a name of 210 characters, so the goodbye is still being
        // said when the last limit is reached.
        QTest::newRow("goodbye too long: ends five seconds after the pause")
                << u"Ana Beatriz Carolina "_s.repeated(10) << u"at most"_s;
    }
    void goodbyeIsHeardWhole()
    {
        QFETCH(QString, name);
        QFETCH(QString, ends);
        WholeProgram p({ .pausesPass = false });
        p.start(name); // the name question is still being said; the greeting and more wait
        QVERIFY(p.stage.speaking());
        // The greeting, the announcement and the question; all three must be dropped by the press.
        QCOMPARE(p.stage.pending().size(), 3);

        const QString goodbye = u"Tchau "_s + name;
        // Connected when the name question has already begun, so that one isn't in the list. If
        // any of the waiting sentences were said after all, it would appear here next to the
        // goodbye.
        QStringList begun;
        connect(&p.stage, &speech::Stage::utteranceStarted, &p,
                [&begun](const QString &text) { begun << text; });
        // Stays at -1 when the goodbye isn't said to its end, which is what the longest name is
        // expected to bring about.
        qint64 goodbyeSaidAt = -1;
        connect(&p.stage, &speech::Stage::utteranceFinished, &p, [&](const QString &text) {
            if (text == goodbye)
                goodbyeSaidAt = p.clock.steadyMs();
        });
        QTimer flow;
        flow.setInterval(0);
        connect(&flow, &QTimer::timeout, &p, [&] {
            // The clock stops as soon as the end has been decided, so its reading after the run is
            // the moment of the end and not some steps later.
            if (!programEnding())
                p.clock.advance(0.05);
        });
        const qint64 clickAt = p.clock.steadyMs();
        const qsizetype mark = p.spoken.size();
        const int status = WholeProgram::runUntilEnd([&] {
            QTest::mouseClick(p.button(u"frmSomar"_s, u"cmdSair"_s), Qt::LeftButton);
            flow.start();
        });
        QCOMPARE(status, 0);
        const qint64 endedAfter = p.clock.steadyMs() - clickAt;
        QCOMPARE(p.spokenSince(mark), QStringList{ goodbye });
        QCOMPARE(begun, QStringList{ goodbye });
        // The end comes at the later of two moments, the pause's end at 5000 ms and the goodbye's
        // end, but not after 10000 ms. A goodbye of 2000 ms ends the program at 5000, one of 7000
        // at 7000, one of 12000 at 10000.
        if (ends == u"pause") {
            QVERIFY(goodbyeSaidAt >= 0 && goodbyeSaidAt - clickAt < 5000);
            QCOMPARE(endedAfter, 5000);
        } else if (ends == u"goodbye") {
            QVERIFY(goodbyeSaidAt - clickAt > 5000 && goodbyeSaidAt - clickAt < 10000);
            QCOMPARE(endedAfter, goodbyeSaidAt - clickAt);
        } else {
            QCOMPARE(goodbyeSaidAt, -1);
            QCOMPARE(endedAfter, 10000);
        }
    }

    void closingTheOnlyVisibleWindowEndsTheProgram_data()
    {
        QTest::addColumn<bool>("othersHidden");
        QTest::newRow("the only screen loaded") << false;
        QTest::newRow("other screens loaded but hidden") << true;
    }
    void closingTheOnlyVisibleWindowEndsTheProgram()
    {
        QFETCH(bool, othersHidden);
        WholeProgram p({ .calculator = WholeProgram::Calculator::StandIn });
        p.start(u"Ana"_s);
        // Leaves two screens loaded but out of sight, frmSomar and the calculator. The program has
        // to go by what is visible: going by what is loaded, it would run on without a window.
        if (othersHidden) {
            p.click(u"frmSomar"_s, u"cmdCalcular"_s); // frmSomar hidden, the calculator on view
            p.calculator->hide();
            p.screens.show(u"frmSub"_s);
            QVERIFY(p.screen(u"frmSomar"_s)->isLoaded());
        }
        const QString onView = othersHidden ? u"frmSub"_s : u"frmSomar"_s;
        const qsizetype mark = p.spoken.size();
        // Closes the window itself and doesn't press "&Sair", so there is no goodbye to wait for
        // and nothing is said.
        const int status = WholeProgram::runUntilEnd([&] { p.form(onView)->close(); });
        QCOMPARE(status, 0);
        QVERIFY(!p.screen(onView)->isLoaded());
        QVERIFY(p.spokenSince(mark).isEmpty());
    }

    // --- What the screens look like to a child and to a screen reader -----------------------

    void appearance_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QColor>("background");
        // Left, top, width and height of the window's inside, without frame and title bar;
        // geometry() is measured in the same way, so the two can be compared directly.
        QTest::addColumn<QRect>("clientArea");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<qreal>("signPoints");
        QTest::addColumn<QSize>("signSize");
        QTest::newRow("frmSomar") << u"frmSomar"_s << u"Somar"_s << QColor(255, 0, 0)
                                  << QRect(127, 102, 312, 280) << u"SOMA"_s << u"+"_s << 18.0
                                  << QSize(17, 25);
        // The minus sign is set larger than the other signs, 24 points against 18, and its label
        // is taller to match, 41 against 25.
        QTest::newRow("frmSub") << u"frmSub"_s << u"Subtração"_s << QColor(0, 0, 192)
                                << QRect(141, 41, 312, 281) << u"SUBTRAIR"_s << u"-"_s << 24.0
                                << QSize(17, 41);
        QTest::newRow("frmMulti") << u"frmMulti"_s << u"Multiplicação"_s << QColor(0, 128, 0)
                                  << QRect(150, 59, 314, 282) << u"MULTIPLICAÇÃO"_s << u"X"_s
                                  << 18.0 << QSize(17, 25);
        QTest::newRow("frmDiv") << u"frmDiv"_s << u"Divisão"_s << QColor(192, 192, 0)
                                << QRect(151, 89, 310, 281) << u"DIVISÃO"_s << u"/"_s << 18.0
                                << QSize(17, 25);
    }
    void appearance()
    {
        QFETCH(QString, screen);
        QFETCH(QString, caption);
        QFETCH(QColor, background);
        QFETCH(QRect, clientArea);
        QFETCH(QString, title);
        QFETCH(QString, sign);
        QFETCH(qreal, signPoints);
        QFETCH(QSize, signSize);
        WholeProgram p;
        p.showWithoutWelcome(screen);
        QWidget *form = p.form(screen);
        QCOMPARE(form->objectName(), screen);
        QCOMPARE(form->windowTitle(), caption);
        QCOMPARE(form->palette().color(QPalette::Window), background);
        QCOMPARE(form->geometry(), clientArea);
        // Fixed size hints: no window manager offers to resize or maximise it.
        QCOMPARE(form->minimumSize(), clientArea.size());
        QCOMPARE(form->maximumSize(), clientArea.size());
        // The widget's limits are checked above; these are the ones handed on to the window
        // system, which is where the window manager gets them.
        QCOMPARE(form->windowHandle()->minimumSize(), clientArea.size());
        QCOMPARE(form->windowHandle()->maximumSize(), clientArea.size());
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

        auto *titleLabel = p.control<QLabel>(screen, u"Label1"_s);
        QCOMPARE(titleLabel->text(), title);
        QCOMPARE(titleLabel->font().pointSizeF(), 24.0);
        // The title's background is compared with the form's button colour and not with a fixed
        // value, so the check holds whatever that colour is.
        QCOMPARE(titleLabel->palette().color(titleLabel->backgroundRole()),
                 form->palette().color(QPalette::Button));
        QCOMPARE(p.control<QLabel>(screen, u"lblMais"_s)->text(), sign);
        QCOMPARE(p.control<QLabel>(screen, u"lblMais"_s)->font().pointSizeF(), signPoints);
        QCOMPARE(p.control<QLabel>(screen, u"lblMais"_s)->size(), signSize);
        QCOMPARE(p.control<QLabel>(screen, u"lblIgual"_s)->text(), u"="_s);
        QCOMPARE(p.control<QLabel>(screen, u"lblIgual"_s)->font().pointSizeF(), 18.0);

        for (const QString &name : { u"txtSoma1"_s, u"txtSoma2"_s, u"txtResultado"_s }) {
            const QFont font = p.box(screen, name)->font();
            QCOMPARE(font.family(), u"DejaVu Sans"_s);
            QCOMPARE(font.pointSizeF(), 13.5);
            QVERIFY(font.bold());
        }
        QCOMPARE(p.box(screen, u"txtSoma1"_s)->palette().color(QPalette::Base),
                 form->palette().color(QPalette::Button));
        QCOMPARE(p.box(screen, u"txtResultado"_s)->maxLength(), 32767); // no length limit of our own
        const QList<QPushButton *> buttons = form->findChildren<QPushButton *>();
        // The exact number keeps the loop below from passing over an empty or shortened list. The
        // six are the check button, "&Sair", three moves and the calculator.
        QCOMPARE(buttons.size(), 6);
        for (QPushButton *b : buttons) {
            QCOMPARE(b->font().family(), u"DejaVu Sans"_s);
            QCOMPARE(b->font().pointSizeF(), 8.25);
            QVERIFY2(!b->isDefault(), qPrintable(b->objectName()));
            // The caption fits the button at that size.
            QVERIFY2(b->fontMetrics().horizontalAdvance(QString(b->text()).remove(u'&'))
                             <= b->width() - 6,
                     qPrintable(b->objectName()));
        }
    }

    void accessibleNames_data() { addScreenRows(); }
    void accessibleNames()
    {
        QFETCH(QString, screen);
        WholeProgram p;
        p.showWithoutWelcome(screen);
        // Asks for the name as a screen reader would get it, and gives "(none)" when a control has
        // no accessible interface, which matches no expected name and so fails with a readable
        // text.
        const auto name = [](QObject *o) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(o);
            return iface ? iface->text(QAccessible::Name) : u"(none)"_s;
        };
        // The "&" in a caption marks the shortcut letter and is not part of what is read out:
        // "&Sair" must be named "Sair".
        for (QPushButton *b : p.form(screen)->findChildren<QPushButton *>())
            QCOMPARE(name(b), QString(b->text()).remove(u'&'));
        QCOMPARE(name(p.box(screen, u"txtSoma1"_s)), u"primeiro número"_s);
        QCOMPARE(name(p.box(screen, u"txtSoma2"_s)), u"segundo número"_s);
        QCOMPARE(name(p.box(screen, u"txtResultado"_s)), u"resposta"_s);
        // Labels speak their own text.
        for (const QString &label : { u"Label1"_s, u"lblMais"_s, u"lblIgual"_s }) {
            auto *l = p.control<QLabel>(screen, label);
            // No name of its own is set on a label, so the name found below comes from the text on
            // view and follows it when the text changes.
            QVERIFY(l->accessibleName().isEmpty());
            QCOMPARE(name(l), l->text());
        }
    }
};

// Supplies the main() that creates the application and runs every slot of the class. The .moc file
// is included after it because the class has Q_OBJECT and is declared in a source file and not in
// a header.
QTEST_MAIN(TestPracticeScreens)
#include "test_practicescreens.moc"
