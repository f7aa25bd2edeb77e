// SPDX-License-Identifier: GPL-3.0-or-later
#include "character/stage.h"
#include "character/stagediagnostics.h"
#include "core/clock.h"
#include "core/pause.h"
#include "tests/character/stagewidget.h"
#include "tests/common/speechlog.h"

#include <QApplication>
#include <QHash>
#include <QScreen>
#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A screen's window with its Agent1 and its Assistant, as the screens set them up.
struct Screen
{
    Screen(speech::Stage &stage, std::optional<QPoint> at = std::nullopt)
        : window(std::make_unique<QObject>())
        , agent(new speech::AgentControl(stage, window.get()))
        , assistant(speech::setUpCharacter(*agent, at))
    {
    }
    std::unique_ptr<QObject> window;
    speech::AgentControl *agent;
    speech::AgentCharacter *assistant;
};

// A screen with a window of its own on view: a title, a row of boxes and a row of buttons, as
// the practice screens have.
struct WindowScreen
{
    WindowScreen(speech::Stage &stage, QRect geometry, std::optional<QPoint> at)
        : window(std::make_unique<QWidget>())
    {
        window->setWindowTitle(u"Divisão"_s);
        window->setGeometry(geometry);
        int x = 16;
        for (const QString &caption : { u"Calcular"_s, u"Somar"_s, u"Multiplicar"_s, u"Sair"_s }) {
            auto *b = new QPushButton(caption, window.get());
            b->setGeometry(x, geometry.height() - 50, 64, 33);
            x += 72;
        }
        auto *answer = new QLineEdit(window.get());
        answer->setGeometry(160, 104, 65, 33);
        window->show();
        agent = new speech::AgentControl(stage, window.get());
        assistant = speech::setUpCharacter(*agent, at);
    }
    std::unique_ptr<QWidget> window;
    speech::AgentControl *agent;
    speech::AgentCharacter *assistant;
};

} // namespace

class TestStage : public QObject
{
    Q_OBJECT

    ManualClock clock;

private Q_SLOTS:
    void init() { setCurrentClock(&clock); }
    void cleanup() { setCurrentClock(nullptr); }

