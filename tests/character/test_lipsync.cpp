// SPDX-License-Identifier: GPL-3.0-or-later
// The mouth against the sound: the character's mouth shapes, read frame by frame, moved only while
// the voice is heard, starting and stopping within one frame of the sound. Uses the real voice and
// a private PulseAudio with a null sink, whose monitor is recorded with parec (skipped where either
// is missing).
#include "character/stage.h"
#include "character/stagediagnostics.h"
#include "characterfile/characterfile.h"
#include "tests/common/privatepulse.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <limits>
#include <cstdlib>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

using namespace Qt::StringLiterals;

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

qint64 steadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

// How long a frame of the character's animation lasts.
constexpr qint64 frameMs = 33;
// The recorder reads the null sink's monitor in blocks of about 10 ms (its latency). A sound is
// dated by its place in the recording, not by when its block happened to be read: on a busy
// machine the reading thread runs late, the server's clock does not.
constexpr qint64 recorderMs = 15;
constexpr qint64 sampleRate = 22050;
// The null sink makes its samples this far ahead of playing them (the latency the recorder asks
// for): its monitor hands a sample over that long before it is heard.
constexpr qint64 aheadMs = 10;

// Records the null sink's monitor on a thread of its own. Each sample is dated by the steady clock
// from its place in the recording: the recording began at the earliest time that every read since
// the last forget() allows (a sample cannot have been read before it was made).
class MonitorRecorder
{
public:
    ~MonitorRecorder() { stop(); }

    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const char *argv[] = { "parec",
                               "-d",
                               "testsink.monitor",
                               "--latency-msec=10",
                               "--raw",
                               "--format=s16le",
                               "--rate=22050",
                               "--channels=1",
                               nullptr };
        const int failed =
                posix_spawnp(&m_pid, "parec", &actions, nullptr, const_cast<char **>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (failed) {
            close(fds[0]);
            m_pid = 0;
            return false;
        }
        m_fd = fds[0];
        m_reader = std::thread([this] {
            qint16 samples[2048];
            ssize_t n;
            while ((n = read(m_fd, samples, sizeof samples)) > 0) {
                const qint64 now = steadyUs();
                std::lock_guard lock(m_lock);
                const qint64 count = n / 2;
                for (qint64 i = 0; i < count; ++i) {
                    if (std::abs(int(samples[i])) > 655) {
                        if (m_firstLoud < 0)
                            m_firstLoud = m_samples + i;
                        m_lastLoud = m_samples + i + 1;
                    }
                }
                m_samples += count;
                // The last sample read was made at `now` at the latest; a read that comes late
                // (the machine busy) only gives a later bound, so the earliest bound is kept.
                m_startUs = qMin(m_startUs, now - m_samples * 1000000 / sampleRate);
                ++m_blocks;
            }
        });
        return true;
    }
    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }
    int blocks() const
    {
        std::lock_guard lock(m_lock);
        return m_blocks;
    }
    void forget()
    {
        std::lock_guard lock(m_lock);
        m_firstLoud = m_lastLoud = -1;
        // Dated afresh from the reads to come: until a stream asks for a short latency the null
        // sink makes its samples in long blocks, ahead of time.
        m_startUs = std::numeric_limits<qint64>::max();
    }
    // When the sound began and ended, in steady milliseconds; -1 when nothing was heard.
    std::pair<qint64, qint64> loud() const
    {
        std::lock_guard lock(m_lock);
        if (m_firstLoud < 0)
            return { -1, -1 };
        const auto at = [this](qint64 sample) {
            return (m_startUs + sample * 1000000 / sampleRate) / 1000 + aheadMs;
        };
        return { at(m_firstLoud), at(m_lastLoud) };
    }

private:
    pid_t m_pid = 0;
    int m_fd = -1;
    std::thread m_reader;
    mutable std::mutex m_lock;
    // Loud samples, counted from the start of the recording.
    qint64 m_firstLoud = -1, m_lastLoud = -1;
    qint64 m_samples = 0;
    // When the recording's first sample was made (steady microseconds).
    qint64 m_startUs = std::numeric_limits<qint64>::max();
    int m_blocks = 0;
};

} // namespace

