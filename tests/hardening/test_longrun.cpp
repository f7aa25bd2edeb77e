// SPDX-License-Identifier: GPL-3.0-or-later
// A thousand rounds of the whole program: each screen loaded and unloaded once per round, by the
// buttons and the close box, one problem answered and a dozen calculator keys pressed. In
// sanitizer builds LeakSanitizer watches it: whatever a round leaks is leaked a thousand times.
// Afterwards the program is as it was after its first rounds: the same widgets alive and no more
// memory in use (what outlives a round while still reachable, a window or a cache entry, is no
// leak to LeakSanitizer), the same screen on view, and each screen loaded once per round.
// BOLACHIM_LONGRUN_ROUNDS sets the number of rounds; bench/hardening plays ten thousand and
// measures the program's memory over them.
#include "tests/hardening/longrun.h"

#include <malloc.h>

using namespace hardening;

namespace {

// Bytes handed out by the allocator and not yet given back. (The sanitizers' allocator keeps its
// own books; there it reads 0.)
qint64 heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks) + qint64(m.hblkhd);
}

int roundsToPlay()
{
    bool ok = false;
    const int rounds = qEnvironmentVariableIntValue("BOLACHIM_LONGRUN_ROUNDS", &ok);
    return ok ? rounds : 1000;
}

} // namespace

class TestLongRun : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyScreenOverAndOverAgain()
    {
        speech::StageOptions stage;
        stage.window = true; // the character's window and balloon take part
        stage.voice = false;
        WholeProgram p({ .stage = stage });
        int feedbacks = 0;
        connect(&p.stage, &speech::Stage::speakRequested, this, [&](const QString &text) {
            if (text.startsWith(u"Correto, parabéns!") || text.startsWith(u"Não, o valor correto é "))
                ++feedbacks;
        });
        p.start(u"Ana"_s, WholeProgram::NameEntry::Pasted);
        playRounds(p, 10); // what is made once per run (fonts, the character's art) is made now
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        p.spoken.clear(); // (what this test records is not the program's memory)
        const qint64 heap = heapInUse();
        const qsizetype widgets = QApplication::allWidgets().size();
        QList<quint64> loads;
        for (const QString &name : AllScreens)
            loads << p.screen(name)->loadCount();

        const int rounds = roundsToPlay();
        QString trouble;
        playRounds(p, rounds, [&](int round) {
            if (!trouble.isEmpty())
                return;
            if (p.visibleScreens() != QStringList{ u"frmSomar"_s })
                trouble = u"round %1: on view %2"_s.arg(round).arg(p.visibleScreens().join(u", "_s));
            p.spoken.clear();
        });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QVERIFY2(trouble.isEmpty(), qPrintable(trouble));
        QCOMPARE(QApplication::allWidgets().size(), widgets);
        // Nothing is kept round after round: a few hundred bytes a round would already be tens of
        // megabytes over a long day. (bench/hardening measures the memory over ten thousand.)
        if (heap > 0) {
            const qint64 growth = heapInUse() - heap;
            QVERIFY2(growth < 2 * 1024 * 1024, qPrintable(u"%1 bytes more in use"_s.arg(growth)));
        }
        for (qsizetype i = 0; i < AllScreens.size(); ++i)
            QCOMPARE(p.screen(AllScreens[i])->loadCount(), loads[i] + quint64(rounds));
        QCOMPARE(feedbacks, rounds + 10);
        QCOMPARE(int(Funcoes::WelcomeCount), int(loads[0]) + rounds); // one load of frmSomar a round
        const QSet<quint64> speakers = p.loadedSpeakers();
        for (const speech::QueuedUtterance &u : p.stage.pending())
            QVERIFY2(speakers.contains(u.owner), qPrintable(u.text));
        QVERIFY(!programEnding());
    }
};

QTEST_MAIN(TestLongRun)
#include "test_longrun.moc"