    // Several screens share one queue: texts are spoken one at a time, in the order of the calls,
    // whichever screen made them.
    void callOrderKeptAcrossScreens()
    {
        speech::Stage stage({ .window = false, .voice = false });
        Screen somar(stage), sub(stage, QPoint(50, 350)), calc(stage, QPoint(15, 350));
        QSignalSpy started(&stage, &speech::Stage::utteranceStarted);
        QSignalSpy finished(&stage, &speech::Stage::utteranceFinished);

        const QStringList said{ u"Vamos brincar um pouco com Soma!"_s,
                                u"Calculadora"_s,
                                u"Sete"_s,
                                u"Quanto é  7 mais  2 ?"_s,
                                u"Igual a "_s,
                                u" 12"_s };
        somar.assistant->Speak(said[0]);
        sub.assistant->Speak(said[1]);
        calc.assistant->Speak(said[2]);
        somar.assistant->Speak(said[3]);
        calc.assistant->Speak(said[4]);
        calc.assistant->Speak(said[5]);

        QVERIFY(stage.speaking());
        QCOMPARE(started.size(), 1);
        QCOMPARE(stage.pending().size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(stage.pending()[i].text, said[i + 1]);

        // Time passes only by hand here: nothing ends until it does.
        QCoreApplication::processEvents();
        QCOMPARE(finished.size(), 0);
        for (int i = 0; i < 60 && stage.speaking(); ++i)
            clock.advance(0.5);
        QVERIFY(!stage.speaking());

        QStringList startOrder, finishOrder;
        for (const QList<QVariant> &s : std::as_const(started))
            startOrder << s[0].toString();
        for (const QList<QVariant> &f : std::as_const(finished))
            finishOrder << f[0].toString();
        QCOMPARE(startOrder, said);
        QCOMPARE(finishOrder, said);
    }

    // A screen that goes (its Agent1 released or its window destroyed) takes its waiting requests
    // with it; the one being spoken is finished, and other screens' requests stay in their order.
    void releasedScreenDropsOnlyItsPending_data()
    {
        QTest::addColumn<bool>("destroyWindow");
        QTest::newRow("Agent1 released") << false;
        QTest::newRow("window destroyed") << true;
    }
    void releasedScreenDropsOnlyItsPending()
    {
        QFETCH(bool, destroyWindow);
        speech::Stage stage({ .window = false, .voice = false });
        Screen practice(stage, QPoint(50, 350)), calc(stage, QPoint(15, 350));
        QSignalSpy started(&stage, &speech::Stage::utteranceStarted);

        practice.assistant->Speak(u"Muito bem!"_s);
        calc.assistant->Speak(u"Mais"_s);
        practice.assistant->Speak(u"Quanto é  3 mais  4 ?"_s);
        calc.assistant->Speak(u"Cinco"_s);
        practice.assistant->Speak(u"Tchau"_s);

        if (destroyWindow)
            practice.window.reset();
        else
            practice.agent->release();

        QCOMPARE(stage.pending().size(), 2);
        QCOMPARE(stage.pending()[0].text, u"Mais"_s);
        QCOMPARE(stage.pending()[1].text, u"Cinco"_s);
        QVERIFY(stage.speaking());

        for (int i = 0; i < 40 && stage.speaking(); ++i)
            clock.advance(0.5);
        QCOMPARE(started.size(), 3);
        QCOMPARE(started[0][0].toString(), u"Muito bem!"_s);
        QCOMPARE(started[1][0].toString(), u"Mais"_s);
        QCOMPARE(started[2][0].toString(), u"Cinco"_s);

        // A released control is inert: its character speaks no more.
        if (!destroyWindow) {
            QCOMPARE(practice.agent->Characters(u"Snapper"_s), nullptr);
        }
    }

    // Stop takes back requests that have not begun: a character's own, all of them or the one
    // named; stopAll takes every waiting one. The one being spoken always goes on, other
    // characters' requests keep their order, and each dropped one is logged as skipped.
    void stopDropsOnlyWaitingRequests_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("skipped");
        const QStringList calcWords{ u"Mais"_s, u"Cinco"_s, u"Seis"_s };
        QTest::newRow("one character's all")
                << u"calc"_s << QStringList{ u"Quanto é  3 mais  4 ?"_s }
                << QStringList{ u"skip: \"Mais\""_s, u"skip: \"Cinco\""_s, u"skip: \"Seis\""_s };
        QTest::newRow("one waiting request")
                << u"calc Cinco"_s << QStringList{ u"Mais"_s, u"Quanto é  3 mais  4 ?"_s, u"Seis"_s }
                << QStringList{ u"skip: \"Cinco\""_s };
        QTest::newRow("the one being spoken stays")
                << u"practice Muito bem!"_s
                << QStringList{ u"Mais"_s, u"Cinco"_s, u"Quanto é  3 mais  4 ?"_s, u"Seis"_s }
                << QStringList();
        QTest::newRow("another character's request stays")
                << u"calc Quanto é  3 mais  4 ?"_s
                << QStringList{ u"Mais"_s, u"Cinco"_s, u"Quanto é  3 mais  4 ?"_s, u"Seis"_s }
                << QStringList();
        QTest::newRow("every waiting request")
                << u"all"_s << QStringList()
                << QStringList{ u"skip: \"Mais\""_s, u"skip: \"Cinco\""_s,
                                u"skip: \"Quanto é  3 mais  4 ?\""_s, u"skip: \"Seis\""_s };
    }
    void stopDropsOnlyWaitingRequests()
    {
        QFETCH(QString, stop);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, skipped);
        LogCapture log;
        speech::Stage stage({ .window = false, .voice = false });
        Screen practice(stage, QPoint(50, 350)), calc(stage, QPoint(15, 350));
        QSignalSpy started(&stage, &speech::Stage::utteranceStarted);
        QSignalSpy done(&stage, &speech::Stage::requestDone);
        QHash<QString, speech::RequestId> request;
        const auto say = [&](Screen &screen, const QString &text) {
            request[text] = screen.assistant->Speak(text);
        };
        say(practice, u"Muito bem!"_s);
        say(calc, u"Mais"_s);
        say(calc, u"Cinco"_s);
        say(practice, u"Quanto é  3 mais  4 ?"_s);
        say(calc, u"Seis"_s);