class TestLipSync : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivatePulse> pulse;
    MonitorRecorder recorder;

private Q_SLOTS:
    void initTestCase()
    {
        pulse = std::make_unique<PrivatePulse>(); // only our own server
        QVERIFY(pulse->valid());
        if (!PrivatePulse::available() || QStandardPaths::findExecutable(u"parec"_s).isEmpty())
            QSKIP("no pulseaudio and parec to play and record the voice");
        QVERIFY(pulse->start());
        QVERIFY(recorder.start());
        // The recorder is reading (the null sink renders nothing until a stream asks for it, so
        // the first blocks come with the first sound; give it a moment to attach).
        QTest::qWait(300);
    }
    void cleanupTestCase()
    {
        recorder.stop();
        pulse.reset();
    }

    void mouthMovesWithTheSound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a first k, whose silence is left out") << u"Qual o seu nome?"_s;
        QTest::newRow("two sentences with a pause between them")
                << u"Correto, parabéns!\r\nRealmente 7 mais 2 é 9"_s;
        QTest::newRow("one short word") << u"Sete"_s;
    }
    void mouthMovesWithTheSound()
    {
        QFETCH(QString, text);
        speech::Stage stage({ .window = true, .voice = true });
        QObject window;
        speech::AgentControl agent(stage, &window);
        speech::AgentCharacter *assistant = speech::setUpCharacter(agent, QPoint(350, 350));
        QSignalSpy finished(&stage, &speech::Stage::utteranceFinished);
        // The voice loaded and the connection made, as in the program once it has said a word.
        assistant->Speak(u"Olá"_s);
        QVERIFY(finished.wait(20000));
        QTest::qWait(400);
        finished.clear();
        recorder.forget();

        // Every frame's mouth, read as it is shown.
        struct Frame
        {
            qint64 ms;
            int mouth;
        };
        QList<Frame> frames;
        QTimer reader;
        reader.setTimerType(Qt::PreciseTimer);
        connect(&reader, &QTimer::timeout, this, [&] {
            const int mouth = speech::StageDiagnostics::mouth(stage);
            if (frames.isEmpty() || frames.last().mouth != mouth)
                frames.append({ steadyMs(), mouth });
        });
        reader.start(2);
        const qint64 spoken = steadyMs();
        assistant->Speak(text);
        QVERIFY(finished.wait(20000));
        QTest::qWait(300); // the last blocks of the recording
        reader.stop();

        const auto [soundFrom, soundTo] = recorder.loud();
        QVERIFY2(soundFrom > 0, "nothing was heard");
        qint64 moveFrom = -1, moveTo = -1;
        for (const Frame &f : std::as_const(frames)) {
            if (f.mouth == int(speech::Viseme::Rest))
                continue;
            if (moveFrom < 0)
                moveFrom = f.ms;
            moveTo = f.ms;
        }
        QVERIFY2(moveFrom > 0, "the mouth never moved");
        // The shape shown last goes when the mouth comes to rest.
        for (const Frame &f : std::as_const(frames))
            if (f.ms > moveTo && f.mouth == int(speech::Viseme::Rest)) {
                moveTo = f.ms;
                break;
            }
        const QString times = u"Speak at 0; sound %1 to %2 ms; mouth moving %3 to %4 ms"_s.arg(
                QString::number(soundFrom - spoken), QString::number(soundTo - spoken),
                QString::number(moveFrom - spoken), QString::number(moveTo - spoken));
        qInfo().noquote() << times;
        QVERIFY2(moveFrom >= soundFrom - recorderMs && moveFrom <= soundFrom + frameMs + recorderMs,
                 qPrintable(u"the mouth started apart from the sound: "_s + times));
        QVERIFY2(moveTo >= soundTo - frameMs - recorderMs && moveTo <= soundTo + frameMs + recorderMs,
                 qPrintable(u"the mouth stopped apart from the sound: "_s + times));
    }
};

QTEST_MAIN(TestLipSync)
#include "test_lipsync.moc"
