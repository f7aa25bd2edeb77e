// SPDX-License-Identifier: GPL-3.0-or-later
// The voice with and without a sound server. Uses the real voice; the sound server is a private
// PulseAudio with a null sink, started and stopped by this test (skipped where there is none).
#include "character/stage.h"
#include "character/stagediagnostics.h"
#include "characterfile/characterfile.h"
#include "voice/audiooutput.h"
#include "tests/common/privatepulse.h"
#include "tests/common/speechlog.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestAudioPaths : public QObject
{
    Q_OBJECT

    std::unique_ptr<LogCapture> capture;
    std::unique_ptr<PrivatePulse> pulse;

    qsizetype logged(const QString &line) const { return capture->lines.count(line); }
    qsizetype loggedStarting(const QString &prefix) const
    {
        return std::count_if(capture->lines.begin(), capture->lines.end(),
                             [&](const QString &l) { return l.startsWith(prefix); });
    }
    // Speaks `text` and waits for it to be over; returns how long it lasted.
    qint64 say(speech::Stage &stage, speech::AgentCharacter *assistant, const QString &text)
    {
        QSignalSpy finished(&stage, &speech::Stage::utteranceFinished);
        QElapsedTimer t;
        t.start();
        assistant->Speak(text);
        if (!finished.wait(20000))
            return -1;
        return t.elapsed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        pulse = std::make_unique<PrivatePulse>(); // only our own server, if any
        QVERIFY(pulse->valid());
        capture = std::make_unique<LogCapture>();
    }
    void cleanupTestCase()
    {
        pulse.reset();
        capture.reset();
    }
    void init() { capture->lines.clear(); }
    void cleanup()
    {
        pulse->kill();
        if (QTest::currentTestFailed())
            for (const QString &line : std::as_const(capture->lines))
                qInfo().noquote() << "speech log:" << line;
    }

    // No sound server: the program runs the same. Every utterance starts and ends, in order, and
    // lasts as long as its speech would.
    void noServer()
    {
        speech::Stage stage({ .window = false, .voice = true });
        QObject somarWindow, calcWindow;
        speech::AgentControl somar(stage, &somarWindow), calc(stage, &calcWindow);
        speech::AgentCharacter *a = speech::setUpCharacter(somar, std::nullopt);
        speech::AgentCharacter *b = speech::setUpCharacter(calc, QPoint(15, 350));
        QSignalSpy started(&stage, &speech::Stage::utteranceStarted);
        QSignalSpy finished(&stage, &speech::Stage::utteranceFinished);
        int audible = 0;
        speech::StageDiagnostics::setFirstAudioProbe(
                stage, [&](const QString &, qint64, qint64) { ++audible; });

        QElapsedTimer t;
        t.start();
        a->Speak(u"Vamos brincar um pouco com Soma!"_s);
        b->Speak(u"Igual a "_s);
        b->Speak(u" 1E+16"_s);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 30000);
        const qint64 took = t.elapsed();

        QCOMPARE(started.size(), 3);
        QCOMPARE(finished[0][0].toString(), u"Vamos brincar um pouco com Soma!"_s);
        QCOMPARE(finished[1][0].toString(), u"Igual a "_s);
        QCOMPARE(finished[2][0].toString(), u" 1E+16"_s);
        QCOMPARE(audible, 0);
        QCOMPARE(loggedStarting(u"audio: no server"_s), 1);
        QCOMPARE(loggedStarting(u"audio: connected"_s), 0);
        // About four seconds of speech: as long unheard as heard.
        QVERIFY2(took > 3000 && took < 12000, qPrintable(QString::number(took)));
    }

    // The mouth and the balloon follow the voice, also when nobody can hear it: the mouth takes
    // the shapes of the sounds, and the balloon shows the words as far as they have been said,
    // also where the voice was given its own spelling of a word (Pietro as "Pi|ét|ro", "|" the grapheme joiner).
    void mouthAndBalloonFollowVoiceWithoutSound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("wordEnds"); // some of the places the balloon stops
        const QString praise = u"Correto, parabéns!\r\nRealmente 7 mais 2 é 9"_s;
        QTest::newRow("praise") << praise
                                << QList<qsizetype>{ praise.indexOf(u"Correto,"_s) + 8, // with its comma
                                                     praise.indexOf(u'7') + 1 };
        const QString taps = u"Olá Pietro, 3 mais Leonardo"_s;
        QTest::newRow("words the voice gets with joiners")
                << taps << QList<qsizetype>{ taps.indexOf(u"Pietro,"_s) + 7, taps.indexOf(u'3') + 1 };
    }
    void mouthAndBalloonFollowVoiceWithoutSound()
    {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, wordEnds);
        speech::Stage stage({ .window = true, .voice = true });
        QObject window;
        speech::AgentControl agent(stage, &window);
        speech::AgentCharacter *assistant = speech::setUpCharacter(agent, QPoint(350, 350));
        QSignalSpy finished(&stage, &speech::Stage::utteranceFinished);
        assistant->Speak(text);
        QSet<int> mouths;
        QList<qsizetype> revealed;
        QElapsedTimer t;
        t.start();
        while (finished.isEmpty() && t.elapsed() < 20000) {
            mouths.insert(speech::StageDiagnostics::mouth(stage));
            const qsizetype r = speech::StageDiagnostics::balloonRevealed(stage);
            if (revealed.isEmpty() || revealed.last() != r)
                revealed << r;
            QTest::qWait(15);
        }
        QCOMPARE(finished.size(), 1);
        QVERIFY2(mouths.size() >= 4, qPrintable(QString::number(mouths.size())));
        QCOMPARE(speech::StageDiagnostics::mouth(stage), int(speech::Viseme::Rest));
        QCOMPARE(speech::StageDiagnostics::balloonText(stage), text);

        // Word by word: each step ends a word of the text, the numbers included, up to all of it.
        QVERIFY2(revealed.size() >= 5, qPrintable(QString::number(revealed.size())));
        for (qsizetype end : std::as_const(wordEnds))
            QVERIFY2(revealed.contains(end), qPrintable(QString::number(end)));
        for (qsizetype r : std::as_const(revealed))
            QVERIFY2(r == 0 || r == text.size() || text[r].isSpace(), qPrintable(text.first(r)));
        QCOMPARE(revealed.last(), text.size());
        QVERIFY(std::is_sorted(revealed.begin(), revealed.end()));
    }

    // While a screen reader speaks, the character's voice is silent, and each sentence still
    // takes its time; it is heard again from the first sentence after the screen reader stops.
    void silentWhileAScreenReaderSpeaks()
    {
        if (!PrivatePulse::available())
            QSKIP("no pulseaudio to play the sound server");
        QVERIFY(pulse->start());
        bool screenReader = true;
        speech::Stage stage({ .window = false, .voice = true, .screenReaderRunning = [&screenReader] {
                                 return screenReader;
                             } });
        QObject window;
        speech::AgentControl agent(stage, &window);
        speech::AgentCharacter *assistant = speech::setUpCharacter(agent, std::nullopt);
        QStringList heard;
        speech::StageDiagnostics::setFirstAudioProbe(
                stage, [&](const QString &text, qint64, qint64) { heard << text; });
        QVERIFY(say(stage, assistant, u"Quanto é  7 mais  2 ?"_s) > 800);
        QVERIFY(say(stage, assistant, u"Sete"_s) > 0);
        QVERIFY(heard.isEmpty());
        screenReader = false;
        QVERIFY(say(stage, assistant, u"Muito bem!"_s) > 300);
        QCOMPARE(heard, QStringList{ u"Muito bem!"_s });
    }

    // A sentence cut while it is said ends where the voice's next word would begin: the balloon
    // never shows a word begun after the cut, and what was asked after it follows at once.
    void cutEndsAtTheVoicesNextWord()
    {
        speech::Stage stage({ .window = true, .voice = true });
        QObject window;
        speech::AgentControl agent(stage, &window);
        speech::AgentCharacter *assistant = speech::setUpCharacter(agent, QPoint(350, 350));
        QSignalSpy started(&stage, &speech::Stage::utteranceStarted);
        QSignalSpy finished(&stage, &speech::Stage::utteranceFinished);
        const QString text = u"Correto, parabéns!\r\nRealmente 7 mais 2 é 9"_s;
        const speech::RequestId praise = assistant->Speak(text);
        const qsizetype firstWord = text.indexOf(u"Correto,"_s) + 8;
        QTRY_VERIFY_WITH_TIMEOUT(speech::StageDiagnostics::balloonRevealed(stage) >= firstWord, 10000);
        const qsizetype atCut = speech::StageDiagnostics::balloonRevealed(stage);
        assistant->Cut(praise);
        assistant->Speak(u"Calculadora"_s);
        QCOMPARE(capture->lines.filter(u"cut: "_s),
                 QStringList{ u"cut: \"Correto, parabéns!\\r\\nRealmente 7 mais 2 é 9\""_s });
        QElapsedTimer t;
        t.start();
        qsizetype shown = atCut;
        while (finished.isEmpty() && t.elapsed() < 5000) {
            shown = qMax(shown, speech::StageDiagnostics::balloonRevealed(stage));
            QTest::qWait(5);
        }
        QCOMPARE(finished.size(), 1);
        // The word being said is said to its end (a word lasts well under a second); a word that
        // began between the last look and the cut may be the one.
        QVERIFY2(t.elapsed() < 1500, qPrintable(QString::number(t.elapsed())));
        const qsizetype nextWordEnd =
                text.indexOf(u' ', atCut + 1) < 0 ? text.size() : text.indexOf(u' ', atCut + 1);
        QVERIFY2(shown <= nextWordEnd && shown < text.size(),
                 qPrintable(u"%1 of %2 shown, %3 at the cut"_s.arg(shown).arg(text.size()).arg(atCut)));
        QCOMPARE(started.size(), 2);
        QCOMPARE(started[1][0].toString(), u"Calculadora"_s);
    }

    // The mouth and the balloon begin with the sound, not when the voice hands it to the server:
    // while the device sleeps nothing of the sentence shows; when it wakes, it is heard and shown.
    void mouthAndBalloonWaitForTheSound()
    {
        if (!PrivatePulse::available() || QStandardPaths::findExecutable(u"pactl"_s).isEmpty())
            QSKIP("no pulseaudio and pactl to play the sound server");
        QVERIFY(pulse->start());
        speech::Stage stage({ .window = true, .voice = true });
        QObject window;
        speech::AgentControl agent(stage, &window);
        speech::AgentCharacter *assistant = speech::setUpCharacter(agent, QPoint(350, 350));
        QStringList heard;
        speech::StageDiagnostics::setFirstAudioProbe(
                stage, [&](const QString &text, qint64, qint64) { heard << text; });
        const auto sleepDevice = [](bool sleep) {
            QProcess pactl;
            pactl.start(u"pactl"_s, { u"suspend-sink"_s, u"testsink"_s, sleep ? u"1"_s : u"0"_s });
            return pactl.waitForFinished(5000) && pactl.exitCode() == 0;
        };
        QVERIFY(say(stage, assistant, u"Um"_s) > 0);
        QCOMPARE(heard, QStringList{ u"Um"_s });
        const int resting = speech::StageDiagnostics::mouth(stage);

        QVERIFY(sleepDevice(true));
        QSignalSpy finished(&stage, &speech::Stage::utteranceFinished);
        const QString text = u"Sete mais dois"_s;
        assistant->Speak(text);
        // Long enough for the voice to have made the sentence and handed it over; short of the
        // two seconds after which the stage goes on without the sound.
        for (int i = 0; i < 25; ++i) {
            QTest::qWait(20);
            QCOMPARE(heard.size(), 1);
            QVERIFY(!speech::StageDiagnostics::begun(stage));
            QCOMPARE(speech::StageDiagnostics::mouth(stage), resting);
            QVERIFY(speech::StageDiagnostics::balloonText(stage) != text);
        }
        QCOMPARE(loggedStarting(u"audio: no"_s), 0);

        QVERIFY(sleepDevice(false));
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 2, 5000);
        QCOMPARE(heard.last(), text);
        QCOMPARE(speech::StageDiagnostics::balloonText(stage), text);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished[0][0].toString(), text);
    }

    // A sound server without any output device: the same as no server for the child.
    void serverWithoutDevice()
    {
        if (!PrivatePulse::available())
            QSKIP("no pulseaudio to play the sound server");
        QVERIFY(pulse->start(false));
        speech::Stage stage({ .window = false, .voice = true });
        QObject window;
        speech::AgentControl agent(stage, &window);
        speech::AgentCharacter *assistant = speech::setUpCharacter(agent, std::nullopt);
        int audible = 0;
        speech::StageDiagnostics::setFirstAudioProbe(
                stage, [&](const QString &, qint64, qint64) { ++audible; });
        QVERIFY(say(stage, assistant, u"Quanto é  7 mais  2 ?"_s) > 800);
        QVERIFY(say(stage, assistant, u"Muito bem!"_s) > 300);
        QCOMPARE(audible, 0);
        QCOMPARE(loggedStarting(u"audio: connected"_s), 1);
        QCOMPARE(loggedStarting(u"audio: no device"_s), 1);

        // A device plugged in later is used for the next utterance.
        if (QStandardPaths::findExecutable(u"pactl"_s).isEmpty())
            return;
        QProcess pactl;
        pactl.start(u"pactl"_s, { u"load-module"_s, u"module-null-sink"_s, u"sink_name=late"_s });
        QVERIFY(pactl.waitForFinished(5000));
        QCOMPARE(pactl.exitCode(), 0);
        QVERIFY(say(stage, assistant, u"Sete"_s) > 0);
        QCOMPARE(audible, 1);
        QCOMPARE(loggedStarting(u"audio: connected"_s), 2);
    }

    // A server that appears later is used; one that dies mid-sentence leaves the sentence to end
    // unheard; when it comes back it is used again.
    void serverAppearsDiesAndComesBack()
    {
        if (!PrivatePulse::available())
            QSKIP("no pulseaudio to play the sound server");

        speech::Stage stage({ .window = false, .voice = true });
        QObject window;
        speech::AgentControl agent(stage, &window);
        speech::AgentCharacter *assistant = speech::setUpCharacter(agent, std::nullopt);
        QStringList heard;
        speech::StageDiagnostics::setFirstAudioProbe(
                stage, [&](const QString &text, qint64, qint64) { heard << text; });

        QVERIFY(say(stage, assistant, u"Um"_s) > 0);
        QCOMPARE(loggedStarting(u"audio: no server"_s), 1);
        QVERIFY(heard.isEmpty());

        QVERIFY(pulse->start());
        QVERIFY(say(stage, assistant, u"Dois"_s) > 0);
        QCOMPARE(heard, QStringList({ u"Dois"_s }));
        QCOMPARE(loggedStarting(u"audio: connected"_s), 1);

        // The server goes away while a long sentence is being played.
        QSignalSpy finished(&stage, &speech::Stage::utteranceFinished);
        const QString longer = u"Vamos brincar um pouco com Soma! Quanto é sete mais dois? Muito bem!"_s;
        assistant->Speak(longer);
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 2, 5000);
        QTest::qWait(600);
        QVERIFY(finished.isEmpty());
        pulse->kill();
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished[0][0].toString(), longer);
        QTRY_COMPARE(loggedStarting(u"audio: lost"_s), 1);

        QVERIFY(say(stage, assistant, u"Três"_s) > 0);
        QCOMPARE(heard.size(), 2);
        QCOMPARE(loggedStarting(u"audio: no server"_s), 2);

        QVERIFY(pulse->start());
        QVERIFY(say(stage, assistant, u"Quatro"_s) > 0);
        QCOMPARE(heard.last(), u"Quatro"_s);
        QCOMPARE(loggedStarting(u"audio: connected"_s), 2);
    }

    // The back-off, on a clock of its own: each unanswered attempt doubles the time to the next, up
    // to thirty seconds; an answer (or a refusal, which the output treats the same) ends it.
    void backoffAfterUnansweredAttempts()
    {
        speech::ServerBackoff backoff;
        QVERIFY(!backoff.holding());
        QVERIFY(backoff.mayTry(0));
        qint64 now = 100'000;
        QList<qint64> waits;
        for (int attempt = 0; attempt < 7; ++attempt) {
            backoff.unanswered(now);
            QVERIFY(backoff.holding());
            QVERIFY(!backoff.mayTry(backoff.retryAtMs() - 1));
            QVERIFY(backoff.mayTry(backoff.retryAtMs()));
            waits << backoff.retryAtMs() - now;
            now = backoff.retryAtMs() + 1500; // the next attempt goes unanswered too
        }
        QCOMPARE(waits, QList<qint64>({ 2000, 4000, 8000, 16000, 30000, 30000, 30000 }));
        backoff.answered();
        QVERIFY(!backoff.holding());
        QVERIFY(backoff.mayTry(now));
        backoff.unanswered(now);
        QCOMPARE(backoff.retryAtMs() - now, 2000); // starts again from the first wait
    }

    // A server that takes the connection and never answers: the first sentence waits for it once,
    // every later one begins at its turn, unheard, while the server is tried again less and less
    // often; once a server answers there, the sentences are heard again.
    void serverThatNeverAnswers()
    {
        if (!PrivatePulse::available() || QStandardPaths::findExecutable(u"pactl"_s).isEmpty())
            QSKIP("no pulseaudio to play the sound server");
        auto hanging = std::make_unique<UnansweringServer>();
        QVERIFY(hanging->port());
        const QByteArray server = qgetenv("PULSE_SERVER");
        const auto restore = qScopeGuard([&] { qputenv("PULSE_SERVER", server); });
        qputenv("PULSE_SERVER", hanging->address());

        speech::Stage stage({ .window = false, .voice = true });
        QObject window;
        speech::AgentControl agent(stage, &window);
        speech::AgentCharacter *assistant = speech::setUpCharacter(agent, std::nullopt);
        QStringList heard;
        speech::StageDiagnostics::setFirstAudioProbe(
                stage, [&](const QString &text, qint64, qint64) { heard << text; });
        // For each sentence, how long after its turn it began.
        QElapsedTimer clock;
        clock.start();
        QList<qint64> turns, waits;
        connect(&stage, &speech::Stage::utteranceStarted, this, [&] { turns << clock.elapsed(); });
        QSignalSpy finished(&stage, &speech::Stage::utteranceFinished);
        const auto sayAll = [&](const QStringList &texts) {
            finished.clear();
            for (const QString &text : texts)
                assistant->Speak(text);
            while (finished.size() < texts.size() && clock.elapsed() < 120000) {
                if (waits.size() < turns.size() && speech::StageDiagnostics::begun(stage))
                    waits << clock.elapsed() - turns.last();
                QTest::qWait(1);
            }
            return finished.size() == texts.size() && waits.size() == turns.size();
        };

        QVERIFY(sayAll({ u"Um"_s, u"Dois"_s, u"Três"_s, u"Quatro"_s, u"Cinco"_s, u"Seis"_s, u"Sete"_s }));
        qInfo() << "waits with a server that never answers (ms):" << waits;
        QVERIFY(heard.isEmpty());
        QVERIFY2(waits[0] >= 1000, "the first sentence waits for the connection");
        for (qsizetype i = 1; i < waits.size(); ++i)
            QVERIFY2(waits[i] < 1000, qPrintable(u"sentence %1 waited %2 ms"_s.arg(i).arg(waits[i])));
        // One connection for each sentence before; now one, and another after two seconds.
        QVERIFY2(hanging->connections() <= 3, qPrintable(QString::number(hanging->connections())));
        QCOMPARE(loggedStarting(u"audio: no server"_s), 1);

        // A server answers there again: it is found in the background, and heard from the next
        // sentence on; no sentence waits for it.
        const quint16 port = hanging->port();
        hanging.reset();
        QVERIFY(pulse->start());
        QVERIFY(pulse->listenOnTcp(port));
        qsizetype said = 0;
        while (heard.isEmpty() && clock.elapsed() < 100000 && sayAll({ u"Oito"_s }))
            ++said;
        QCOMPARE(heard, QStringList{ u"Oito"_s });
        QVERIFY(sayAll({ u"Nove"_s }));
        QCOMPARE(heard.last(), u"Nove"_s);
        qInfo() << "sentences unheard after the server came back:" << said - 1 << "waits (ms):" << waits;
        for (qsizetype i = 1; i < waits.size(); ++i)
            QVERIFY2(waits[i] < 1000, qPrintable(u"sentence %1 waited %2 ms"_s.arg(i).arg(waits[i])));
        QCOMPARE(loggedStarting(u"audio: connected"_s), 1);
    }
};

QTEST_MAIN(TestAudioPaths)
#include "test_audiopaths.moc"