        const QString who = stop.section(u' ', 0, 0);
        const QString which = stop.section(u' ', 1);
        Screen &screen = who == u"practice" ? practice : calc;
        if (who == u"all")
            stage.stopAll();
        else if (which.isEmpty())
            screen.assistant->Stop();
        else
            screen.assistant->Stop(request.value(which));

        QStringList waiting;
        for (const speech::QueuedUtterance &u : stage.pending())
            waiting << u.text;
        QCOMPARE(waiting, kept);
        QCOMPARE(log.withPrefix(u"skip: "_s), skipped);
        QCOMPARE(done.size(), skipped.size());
        for (const QList<QVariant> &d : std::as_const(done))
            QVERIFY(!stage.inQueue(d[0].value<speech::RequestId>()));
        QVERIFY(stage.inQueue(request[u"Muito bem!"_s]));

        for (int i = 0; i < 40 && stage.speaking(); ++i)
            clock.advance(0.5);
        QStringList said;
        for (const QList<QVariant> &st : std::as_const(started))
            said << st[0].toString();
        QCOMPARE(said, QStringList{ u"Muito bem!"_s } + kept);
        QCOMPARE(done.size(), 1 + kept.size() + skipped.size());
        QVERIFY(!stage.inQueue(request[u"Muito bem!"_s]));
    }

    // Cut drops a character's waiting requests like Stop, and ends the one being said at its next
    // word boundary, logged as a cut; other characters' requests stay. Without a voice the words
    // are timed on the text: "Quanto é  7 mais  2 ?" takes 2.19 s (as "sete" and "dois"), of
    // which "Quanto" is shown for the first 0.63 s.
    void cutEndsTheSentenceAtItsNextWord()
    {
        LogCapture log;
        speech::Stage stage({ .window = false, .voice = false });
        Screen practice(stage, QPoint(50, 350)), calc(stage, QPoint(15, 350));
        QSignalSpy finished(&stage, &speech::Stage::utteranceFinished);
        const QString question = u"Quanto é  7 mais  2 ?"_s;
        const speech::RequestId asked = practice.assistant->Speak(question);
        const speech::RequestId next = practice.assistant->Speak(u"Quanto é  3 mais  4 ?"_s);
        calc.assistant->Speak(u"Mais"_s);
        calc.assistant->Speak(u"Igual a "_s);
        clock.advance(0.4); // within "Quanto"

        calc.assistant->Cut(); // none of its own is being said: only its waiting ones go
        practice.assistant->Cut(next);
        QCOMPARE(log.withPrefix(u"skip: "_s),
                 (QStringList{ u"skip: \"Mais\""_s, u"skip: \"Igual a \""_s,
                               u"skip: \"Quanto é  3 mais  4 ?\""_s }));
        QVERIFY(log.withPrefix(u"cut: "_s).isEmpty());

        practice.assistant->Speak(u"Muito bem!"_s);
        practice.assistant->Cut(asked);
        QCOMPARE(log.withPrefix(u"cut: "_s), QStringList{ u"cut: \"Quanto é  7 mais  2 ?\""_s });
        QVERIFY(stage.inQueue(asked));
        clock.advance(0.2);
        QVERIFY(finished.isEmpty()); // "Quanto" is still being said
        clock.advance(0.05);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!stage.inQueue(asked));
        // What was asked after the cut comes at once.
        QCOMPARE(stage.pending().size(), 0);
        QVERIFY(stage.speaking());

        // A sentence of which nothing has been heard yet ends at once; a second cut asks nothing.
        practice.assistant->Cut();
        QCOMPARE(finished.size(), 2);
        QVERIFY(!stage.speaking());
        practice.assistant->Cut();
        QCOMPARE(log.withPrefix(u"cut: "_s).size(), 2);
    }

    // A screen that goes logs what it had still to say as skipped, like a Stop.
    void releaseLogsWhatItDrops()
    {
        LogCapture log;
        speech::Stage stage({ .window = false, .voice = false });
        Screen practice(stage), calc(stage, QPoint(15, 350));
        calc.assistant->Speak(u"Sete"_s);
        calc.assistant->Speak(u"Igual a "_s);
        practice.assistant->Speak(u"Calculadora"_s);
        calc.agent->release();
        QCOMPARE(log.withPrefix(u"skip: "_s), QStringList{ u"skip: \"Igual a \""_s });
        QCOMPARE(stage.pending().size(), 1);
        QCOMPARE(stage.pending().first().text, u"Calculadora"_s);
    }

    // Without a voice, an utterance lasts about as long as it would take to say it, on the
    // program's clock: a 5-second pause of a screen covers a short sentence.
    void silentUtteranceTimedOnProgramClock()
    {
        speech::Stage stage({ .window = false, .voice = false });
        Screen somar(stage);
        QSignalSpy finished(&stage, &speech::Stage::utteranceFinished);
        somar.assistant->Speak(u"Parabéns, você acertou!"_s);
        clock.advance(0.3);
        QCOMPARE(finished.size(), 0);
        QTimer::singleShot(0, this, [this] { clock.advance(5); });
        Pause(5);
        QCOMPARE(finished.size(), 1);
    }

    // The log lines an end-to-end test reads: one "speak:" per call, in order, as JSON strings;
    // the voice's reading when it differs; the start and end of each utterance.
    void logLines()
    {
        LogCapture log;
        speech::Stage stage({ .window = false, .voice = false });
        Screen somar(stage), calc(stage, QPoint(15, 350));
        somar.assistant->Speak(u"Olá\r\nAna"_s);
        calc.assistant->Speak(u" 2.5"_s);
        calc.assistant->Speak(u"Dividido por "_s);
        for (int i = 0; i < 40 && stage.speaking(); ++i)
            clock.advance(0.5);

        QCOMPARE(log.withPrefix(u"speak: "_s),
                 QStringList({ u"speak: \"Olá\\r\\nAna\""_s, u"speak: \" 2.5\""_s,
                               u"speak: \"Dividido por \""_s }));
        QCOMPARE(log.withPrefix(u"voice: "_s), QStringList({ u"voice: \" dois vírgula cinco\""_s }));
        const qsizetype speakAt = log.lines.indexOf(u"speak: \" 2.5\""_s);
        QCOMPARE(log.lines.value(speakAt + 1), u"voice: \" dois vírgula cinco\""_s);
        QCOMPARE(log.withPrefix(u"utterance "_s),
                 QStringList({ u"utterance start: \"Olá\\r\\nAna\""_s,
                               u"utterance end: \"Olá\\r\\nAna\""_s, u"utterance start: \" 2.5\""_s,
                               u"utterance end: \" 2.5\""_s, u"utterance start: \"Dividido por \""_s,
                               u"utterance end: \"Dividido por \""_s }));
    }

    // The character's window: above everything, never focused, and not a window that keeps the
    // program open; the screen the child types in keeps its focus while the character speaks.
    void characterWindowNeverTakesFocus()
    {
        QWidget screen;
        screen.setWindowTitle(u"Somar"_s);
        auto *answer = new QLineEdit(&screen);
        screen.show();
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        answer->setFocus();

        speech::Stage stage({ .window = true, .voice = false });
        speech::AgentControl agent(stage, &screen);
        speech::AgentCharacter *assistant = speech::setUpCharacter(agent, QPoint(350, 350));
        assistant->Speak(u"Quanto é  7 mais  2 ?"_s);

        QWidget *character = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"characterWindow"_s)
                character = w;
        QVERIFY(character);
        QTRY_VERIFY(character->isVisible());
        QCOMPARE(character->windowTitle(), u"Snapper"_s);
        // Left alone by window managers (a frame would take the clicks around it); only the
        // character's body takes the pointer, the balloon none of it.
        const Qt::WindowFlags flags = character->windowFlags();
        for (Qt::WindowType f : { Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                  Qt::WindowDoesNotAcceptFocus, Qt::X11BypassWindowManagerHint })
            QVERIFY(flags.testFlag(f));
        QVERIFY(!flags.testFlag(Qt::WindowTransparentForInput));
        QWidget *balloon = stageWidget(u"speechBalloon"_s);
        QVERIFY(balloon);
        QVERIFY(balloon->windowFlags().testFlag(Qt::WindowTransparentForInput));
        QVERIFY(balloon->windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
        QVERIFY(character->testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(character->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(!character->testAttribute(Qt::WA_QuitOnClose));

        QTest::qWait(100);
        QCOMPARE(QApplication::activeWindow(), &screen);
        QCOMPARE(QApplication::focusWidget(), answer);
    }

    // The balloon shows the text exactly as asked, next to the character where MoveTo put it, and
    // goes away shortly after the voice ends.
    void balloonShowsTextNextToCharacter()
    {
        speech::Stage stage({ .window = true, .voice = false });
        Screen calc(stage, QPoint(350, 450));
        calc.assistant->Speak(u"Muito bem!\r\nVamos de novo?"_s);
        QCOMPARE(speech::StageDiagnostics::balloonText(stage), u"Muito bem!\r\nVamos de novo?"_s);

        QWidget *character = nullptr, *balloon = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == u"characterWindow"_s)
                character = w;
            if (w->objectName() == u"speechBalloon"_s)
                balloon = w;
        }
        QVERIFY(character && balloon);
        QCOMPARE(character->geometry().topLeft() + QPoint(14, 14), QPoint(350, 450));
        QVERIFY(balloon->isVisible());
        QVERIFY(balloon->geometry().bottom() < character->geometry().center().y());
        QVERIFY(balloon->geometry().intersects(character->geometry().adjusted(0, -400, 0, 0)));

        for (int i = 0; i < 20 && stage.speaking(); ++i)
            clock.advance(0.5);
        QVERIFY(!stage.speaking());
        QTRY_VERIFY_WITH_TIMEOUT(!balloon->isVisible(), 5000);
    }

    // The balloon shows the question tidied (one blank between words, none before "?"), so it is
    // exactly as wide as the tidy text; the balloon, the log and the voice keep the exact text.
    void balloonTidiesBlanksForTheEye()
    {
        const auto balloonSize = [this](const QString &text) {
            speech::Stage stage({ .window = true, .voice = false });
            Screen somar(stage, QPoint(350, 450));
            somar.assistant->Speak(text);
            QSize size;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == u"speechBalloon"_s && w->isVisible())
                    size = w->size();
            [&] { QCOMPARE(speech::StageDiagnostics::balloonText(stage), text); }();
            for (int i = 0; i < 20 && stage.speaking(); ++i)
                clock.advance(0.5);
            return size;
        };
        LogCapture log;
        const QSize messy = balloonSize(u"Quanto é  6 mais  4 ?"_s);
        const QSize tidy = balloonSize(u"Quanto é 6 mais 4?"_s);
        QVERIFY(messy.isValid());
        QCOMPARE(messy, tidy);
        QCOMPARE(log.withPrefix(u"speak: "_s).value(0), u"speak: \"Quanto é  6 mais  4 ?\""_s);
    }

    // A character already on view walks to where the next screen wants it.
    void moveToGlidesToPosition()
    {
        speech::Stage stage({ .window = true, .voice = false });
        Screen somar(stage);
        QWidget *character = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"characterWindow"_s)
                character = w;
        QVERIFY(character);
        QTest::qWait(500); // it has appeared
        const QPoint from = character->pos();
        somar.assistant->MoveTo(50, 350);
        QTest::qWait(60);
        QVERIFY(character->pos() != from);
        QVERIFY(character->pos() != QPoint(50 - 14, 350 - 14));
        QTRY_COMPARE_WITH_TIMEOUT(character->pos(), QPoint(50 - 14, 350 - 14), 3000);
    }

    // When the last screen lets the character go it leaves the desktop; a screen replaced by the
    // next one (unload, then load) keeps it there.
    void characterLeavesWhenNoScreenHoldsIt()
    {
        speech::Stage stage({ .window = true, .voice = false });
        auto first = std::make_unique<Screen>(stage);
        QWidget *character = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"characterWindow"_s)
                character = w;
        QVERIFY(character);
        Screen next(stage, QPoint(350, 350));
        first.reset();
        QTest::qWait(800);
        QVERIFY(character->isVisible());
        next.agent->release();
        QTRY_VERIFY_WITH_TIMEOUT(!character->isVisible(), 3000);
    }

    // The character keeps clear of the window on view, and so does its balloon; the stage logs
    // where it put the character, which is where it stands.
    void characterAndBalloonClearOfWindow_data()
    {
        QTest::addColumn<QPoint>("request");
        QTest::addColumn<bool>("moved");
        QTest::newRow("asked onto the window") << QPoint(350, 350) << true;
        QTest::newRow("asked beside it") << QPoint(500, 120) << false;
    }
    void characterAndBalloonClearOfWindow()
    {
        QFETCH(QPoint, request);
        QFETCH(bool, moved);
        LogCapture log;
        speech::Stage stage({ .window = true, .voice = false });
        WindowScreen div(stage, QRect(151, 89, 310, 281), request);
        div.assistant->Speak(u"Quanto é  8 dividido por  2 ?"_s);
        QWidget *character = stageWidget(u"characterWindow"_s);
        QWidget *balloon = stageWidget(u"speechBalloon"_s);
        QVERIFY(character && balloon);
        QTRY_VERIFY(character->isVisible() && balloon->isVisible());

        const QRect frame = div.window->frameGeometry();
        const QRect art(character->geometry().topLeft() + QPoint(14, 14), QSize(150, 150));
        QTRY_COMPARE_WITH_TIMEOUT(
                log.withPrefix(u"place: "_s).value(log.withPrefix(u"place: "_s).size() - 1),
                u"place: %1,%2"_s.arg(art.x()).arg(art.y()), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!character->geometry().adjusted(14, 14, -14, -14).intersects(frame),
                                 3000);
        QCOMPARE(art.topLeft() != request, moved);
        QVERIFY(!balloon->geometry().intersects(frame));
        const QRect screen = character->screen()->availableGeometry();
        QVERIFY(screen.contains(balloon->geometry()));
        QVERIFY(screen.contains(character->geometry().adjusted(14, 14, -14, -14)));
    }

    // Wherever a screen asks for the character, it and its balloon stay within the screen's
    // available area, whatever its size and scale factor (this test also runs at
    // QT_SCALE_FACTOR=2, where the offscreen screen is 400x300 logical pixels).
    void keptOnTheScreen_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QPoint>("request");
        QTest::newRow("frmMulti") << QRect(150, 59, 310, 281) << QPoint(350, 450);
        QTest::newRow("FrmCalcular") << QRect(140, 114, 252, 257) << QPoint(15, 350);
        QTest::newRow("far off the bottom right") << QRect(151, 89, 310, 281) << QPoint(2000, 2000);
        QTest::newRow("off the top left") << QRect(151, 89, 310, 281) << QPoint(-300, -300);
    }
    void keptOnTheScreen()
    {
        QFETCH(QRect, window);
        QFETCH(QPoint, request);
        speech::Stage stage({ .window = true, .voice = false });
        WindowScreen screen(stage, window, request);
        screen.assistant->Speak(u"Quanto é  8 vezes  7 ?\r\nPense bem, sem pressa."_s);
        QWidget *character = stageWidget(u"characterWindow"_s);
        QWidget *balloon = stageWidget(u"speechBalloon"_s);
        QTRY_VERIFY(character->isVisible() && balloon->isVisible());
        const QRect area = character->screen()->availableGeometry();
        QTest::qWait(1300); // it has walked there
        const QRect art = character->geometry().adjusted(14, 14, -14, -14);
        QVERIFY2(area.contains(art),
                 qPrintable(QDebug::toString(art) + u" on "_s + QDebug::toString(area)));
        QVERIFY2(area.contains(balloon->geometry()), qPrintable(QDebug::toString(balloon->geometry())));
    }

    // With no window of the child's on view (minimised, or hidden), the character and its
    // balloon hide at once; the voice goes on. They come back with the window.
    void hidesWithTheWindow_data()
    {
        QTest::addColumn<bool>("minimise");
        QTest::newRow("window minimised") << true;
        QTest::newRow("window hidden") << false;
    }
    void hidesWithTheWindow()
    {
        QFETCH(bool, minimise);
        speech::Stage stage({ .window = true, .voice = false });
        WindowScreen div(stage, QRect(151, 89, 310, 281), QPoint(350, 350));
        QSignalSpy finished(&stage, &speech::Stage::utteranceFinished);
        div.assistant->Speak(u"Quanto é  8 dividido por  2 ?"_s);
        div.assistant->Speak(u"Muito bem!"_s);
        QWidget *character = stageWidget(u"characterWindow"_s);
        QWidget *balloon = stageWidget(u"speechBalloon"_s);
        QTRY_VERIFY(character->isVisible() && balloon->isVisible());

        if (minimise)
            div.window->showMinimized();
        else
            div.window->hide();
        QTRY_VERIFY_WITH_TIMEOUT(!character->isVisible() && !balloon->isVisible(), 1000);
        // At once: while the first sentence is still being said (the speech clock has not moved),
        // not when it ends.
        QVERIFY(stage.speaking());
        QVERIFY(finished.isEmpty());
        // Speech goes on unseen.
        for (int i = 0; i < 10 && finished.isEmpty(); ++i)
            clock.advance(0.5);
        QCOMPARE(finished.size(), 1);
        QVERIFY(stage.speaking());
        QTest::qWait(100);
        QVERIFY(!character->isVisible() && !balloon->isVisible());

        if (minimise)
            div.window->showNormal();
        else
            div.window->show();
        QTRY_VERIFY_WITH_TIMEOUT(character->isVisible(), 1000);
        QVERIFY(balloon->isVisible());
        QCOMPARE(speech::StageDiagnostics::balloonText(stage), u"Muito bem!"_s);
    }

    // A drag moves the character, the balloon with it, and it stays there until the next screen
    // change; a press and release without moving asks for the last sentence again.
    void dragMovesClickRepeats()
    {
        LogCapture log;
        speech::Stage stage({ .window = true, .voice = false });
        WindowScreen div(stage, QRect(151, 89, 310, 281), QPoint(500, 120));
        QWidget *character = stageWidget(u"characterWindow"_s);
        QTRY_VERIFY(character->isVisible());
        QTest::qWait(500); // it has appeared

        // Before any sentence, a click does nothing.
        pressAndRelease(character, {});
        QTest::qWait(50);
        QVERIFY(!stage.speaking());
        QVERIFY(log.withPrefix(u"repeat: "_s).isEmpty());

        div.assistant->Speak(u"Quanto é  8 dividido por  2 ?"_s);
        QWidget *balloon = stageWidget(u"speechBalloon"_s);
        QTRY_VERIFY(balloon->isVisible());
        const QPoint from = character->pos();
        const QRect balloonFrom = balloon->geometry();
        pressAndRelease(character, QPoint(60, 90));
        QCOMPARE(character->pos(), from + QPoint(60, 90));
        // The balloon has followed: its tail reaches the character where it stands now.
        QVERIFY(balloon->geometry() != balloonFrom);
        QVERIFY(balloon->geometry().intersects(character->geometry().adjusted(14, 14, -14, -14)));
        QCOMPARE(log.withPrefix(u"place: "_s).constLast(),
                 u"place: %1,%2"_s.arg(from.x() + 60 + 14).arg(from.y() + 90 + 14));
        QVERIFY(log.withPrefix(u"repeat: "_s).isEmpty());
        for (int i = 0; i < 20 && stage.speaking(); ++i)
            clock.advance(0.5);
        QVERIFY(!stage.speaking());

        // A click: the same sentence again, through the queue, logged as a repeat, not a Speak.
        QSignalSpy started(&stage, &speech::Stage::utteranceStarted);
        pressAndRelease(character, {});
        QCOMPARE(character->pos(), from + QPoint(60, 90));
        QCOMPARE(started.size(), 1);
        QCOMPARE(started[0][0].toString(), u"Quanto é  8 dividido por  2 ?"_s);
        QCOMPARE(log.withPrefix(u"repeat: "_s),
                 QStringList{ u"repeat: \"Quanto é  8 dividido por  2 ?\""_s });
        QCOMPARE(log.withPrefix(u"speak: "_s).size(), 1);
        // Clicks while it speaks: once more, in its turn behind what the screens asked; further
        // clicks before that one starts ask for nothing more.
        div.assistant->Speak(u"Muito bem!"_s);
        pressAndRelease(character, {});
        pressAndRelease(character, {});
        QCOMPARE(stage.pending().size(), 2);
        QCOMPARE(stage.pending()[0].text, u"Muito bem!"_s);
        QCOMPARE(stage.pending()[1].text, u"Quanto é  8 dividido por  2 ?"_s);

        // The next screen change moves it again.
        div.assistant->MoveTo(600, 300);
        QTRY_COMPARE_WITH_TIMEOUT(character->pos(), QPoint(600 - 14, 300 - 14), 3000);
    }

    // A character window closed from outside comes back with the next Show or Speak; meanwhile no
    // balloon points at it.
    void closedCharacterComesBack_data()
    {
        QTest::addColumn<bool>("bySpeak");
        QTest::newRow("next Speak") << true;
        QTest::newRow("next Show") << false;
    }
    void closedCharacterComesBack()
    {
        QFETCH(bool, bySpeak);
        speech::Stage stage({ .window = true, .voice = false });
        WindowScreen div(stage, QRect(151, 89, 310, 281), QPoint(500, 120));
        div.assistant->Speak(u"Divisão!"_s);
        QWidget *character = stageWidget(u"characterWindow"_s);
        QWidget *balloon = stageWidget(u"speechBalloon"_s);
        QTRY_VERIFY(character->isVisible() && balloon->isVisible());

        character->close();
        QVERIFY(!character->isVisible());
        QVERIFY(!balloon->isVisible());
        QCOMPARE(speech::StageDiagnostics::balloonText(stage), QString());
        for (int i = 0; i < 10 && stage.speaking(); ++i)
            clock.advance(0.5);

        if (bySpeak) {
            div.assistant->Speak(u"Quanto é  8 dividido por  2 ?"_s);
            QTRY_VERIFY(character->isVisible());
            QVERIFY(balloon->isVisible());
        } else {
            div.assistant->Show();
            QTRY_VERIFY(character->isVisible());
        }
        QTRY_COMPARE_WITH_TIMEOUT(character->pos(), QPoint(500 - 14, 120 - 14), 3000);
    }

    // For a screen reader the balloon is a tool tip named after what is being said, not a second
    // window beside the screen's.
    void balloonIsAToolTipNamedAfterItsText()
    {
        speech::Stage stage({ .window = true, .voice = false });
        WindowScreen calc(stage, QRect(140, 114, 252, 257), QPoint(15, 350));
        calc.assistant->Speak(u"Calculadora"_s);
        QWidget *balloon = stageWidget(u"speechBalloon"_s);
        QTRY_VERIFY(balloon->isVisible());
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(balloon);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::ToolTip);
        QCOMPARE(a->text(QAccessible::Name), u"Calculadora"_s);
        for (int i = 0; i < 10 && stage.speaking(); ++i)
            clock.advance(0.5);
        calc.assistant->Speak(u"Sete"_s);
        QTRY_COMPARE(a->text(QAccessible::Name), u"Sete"_s);
    }
};

QTEST_MAIN(TestStage)
#include "test_stage.moc"
