// SPDX-License-Identifier: GPL-3.0-or-later
// The character's gestures as the screens ask for them: each goes with the sentence asked after
// it, begins as that sentence begins and ends with it, and changes nothing of what is said when.
#include "character/stage.h"
#include "character/stagediagnostics.h"
#include "character/xsettings.h"
#include "core/clock.h"
#include "tests/common/files.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using speech::StageDiagnostics;

namespace {

// A screen's control and its Assistant, the character shown at a place of its own.
struct Screen
{
    explicit Screen(speech::Stage &stage)
        : window(std::make_unique<QObject>())
        , agent(new speech::AgentControl(stage, window.get()))
        , assistant(speech::setUpCharacter(*agent, QPoint(300, 300)))
    {
    }
    std::unique_ptr<QObject> window;
    speech::AgentControl *agent;
    speech::AgentCharacter *assistant;
};

// The shipped character file without its gestures, as every file made before them was.
QString writeFileWithoutGestures(const QTemporaryDir &dir)
{
    QJsonObject root = QJsonDocument::fromJson(
                               fileBytes(QCoreApplication::applicationDirPath() + u"/Snapper.acs"_s))
                               .object();
    QJsonArray characters = root[u"characters"_s].toArray();
    QJsonObject snapper = characters[0].toObject();
    snapper.remove(u"gestures"_s);
    snapper.remove(u"poses"_s);
    characters[0] = snapper;
    root[u"characters"_s] = characters;
    writeFile(dir.filePath(u"Snapper.acs"_s), QJsonDocument(root).toJson());
    return dir.path();
}

// An XSETTINGS property as a settings daemon publishes it: a string setting, then the integer
// "Gtk/EnableAnimations" = `animations`; in the byte order asked for.
QByteArray xsettings(bool bigEndian, int animations)
{
    QByteArray out;
    const auto card32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i)));
    };
    const auto name = [&](int type, const QByteArray &n) {
        out.append(char(type)).append('\0');
        out.append(char(bigEndian ? n.size() >> 8 : n.size()))
                .append(char(bigEndian ? n.size() : n.size() >> 8));
        out.append(n).append(QByteArray((4 - n.size() % 4) % 4, '\0'));
        card32(0);
    };
    out.append(char(bigEndian ? 1 : 0)).append(QByteArray(3, '\0'));
    card32(7); // serial
    card32(2);
    name(1, "Net/ThemeName");
    card32(7);
    out.append("Adwaita").append('\0');
    name(0, "Gtk/EnableAnimations");
    card32(quint32(animations));
    return out;
}

} // namespace

class TestGestures : public QObject
{
    Q_OBJECT

    ManualClock clock;

    // Moves the program's clock on until nothing is being said (at most `seconds`).
    void sayAll(speech::Stage &stage, double seconds = 20)
    {
        for (double t = 0; t < seconds && stage.speaking(); t += 0.1)
            clock.advance(0.1);
    }

private Q_SLOTS:
    // The character moves whatever this machine's desktop settings say, unless a test says not.
    void initTestCase() { qputenv("BOLACHIM_REDUCED_MOTION", "0"); }
    void init() { setCurrentClock(&clock); }
    void cleanup() { setCurrentClock(nullptr); }

    // Asked before a sentence that has to wait its turn, the gesture waits with it: it begins as
    // that sentence begins, which begins exactly when it would without a gesture, and ends with it.
    void gestureGoesWithTheNextSentence()
    {
        speech::Stage stage({ .window = true, .voice = false });
        Screen screen(stage);
        QSignalSpy started(&stage, &speech::Stage::utteranceStarted);
        screen.assistant->Speak(u"Quanto é 2 mais 4?"_s);
        screen.assistant->Play(u"joyful"_s);
        screen.assistant->Speak(u"Correto, parabéns!"_s);
        QCoreApplication::processEvents();
        QCOMPARE(started.size(), 1);
        QCOMPARE(StageDiagnostics::gesture(stage), QString());
        QCOMPARE(stage.pending().size(), 1);

        for (int i = 0; i < 200 && started.size() < 2; ++i)
            clock.advance(0.05);
        QCOMPARE(started.size(), 2);
        QCOMPARE(StageDiagnostics::gesture(stage), u"joyful"_s);
        QCOMPARE(StageDiagnostics::gestureFrame(stage), 0);
        // Its frames go on while the sentence is said, the mouth moving with it.
        QTRY_VERIFY_WITH_TIMEOUT(StageDiagnostics::gestureFrame(stage) > 0, 2000);
        sayAll(stage);
        QCOMPARE(StageDiagnostics::gesture(stage), QString());

        // The next sentence, asked with no gesture, has none.
        screen.assistant->Speak(u"Quanto é 3 mais 1?"_s);
        QCOMPARE(StageDiagnostics::gesture(stage), QString());
    }

