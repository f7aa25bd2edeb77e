// SPDX-License-Identifier: GPL-3.0-or-later
// The real voice on a damaged copy of espeak-ng's data (ESPEAK_DATA_PATH): the voice file is there,
// its dictionary is not. espeak-ng then takes the voice without complaint and makes a few
// milliseconds of silence for each sentence. The character must speak as it does without a voice:
// one warning that names what is wrong, then every utterance at reading pace on the program's
// clock. One process per damage: espeak-ng reads its data once per process.
#include "character/stage.h"
#include "core/clock.h"
#include "tests/common/speechlog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// espeak-ng's own data folder on this machine.
QString systemVoiceData()
{
    QStringList candidates{ u"/usr/share/espeak-ng-data"_s };
    for (const QString &dir : QDir(u"/usr/lib"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        candidates << u"/usr/lib/%1/espeak-ng-data"_s.arg(dir);
    candidates << u"/usr/lib/espeak-ng-data"_s;
    for (const QString &c : std::as_const(candidates)) {
        if (QFile::exists(c + u"/phontab"_s) && QFile::exists(c + u"/pt_dict"_s))
            return c;
    }
    return {};
}

bool copyFolder(const QString &from, const QString &to, const QString &leaveOut)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(from).relativeFilePath(file);
        if (relative == leaveOut)
            continue;
        const QString target = to + u'/' + relative;
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

} // namespace

class TestDamagedVoice : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    std::unique_ptr<LogCapture> log;
    ManualClock clock;
    // Which dictionary this run leaves out, and the language of the character that finds it.
    QString missing;
    int languageId = speech::BrazilianPortuguese;

    // Moves the program's clock on in steps until an utterance has been said; how long it took.
    qint64 lasts(speech::Stage &stage, speech::AgentCharacter *character, const QString &text)
    {
        QSignalSpy finished(&stage, &speech::Stage::utteranceFinished);
        character->Speak(text);
        return timeToEnd(finished);
    }
    qint64 timeToEnd(QSignalSpy &finished)
    {
        const qint64 from = clock.steadyMs();
        for (int step = 0; step < 200 && finished.isEmpty(); ++step) {
            clock.advance(0.05);
            QCoreApplication::processEvents();
        }
        return finished.isEmpty() ? -1 : clock.steadyMs() - from;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString data = systemVoiceData();
        if (data.isEmpty())
            QSKIP("no espeak-ng data with a Portuguese dictionary on this machine");
        // Which dictionary to leave out: pt_dict (the program's own voice, found as the voice
        // starts) or, with BOLACHIM_TEST_MISSING_DICT=en_dict, another language's (found at its
        // first sentence).
        missing = qEnvironmentVariable("BOLACHIM_TEST_MISSING_DICT", u"pt_dict"_s);
        languageId = missing == u"pt_dict" ? speech::BrazilianPortuguese : 1033;
        QVERIFY(folder.isValid());
        QVERIFY(copyFolder(data, folder.filePath(u"espeak-ng-data"_s), missing));
        QVERIFY(QFile::exists(folder.filePath(u"espeak-ng-data/phontab"_s)));
        QVERIFY(!QFile::exists(folder.filePath(u"espeak-ng-data/"_s + missing)));
        qputenv("ESPEAK_DATA_PATH", QFile::encodeName(folder.path()));
        // No sound server: whatever the voice makes is not played on the desktop's.
        qputenv("PULSE_SERVER", QFile::encodeName(u"unix:"_s + folder.filePath(u"no-server"_s)));
        log = std::make_unique<LogCapture>();
        setCurrentClock(&clock);
    }
    void cleanupTestCase()
    {
        setCurrentClock(nullptr);
        log.reset();
    }

    void speaksSilentlyAtReadingPace()
    {
        speech::Stage stage({ .window = false, .voice = true });
        QObject window;
        speech::AgentControl agent(stage, &window);
        speech::AgentCharacter *character = speech::setUpCharacter(agent, std::nullopt);
        QVERIFY(character);
        character->LanguageID = languageId;

        if (languageId == speech::BrazilianPortuguese) {
            // The program's own voice is tried as it starts: the fault is known before a word.
            QTRY_COMPARE_WITH_TIMEOUT(log->warnings.size(), 1, 10000);
        } else {
            // The first sentence in that language is found silent; from then it is given its time
            // (the clock stands still until the voice has said so).
            QSignalSpy finished(&stage, &speech::Stage::utteranceFinished);
            character->Speak(u"One plus two is three."_s);
            QTRY_COMPARE_WITH_TIMEOUT(log->warnings.size(), 1, 10000);
            const qint64 first = timeToEnd(finished);
            QVERIFY2(first >= 1000, qPrintable(QString::number(first)));
            character->LanguageID = speech::BrazilianPortuguese;
        }
        const QString warning = log->warnings.value(0);
        QVERIFY2(warning.startsWith(u"espeak-ng: the "_s) && warning.contains(u"voice makes no sound"_s),
                 qPrintable(warning));
        QVERIFY2(warning.contains(missing + u" is missing from "_s + folder.filePath(u"espeak-ng-data"_s)),
                 qPrintable(warning));
        // A voice that never made a sound is never said to be ready.
        if (languageId == speech::BrazilianPortuguese)
            QVERIFY(log->withPrefix(u"espeak-ng: ready"_s).isEmpty());

        // From then on, as without a voice: each sentence lasts as long as it takes to read it,
        // never the few milliseconds the damaged voice made of it.
        const qint64 longer = lasts(stage, character, u"Vamos brincar um pouco com Soma!"_s);
        const qint64 shorter = lasts(stage, character, u"Soma!"_s);
        QVERIFY2(longer >= 2000 && longer <= 5000, qPrintable(QString::number(longer)));
        QVERIFY2(shorter >= 300 && shorter < longer, qPrintable(QString::number(shorter)));
        QCOMPARE(log->warnings.size(), 1);
    }
};

QTEST_MAIN(TestDamagedVoice)
#include "test_damagedvoice.moc"
