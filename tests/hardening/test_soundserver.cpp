// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program with its real voice and character window while the sound server comes and
// goes: none at the start, one started later, killed in the middle of a sentence, started again;
// with a server that takes the connection and never answers; and with one that takes streams and
// never starts them. Throughout, the program goes on taking answers, every sentence shows in the
// balloon and comes to its end, and once a server is there again the next sentences are heard. The
// server is a private PulseAudio with a null sink, started and killed by this test by its own
// process id, or a private PipeWire.
#include "tests/common/wholeprogram.h"

#include "character/stagediagnostics.h"
#include "tests/common/privatepulse.h"
#include "tests/common/speechlog.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <memory>

namespace {

// A right answer, or a wrong one, typed into the addition screen.
void answer(WholeProgram &p, bool right)
{
    QLineEdit *box = p.answerBox(u"frmSomar"_s);
    WholeProgram::click(box);
    WholeProgram::type(box, right ? p.rightAnswer(u"frmSomar"_s) : u"x"_s);
    WholeProgram::key(box, Qt::Key_Return);
}

// The whole program with its voice and character window; the test moves the clock itself, in step
// with the sound.
ProgramOptions voicedProgram()
{
    speech::StageOptions stage;
    stage.window = true;
    stage.voice = true;
    return { .stage = stage, .pausesPass = false };
}

// For each sentence the program says, how long (real milliseconds) after its turn it began, with
// its sound or its silent clock; and those whose sound reached a server. The program's clock runs
// ten times faster than the real one, so that the feedback pauses go by quickly.
struct SentenceWaits
{
    explicit SentenceWaits(WholeProgram &program) : p(program)
    {
        clock.start();
        QObject::connect(&p.stage, &speech::Stage::utteranceStarted, &look, [this](const QString &text) {
            started << text;
            turns << clock.elapsed();
        });
        QObject::connect(&look, &QTimer::timeout, [this] {
            if (waits.size() < turns.size() && speech::StageDiagnostics::begun(p.stage))
                waits << clock.elapsed() - turns.last();
        });
        look.start(1);
        speech::StageDiagnostics::setFirstAudioProbe(
                p.stage, [this](const QString &text, qint64, qint64) { heard << text; });
        QObject::connect(&time, &QTimer::timeout, [this] { p.clock.advance(0.1); });
        time.start(10);
    }
    bool allSaid() const { return !p.stage.speaking() && p.stage.pending().isEmpty(); }
    // The child gives her name; true once the greeting and the first question have been said.
    bool greeted()
    {
        p.start(u"Ana"_s, WholeProgram::NameEntry::Pasted);
        return QTest::qWaitFor([this] { return allSaid(); }, 60000);
    }
    // An answer; true once the feedback and the next question have been said. `feedback` is
    // where the feedback is in `started`.
    bool answered(bool right)
    {
        feedback = started.size();
        answer(p, right);
        return QTest::qWaitFor([this] { return started.size() >= feedback + 2 && allSaid(); }, 60000);
    }
    // No sentence but the first waited a second for its turn.
    bool onlyTheFirstWaited() const
    {
        for (qsizetype i = 1; i < waits.size(); ++i)
            if (waits[i] >= 1000) {
                qWarning().noquote() << u"“%1” waited %2 ms"_s.arg(started[i]).arg(waits[i]);
                return false;
            }
        return waits.size() == turns.size() && !waits.isEmpty() && waits[0] >= 1000;
    }

    WholeProgram &p;
    QElapsedTimer clock;
    QStringList started, heard;
    QList<qint64> turns, waits;
    qsizetype feedback = 0;
    QTimer look, time;
};

} // namespace

class TestSoundServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivatePulse> pulse;

