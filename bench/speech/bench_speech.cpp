// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the speaking character: time from Speak to the first audio buffer handed to the
// sound server, for the program's typical sentences. Run it with bench/speech/run, which starts a
// private sound server with a null sink; it prints a markdown table.
//
// Baselines, measured in the same run: for a sentence, the time espeak-ng needs to synthesise the
// whole of it (what a voice that makes the sentence before playing it would wait at least); for the
// first sentence after start-up, a fresh process that only loads espeak-ng and synthesises it.
#include "character/stage.h"
#include "character/stagediagnostics.h"
#include "core/clock.h"
#include "voice/reading/numberreading.h"
#include "voice/reading/pronunciation.h"
#include "voice/synthesizer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

double median(QList<double> v)
{
    if (v.isEmpty())
        return -1;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

const QStringList sentences = {
    u"Qual o seu nome?"_s,
    u"Olá Ana. Eu sou o Bolachim."_s,
    u"Vamos brincar um pouco com Soma!"_s,
    u"Quanto é  7 mais  2 ?"_s,
    u"Correto, parabéns!\r\nRealmente 7 mais 2 é 9"_s,
    u"Não, o valor correto é 9"_s,
    u"Sete"_s,
    u" 1.5 ao quadrado"_s,
};
// BENCH_RUNS sets both counts.
const int repetitions = qEnvironmentVariableIntValue("BENCH_RUNS") > 0
        ? qEnvironmentVariableIntValue("BENCH_RUNS")
        : 15;
const int coldRuns = qEnvironmentVariableIntValue("BENCH_RUNS") > 0
        ? qEnvironmentVariableIntValue("BENCH_RUNS")
        : 9;
const speech::VoiceSettings snapperVoice{ 150, 62, 70 };

// One Speak on a fresh stage, as at start-up; prints the milliseconds to the first audio buffer,
// from the stage's creation and from the Speak call.
int coldRun()
{
    const qint64 created = steadyNs();
    speech::Stage stage({ .window = false, .voice = true });
    QObject window;
    speech::AgentControl agent(stage, &window);
    speech::AgentCharacter *assistant = speech::setUpCharacter(agent, std::nullopt);
    int status = 2;
    speech::StageDiagnostics::setFirstAudioProbe(
            stage, [&](const QString &, qint64 speakNs, qint64 audioNs) {
                std::printf("%.3f %.3f\n", (audioNs - created) / 1e6, (audioNs - speakNs) / 1e6);
                status = 0;
                QCoreApplication::quit();
            });
    assistant->Speak(u"Vamos brincar um pouco com Soma!"_s);
    QTimer::singleShot(5000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    return status;
}

// A fresh process that only loads espeak-ng and synthesises the sentence.
int coldBaseline()
{
    const qint64 start = steadyNs();
    speech::Synthesizer voice;
    if (!voice.initialize() || !voice.setLanguage(u"pt-br"_s))
        return 2;
    voice.setStyle(snapperVoice);
    voice.synthesize(speech::readAloud(u"Vamos brincar um pouco com Soma!"_s).text,
                     [](const qint16 *, int, const QList<speech::VoiceEvent> &) { return true; });
    std::printf("%.3f\n", (steadyNs() - start) / 1e6);
    return 0;
}

QList<QList<double>> runChildren(const QString &mode, int runs)
{
    QList<QList<double>> results;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), { mode });
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            continue;
        QList<double> values;
        for (const QByteArray &v : p.readAllStandardOutput().simplified().split(' '))
            values << v.toDouble();
        results << values;
    }
    return results;
}

QString ms(double v)
{
    return v < 0 ? u"—"_s : u"%1 ms"_s.arg(v, 0, 'f', v < 10 ? 2 : 1);
}