    // A cut ends the gesture with its sentence (at its next word); a Stop that drops the sentence
    // before it began drops its gesture too; a screen that goes takes its asked gesture along.
    void gestureEndsWithItsSentence()
    {
        speech::Stage stage({ .window = true, .voice = false });
        Screen screen(stage);
        screen.assistant->Play(u"wave"_s);
        screen.assistant->Speak(u"Olá Ana. Eu sou o Bolachim."_s);
        QCOMPARE(StageDiagnostics::gesture(stage), u"wave"_s);
        clock.advance(0.3);
        screen.assistant->Cut();
        for (int i = 0; i < 40 && stage.speaking(); ++i)
            clock.advance(0.05);
        QVERIFY(!stage.speaking());
        QCOMPARE(StageDiagnostics::gesture(stage), QString());

        screen.assistant->Speak(u"Quanto é 2 mais 4?"_s);
        screen.assistant->Play(u"joyful"_s);
        screen.assistant->Speak(u"Correto, parabéns!"_s);
        screen.assistant->Stop();
        sayAll(stage);
        QCOMPARE(StageDiagnostics::gesture(stage), QString());
        QCoreApplication::processEvents();
        QCOMPARE(StageDiagnostics::gesture(stage), QString());

        screen.assistant->Play(u"wave"_s);
        screen.agent->release();
        QCoreApplication::processEvents();
        QCOMPARE(StageDiagnostics::gesture(stage), QString());
    }

    // A gesture with no sentence after it plays alone while the character is silent (the child
    // typing the answer), and the next sentence ends it; while a sentence is said, it is not
    // played at all.
    void gestureAloneOnlyInSilence()
    {
        speech::Stage stage({ .window = true, .voice = false });
        Screen screen(stage);
        screen.assistant->Play(u"thinking"_s);
        QCOMPARE(StageDiagnostics::gesture(stage), QString()); // not before the handler returns
        QCoreApplication::processEvents();
        QCOMPARE(StageDiagnostics::gesture(stage), u"thinking"_s);
        screen.assistant->Speak(u"Quanto é 2 mais 4?"_s);
        QCOMPARE(StageDiagnostics::gesture(stage), QString());

        screen.assistant->Play(u"thinking"_s);
        QCoreApplication::processEvents();
        QCOMPARE(StageDiagnostics::gesture(stage), QString());
        sayAll(stage);
    }

    // A character file without gestures loads as before: Play does nothing, speech goes on.
    void fileWithoutGestures()
    {
        QTemporaryDir dir;
        speech::Stage stage({ .window = true,
                              .voice = false,
                              .characterFolders = { writeFileWithoutGestures(dir) } });
        Screen screen(stage);
        QSignalSpy started(&stage, &speech::Stage::utteranceStarted);
        screen.assistant->Play(u"joyful"_s);
        screen.assistant->Speak(u"Correto, parabéns!"_s);
        QCOMPARE(started.size(), 1);
        QCOMPARE(StageDiagnostics::gesture(stage), QString());
        screen.assistant->Play(u"thinking"_s);
        QCoreApplication::processEvents();
        sayAll(stage);
        QVERIFY(!stage.speaking());
    }

    // GNOME's (and other desktops') settings daemon publishes GTK's animation setting to X11
    // programs; a damaged property says nothing.
    void animationsPublishedByTheDesktop_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<int>("reduced"); // -1: nothing said
        QTest::newRow("off") << xsettings(false, 0) << 1;
        QTest::newRow("on") << xsettings(false, 1) << 0;
        QTest::newRow("off, big-endian") << xsettings(true, 0) << 1;
        QTest::newRow("cut short") << xsettings(false, 0).chopped(3) << -1;
        QByteArray lying = xsettings(false, 0);
        lying[39] = char(0x7f); // the string's length, far beyond the property
        QTest::newRow("a length beyond the end") << lying << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }
    void animationsPublishedByTheDesktop()
    {
        QFETCH(QByteArray, property);
        QFETCH(int, reduced);
        const std::optional<bool> said = speech::reducedMotionInXSettings(property);
        QCOMPARE(said.has_value() ? int(*said) : -1, reduced);
    }

    // Where the desktop asks for reduced motion, a gesture shows its last frame and keeps still.
    void reducedMotionKeepsStill()
    {
        qputenv("BOLACHIM_REDUCED_MOTION", "1");
        speech::Stage stage({ .window = true, .voice = false });
        Screen screen(stage);
        qputenv("BOLACHIM_REDUCED_MOTION", "0");
        screen.assistant->Play(u"wave"_s);
        screen.assistant->Speak(u"Olá Ana. Eu sou o Bolachim."_s);
        const int last = StageDiagnostics::gestureFrame(stage);
        QVERIFY(last > 0);
        QTest::qWait(600);
        QCOMPARE(StageDiagnostics::gestureFrame(stage), last);
        sayAll(stage);
        QCOMPARE(StageDiagnostics::gesture(stage), QString());
    }
};

QTEST_MAIN(TestGestures)
#include "test_gestures.moc"