private Q_SLOTS:
    void initTestCase()
    {
        if (!PrivatePulse::available())
            QSKIP("no pulseaudio to play the sound server");
        pulse = std::make_unique<PrivatePulse>();
        QVERIFY(pulse->valid());
    }
    void cleanupTestCase() { pulse.reset(); }

    void serverComesAndGoes()
    {
        WholeProgram p(voicedProgram());

        // What the child sees and hears: each sentence as it starts, each sentence that has come to
        // its end, with the balloon's text then (it comes up with the sound, or with the silent
        // clock, and stays a while after), and each one whose sound reached a server.
        QStringList started, balloons, finished, heard;
        connect(&p.stage, &speech::Stage::utteranceStarted, this,
                [&](const QString &text) { started << text; });
        connect(&p.stage, &speech::Stage::utteranceFinished, this, [&](const QString &text) {
            finished << text;
            balloons << speech::StageDiagnostics::balloonText(p.stage);
        });
        speech::StageDiagnostics::setFirstAudioProbe(
                p.stage, [&](const QString &text, qint64, qint64) { heard << text; });

        // The program's clock runs ten times faster than the real one, so that the feedback pauses
        // go by quickly; sound plays in real time.
        QTimer time;
        connect(&time, &QTimer::timeout, this, [&] { p.clock.advance(0.1); });
        time.start(10);
        const auto allSaid = [&] { return !p.stage.speaking() && p.stage.pending().isEmpty(); };
        const auto everyBalloonShowedItsSentence = [&] {
            QCOMPARE(balloons, started);
            QCOMPARE(finished, started);
        };

        // No sound server: the welcome is spoken unheard, in the balloon, to its end.
        p.start(u"Ana"_s, WholeProgram::NameEntry::Pasted);
        QTRY_VERIFY_WITH_TIMEOUT(allSaid(), 60000);
        QCOMPARE(started.value(0), u"Qual o seu nome?"_s);
        QCOMPARE(started.value(1), u"Olá Ana. Eu sou o Bolachim."_s);
        QVERIFY(started.size() >= 4);
        everyBalloonShowedItsSentence();
        QVERIFY(heard.isEmpty());

        // A server comes: the next sentences are heard.
        QVERIFY(pulse->start());
        qsizetype mark = started.size();
        answer(p, true);
        QTRY_VERIFY_WITH_TIMEOUT(started.size() >= mark + 2 && allSaid(), 60000);
        QVERIFY2(started[mark].startsWith(u"Correto, parabéns!"), qPrintable(started[mark]));
        QVERIFY(heard.contains(started[mark]));
        QVERIFY(heard.contains(started[mark + 1])); // the next question
        everyBalloonShowedItsSentence();

        // The server dies in the middle of the praise: the praise still ends, the program goes on
        // taking answers, and what it says from then on shows but is not heard.
        mark = started.size();
        const qsizetype heardBefore = heard.size();
        answer(p, true);
        QTRY_VERIFY_WITH_TIMEOUT(heard.size() > heardBefore, 20000);
        QTest::qWait(400);
        QCOMPARE(started.size(), mark + 1); // the praise is being said
        QCOMPARE(finished.size(), mark);
        pulse->kill();
        QTRY_VERIFY_WITH_TIMEOUT(started.size() >= mark + 2 && allSaid(), 60000);
        const qsizetype heardAfterTheKill = heard.size();
        const qsizetype unheard = started.size();
        answer(p, false);
        QTRY_VERIFY_WITH_TIMEOUT(started.size() >= unheard + 2 && allSaid(), 60000);
        QVERIFY2(started[unheard].startsWith(u"Não, o valor correto é "), qPrintable(started[unheard]));
        QCOMPARE(heard.size(), heardAfterTheKill);
        everyBalloonShowedItsSentence();

        // The server comes back: heard again.
        QVERIFY(pulse->start());
        mark = started.size();
        answer(p, false);
        QTRY_VERIFY_WITH_TIMEOUT(started.size() >= mark + 2 && allSaid(), 60000);
        QVERIFY(heard.contains(started[mark]));
        everyBalloonShowedItsSentence();
        QCOMPARE(p.visibleScreens(), QStringList{ u"frmSomar"_s });
        QVERIFY(!programEnding());
    }

    // A server that takes the connection and never answers: the first sentence waits for it, and
    // no other: the greeting, the praise and the next question each begin at their turn, unheard.
    void serverThatNeverAnswers()
    {
        UnansweringServer hanging;
        QVERIFY(hanging.port());
        const QByteArray server = qgetenv("PULSE_SERVER");
        const auto restore = qScopeGuard([&] { qputenv("PULSE_SERVER", server); });
        qputenv("PULSE_SERVER", hanging.address());

        WholeProgram p(voicedProgram());
        SentenceWaits sentences(p);
        QVERIFY(sentences.greeted());
        QVERIFY(sentences.answered(true));
        QVERIFY2(sentences.started[sentences.feedback].startsWith(u"Correto, parabéns!"),
                 qPrintable(sentences.started[sentences.feedback]));

        qInfo() << "waits (ms):" << sentences.waits;
        QVERIFY(sentences.onlyTheFirstWaited());
        QVERIFY(sentences.heard.isEmpty());
        QVERIFY2(hanging.connections() <= 3, qPrintable(QString::number(hanging.connections())));
    }

    // A server that takes the connection and every stream, and never starts one: PipeWire and
    // pipewire-pulse with no session manager, as a crashed wireplumber leaves them. The first
    // sentence waits for its stream, no other; the log says why, once; when the session manager
    // comes, the sound comes back without a sentence waiting for it; and when it crashes, no
    // sentence waits for the stream it left.
    void serverThatNeverStartsAStream()
    {
        if (!PrivatePipeWire::available())
            QSKIP("no pipewire, pipewire-pulse, wireplumber and dbus-daemon to play the sound "
                  "server");
        const QByteArray server = qgetenv("PULSE_SERVER");
        const auto restore = qScopeGuard([&] { qputenv("PULSE_SERVER", server); });
        PrivatePipeWire pipeWire;
        QVERIFY(pipeWire.valid());
        QVERIFY(pipeWire.start(false));
        LogCapture log;
        const auto neverStart = [&] { return log.warnings.filter(u"audio: streams never start"_s); };

        WholeProgram p(voicedProgram());
        SentenceWaits sentences(p);
        QVERIFY(sentences.greeted());
        QVERIFY(sentences.answered(true));
        qInfo() << "waits without a session manager (ms):" << sentences.waits;
        QVERIFY(sentences.onlyTheFirstWaited());
        QVERIFY(sentences.heard.isEmpty());
        QCOMPARE(neverStart().size(), 1);

        // The session manager comes: the program finds out in the background (30 s after its last
        // attempt at the latest), and the sentences are heard again, on the null sink too.
        QVERIFY(pipeWire.startSessionManager());
        QVERIFY(pipeWire.record());
        QElapsedTimer since;
        since.start();
        while (sentences.heard.isEmpty() && pipeWire.sessionManagerRunning() && since.elapsed() < 45000)
            QVERIFY(sentences.answered(true));
        QVERIFY2(!sentences.heard.isEmpty(),
                 pipeWire.sessionManagerRunning() ? "no sound with the session manager there"
                                                  : "wireplumber ended (its log is above)");
        QVERIFY(sentences.answered(false));
        QVERIFY(sentences.heard.contains(sentences.started[sentences.feedback]));
        QVERIFY(sentences.heard.contains(sentences.started[sentences.feedback + 1]));
        qInfo() << "waits (ms):" << sentences.waits << "heard:" << sentences.heard;
        QVERIFY(sentences.onlyTheFirstWaited());
        QTRY_VERIFY_WITH_TIMEOUT(pipeWire.loudestSince(0) > 1000, 5000);
        QCOMPARE(neverStart().size(), 1);
        QVERIFY(!log.withPrefix(u"audio: connected"_s).isEmpty());
        QVERIFY(pipeWire.sessionManagerRunning());

        // The session manager crashes. The stream kept ready for the next sentence is linked to
        // nothing now and takes nothing: that sentence goes on silently once that is clear, not
        // after its whole length and more, and no later one waits.
        pipeWire.killSessionManager();
        QVERIFY(sentences.answered(true));
        QVERIFY(sentences.answered(false));
        qInfo() << "waits (ms):" << sentences.waits;
        QVERIFY(sentences.onlyTheFirstWaited());
        QCOMPARE(neverStart().size(), 2);
        QCOMPARE(log.withPrefix(u"audio: playback stalled"_s), QStringList());
    }
};

QTEST_MAIN(TestSoundServer)
#include "test_soundserver.moc"