QString quoted(QString s)
{
    s.replace(u"\r\n"_s, u"\\r\\n"_s);
    return u"“"_s + s + u"”"_s;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(u"--cold"_s))
        return coldRun();
    if (args.contains(u"--cold-baseline"_s))
        return coldBaseline();

    // Speak → first buffer, each sentence again and again on a stage that is up and connected.
    QHash<QString, QList<double>> firstBuffer;
    {
        speech::Stage stage({ .window = false, .voice = true });
        QObject window;
        speech::AgentControl agent(stage, &window);
        speech::AgentCharacter *assistant = speech::setUpCharacter(agent, std::nullopt);
        double last = -1;
        speech::StageDiagnostics::setFirstAudioProbe(
                stage, [&](const QString &, qint64 speakNs, qint64 audioNs) {
                    last = (audioNs - speakNs) / 1e6;
                });
        auto measure = [&](const QString &text) {
            last = -1;
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (last >= 0)
                    loop.quit();
            });
            poll.start(1);
            QTimer::singleShot(3000, &loop, &QEventLoop::quit);
            assistant->Speak(text);
            loop.exec();
            speech::StageDiagnostics::cutCurrent(stage);
            // Let the stream of the cut utterance go before the next one.
            QEventLoop settle;
            QTimer::singleShot(40, &settle, &QEventLoop::quit);
            settle.exec();
            return last;
        };
        if (measure(u"Olá"_s) < 0) {
            std::fprintf(stderr,
                         "bench_speech: no sound server took the voice (is PULSE_SERVER set?)\n");
            return 2;
        }
        for (int r = 0; r < repetitions; ++r)
            for (const QString &s : sentences)
                firstBuffer[s] << measure(s);
    }

    // Baseline: synthesising the whole sentence. And the check of a newly typed name: the voice
    // asks itself how the name sounds before it greets (voice/synthesizer.h, withTaps), once per
    // name, each of the common names and a few more heard here for the first time.
    QHash<QString, QList<double>> whole;
    QList<double> nameCheck;
    {
        speech::Synthesizer voice;
        if (!voice.initialize() || !voice.setLanguage(u"pt-br"_s))
            return 2;
        voice.setStyle(snapperVoice);
        for (int r = 0; r < repetitions; ++r) {
            for (const QString &s : sentences) {
                const QString reading = speech::readAloud(s).text;
                QElapsedTimer t;
                t.start();
                voice.synthesize(reading, [](const qint16 *, int, const QList<speech::VoiceEvent> &) {
                    return true;
                });
                whole[s] << t.nsecsElapsed() / 1e6;
            }
        }
        QStringList names{ u"Pietro"_s,   u"Bryan"_s, u"Leonardo"_s, u"Gabrielly"_s, u"Cristiano"_s,
                           u"Norberto"_s, u"Petra"_s, u"Fernanda"_s, u"Sandro"_s,    u"Brenda"_s };
        for (const speech::Name &n : speech::commonNames())
            names << n.name;
        for (const QString &name : std::as_const(names)) {
            const QString reading = speech::readAloud(u"Olá "_s + name + u". Eu sou o Bolachim."_s).text;
            QElapsedTimer t;
            t.start();
            (void)voice.withTaps(reading);
            nameCheck << t.nsecsElapsed() / 1e6;
        }
    }

    QList<double> coldFromStart, coldFromSpeak, coldBase;
    for (const QList<double> &v : runChildren(u"--cold"_s, coldRuns))
        if (v.size() == 2) {
            coldFromStart << v[0];
            coldFromSpeak << v[1];
        }
    for (const QList<double> &v : runChildren(u"--cold-baseline"_s, coldRuns))
        if (v.size() == 1)
            coldBase << v[0];

    std::printf("| figure | median | baseline | ratio | target |\n|---|---|---|---|---|\n");
    QList<double> all, allWhole;
    QStringList missed;
    auto row = [&missed](const QString &figure, double m, double base, const QString &target) {
        const QString ratio = (m >= 0 && base > 0) ? QString::number(m / base, 'f', 2) : u"—"_s;
        // Targets are "< N ms".
        const bool met = m >= 0 && m < target.mid(2).section(u' ', 0, 0).toDouble();
        if (!met)
            missed << figure;
        std::printf("| %s | %s | %s | %s | %s%s |\n", qPrintable(figure), qPrintable(ms(m)),
                    qPrintable(ms(base)), qPrintable(ratio), qPrintable(target),
                    met ? " ✔" : " ✘ missed");
    };
    for (const QString &s : sentences) {
        all << firstBuffer[s];
        allWhole << whole[s];
        row(u"Speak → first audio buffer, %1"_s.arg(quoted(s)), median(firstBuffer[s]),
            median(whole[s]), u"< 30 ms"_s);
    }
    row(u"Speak → first audio buffer, all typical sentences"_s, median(all), median(allWhole),
        u"< 30 ms"_s);
    row(u"Check of a newly typed name before its greeting, the slowest of %1"_s.arg(nameCheck.size()),
        *std::max_element(nameCheck.begin(), nameCheck.end()), -1, u"< 10 ms"_s);
    row(u"Start-up → first audio buffer of the first Speak (fresh process)"_s,
        median(coldFromStart), median(coldBase), u"< 500 ms"_s);
    row(u"First Speak → its first audio buffer (fresh process)"_s, median(coldFromSpeak),
        median(coldBase), u"< 500 ms"_s);
    std::printf("\nBaselines: espeak-ng synthesising the whole sentence before anything is played; "
                "for the "
                "fresh-process rows, a fresh process that only loads espeak-ng and synthesises the "
                "sentence. "
                "%d repetitions per sentence, %d fresh processes.\n\n",
                repetitions, coldRuns);
    if (!missed.isEmpty())
        std::printf("missed: %s\n", qPrintable(missed.join(u"; "_s)));
    std::fflush(stdout);
    return missed.isEmpty() ? 0 : 1;
}
