// SPDX-License-Identifier: GPL-3.0-or-later
#include "character/stage.h"
#include "characterfile/characterfile.h"
#include "core/lifecycle.h"
#include "tests/common/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QApplication>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// One small drawing that serves for every layer the good characters need. A test that wants a
// broken layer swaps out a single entry, so an error can come only from that entry.
const QString svg =
        u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><circle cx=\"5\" cy=\"5\" r=\"4\"/></svg>"_s;

// The smallest character the parser accepts, with `id` doubling as the name. It leaves out
// half-closed eyes, voice, poses and gestures, which are optional, so tests add those to it. The
// malformed rows take one required part away or spoil it.
QJsonObject goodCharacter(const QString &id)
{
    QJsonObject mouths;
    // The keys come from the program's own viseme names, so the character stays complete when the
    // list of mouth shapes changes. A hand-written list would turn every test built on it into a
    // "mouth shape missing" failure.
    for (int i = 0; i < speech::visemeCount; ++i)
        mouths.insert(speech::visemeName(speech::Viseme(i)), svg);
    return QJsonObject{ { u"id"_s, id },
                        { u"name"_s, id },
                        { u"width"_s, 100 },
                        { u"height"_s, 100 },
                        { u"body"_s, svg },
                        { u"eyes"_s, QJsonObject{ { u"open"_s, svg }, { u"closed"_s, svg } } },
                        { u"mouths"_s, mouths } };
}

// The character with gestures: a pose, a look, and a gesture that uses both and one that repeats.
QJsonObject gesturingCharacter()
{
    // "joyful" has two frames: `up` for 120 ms, then a frame with nothing but a time of 99 ms.
    // "wave" shows `up` twice and repeats from frame 1, the last valid index of its two frames (0
    // and 1).
    QJsonObject c = goodCharacter(u"Snapper"_s);
    // toObject() returns a copy, so the changed eyes have to be stored back into `c` below. The
    // same take, change and store steps recur wherever a test alters a nested object.
    QJsonObject eyes = c[u"eyes"_s].toObject();
    eyes.insert(u"happy"_s, svg);
    c[u"eyes"_s] = eyes;
    c[u"poses"_s] = QJsonObject{ { u"cheer"_s, svg } };
    const QJsonObject up{ { u"pose"_s, u"cheer"_s },
                          { u"eyes"_s, u"happy"_s },
                          { u"ms"_s, 120 },
                          { u"offset"_s, QJsonArray{ 0, -8 } } };
    c[u"gestures"_s] = QJsonObject{
        { u"joyful"_s, QJsonObject{ { u"frames"_s, QJsonArray{ up, QJsonObject{ { u"ms"_s, 99 } } } } } },
        { u"wave"_s, QJsonObject{ { u"frames"_s, QJsonArray{ up, up } }, { u"repeat"_s, 1 } } },
    };
    return c;
}

// `c` with its gesture "joyful" given the one frame `frame`.
QJsonObject withFrame(QJsonObject c, const QJsonObject &frame)
{
    // `c` came by value, so the caller's character keeps its own gestures and can be reused for
    // the next row. "wave", the poses and the looks stay as they were, which leaves the new frame
    // as the one thing that can be at fault.
    QJsonObject gestures = c[u"gestures"_s].toObject();
    gestures[u"joyful"_s] = QJsonObject{ { u"frames"_s, QJsonArray{ frame } } };
    c[u"gestures"_s] = gestures;
    return c;
}

// Without an argument the file holds one good Snapper. An explicit `{}` is an empty array rather
// than the default, which is how the "no characters" row gets a file with nobody in it.
QJsonObject goodFile(const QJsonArray &characters = { goodCharacter(u"Snapper"_s) })
{
    return QJsonObject{ { u"format"_s, u"bolachim-character"_s },
                        { u"version"_s, 1 },
                        { u"characters"_s, characters } };
}

// Tests build objects and parse text, so each case passes through the JSON reader as a real file
// would.
QByteArray bytes(const QJsonObject &o)
{
    return QJsonDocument(o).toJson();
}

void write(const QString &path, const QByteArray &data)
{
    // QVERIFY returns from the function it stands in. On a failed write the running test is marked
    // as failed and this helper returns, and control goes back to the caller.
    QVERIFY(writeFile(path, data));
}

// A stage that looks for character files in `folder` alone, a screen's control on it, and the
// load failures the stage reports.
struct LoadingStage
{
    // The handler captures `this` and appends to `reports`, so a test reads the failures from the
    // object after a load. `window` is off unless a test needs the character really shown.
    explicit LoadingStage(const QString &folder, bool window = false)
        : stage({ .window = window,
                  .voice = false,
                  .characterFolders = { folder },
                  .loadFailed = [this](const speech::LoadFailure &f) { reports.append(f); } })
    {
    }
    // Declared before `stage` because the stage's handler appends to it. Members are built from
    // top to bottom and destroyed in reverse, so the list exists for as long as the stage can
    // report.
    QList<speech::LoadFailure> reports;
    speech::Stage stage;
    QObject screenWindow;
    // Kept last: it is given the stage and the address of `screenWindow`, so both must be built
    // before it, and it is destroyed before either of them.
    speech::AgentControl agent{ stage, &screenWindow };
};

} // namespace

// Qt Test runs each private slot as a test, and a slot named with `_data` fills the table whose
// rows its partner runs through one by one. The first tests parse bytes built in memory with
// parseCharacterFile(). The later ones put a file into a temporary folder and load it through a
// stage, so they cover finding the file, reading it, drawing it and reporting what failed. Error
// checks look for a piece of the Portuguese message, so rewording a message can break a row here.
class TestCharacterFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The character file we ship, as the build puts it next to the program and into it.
    void shippedFileHasSnapper_data()
    {
        QTest::addColumn<QString>("path");
        // applicationDirPath() needs the application object to exist, which it does by the time a
        // data slot runs.
        QTest::newRow("next to the program")
                << QCoreApplication::applicationDirPath() + u"/Snapper.acs"_s;
        QTest::newRow("built into the program") << speech::builtInCharacterFolder() + u"/Snapper.acs"_s;
    }
    void shippedFileHasSnapper()
    {
        QFETCH(QString, path);
        const speech::CharacterFileResult r = speech::readCharacterFile(path);
        // The parser's own message is printed when this fails, so the output says which part of
        // the shipped file is wrong.
        QVERIFY2(r.ok(), qPrintable(r.error));
        const speech::CharacterArt *snapper = r.file.find(u"Snapper"_s);
        QVERIFY(snapper);
        QCOMPARE(snapper->name, u"Snapper"_s);
        // The format lets a file omit half-closed eyes, gestures and extra looks, so a successful
        // parse says nothing about them. From here on the test asks for the ones the shipped
        // character must have.
        QVERIFY(!snapper->eyesHalf.isEmpty());
        for (const QByteArray &mouth : snapper->mouths)
            QVERIFY(!mouth.isEmpty());
        for (const QString &gesture :
             { u"joyful"_s, u"encouraging"_s, u"wave"_s, u"thinking"_s, u"breathe"_s })
            QVERIFY2(snapper->gestures.contains(gesture), qPrintable(gesture));
        QVERIFY(snapper->looks.contains(u"left"_s) && snapper->looks.contains(u"right"_s));
    }

    void malformed_data()
    {
        // Each row is a whole file with one defect. malformed() reads these two columns by name,
        // so a renamed column has to change in both places.
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("problem"); // a piece of the message that says what is wrong

        // Cut off after the first key, so the JSON reader itself fails. The next row is valid JSON
        // with an array at the top where an object is expected, and gets a different message.
        QTest::newRow("not JSON") << QByteArray("{\"format\": ") << u"JSON"_s;
        QTest::newRow("some other JSON") << QByteArray("[1, 2]") << u"não é um arquivo de personagem"_s;
        QJsonObject o = goodFile();
        o[u"version"_s] = 2;
        QTest::newRow("newer format version") << bytes(o) << u"versão"_s;
        QTest::newRow("no characters") << bytes(goodFile({})) << u"nenhum personagem"_s;

        // `c` is made afresh before a new kind of damage. Otherwise a row would carry the earlier
        // defects too, and the parser might report one of those instead.
        QJsonObject c = goodCharacter(u"Snapper"_s);
        c.remove(u"id"_s);
        QTest::newRow("character without id") << bytes(goodFile({ c })) << u"“id”"_s;
        c = goodCharacter(u"Snapper"_s);
        c[u"width"_s] = 0;
        QTest::newRow("no size") << bytes(goodFile({ c })) << u"tamanho"_s;
        c = goodCharacter(u"Snapper"_s);
        c.remove(u"body"_s);
        QTest::newRow("no body") << bytes(goodFile({ c })) << u"Snapper.body"_s;
        c = goodCharacter(u"Snapper"_s);
        c[u"body"_s] = u"<svg><g>"_s;
        QTest::newRow("body that is no SVG") << bytes(goodFile({ c })) << u"Snapper.body"_s;
        c = goodCharacter(u"Snapper"_s);
        QJsonObject mouths = c[u"mouths"_s].toObject();
        // One absent shape is enough to refuse the file, and the message gives the full path to
        // it: character, "mouths", then the shape.
        mouths.remove(u"fv"_s);
        c[u"mouths"_s] = mouths;
        QTest::newRow("a mouth shape missing") << bytes(goodFile({ c })) << u"Snapper.mouths.fv"_s;
        c = goodCharacter(u"Snapper"_s);
        c[u"voice"_s] = QJsonObject{ { u"pitch"_s, 300 } };
        QTest::newRow("voice setting out of range") << bytes(goodFile({ c })) << u"voice.pitch"_s;
        c = goodCharacter(u"Snapper"_s);
        // One below the slowest rate accepted. This row matches the whole sentence, so it also
        // fixes the two limits the user is told, 80 and 450.
        c[u"voice"_s] = QJsonObject{ { u"rate"_s, 79 } };
        QTest::newRow("a rate slower than the voice speaks")
                << bytes(goodFile({ c }))
                << u"“voice.rate” do personagem “Snapper” não é um número entre 80 e 450"_s;
        // This overwrites the rate of 79 set above, so the fresh copy isn't needed. 451 is one
        // past the fastest rate accepted.
        c[u"voice"_s] = QJsonObject{ { u"rate"_s, 451 } };
        QTest::newRow("a rate faster than the voice speaks")
                << bytes(goodFile({ c })) << u"voice.rate"_s;
        // Each of the two is good alone; only the repeated id makes the file wrong.
        QTest::newRow("same id twice")
                << bytes(goodFile({ goodCharacter(u"Snapper"_s), goodCharacter(u"Snapper"_s) }))
                << u"duas vezes"_s;
    }
    void malformedGestures_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("problem");
        // The shared starting point for every row. It is const, so a row that needs more than a
        // different frame works on a copy of its own.
        const QJsonObject c = gesturingCharacter();
        // Wraps the character in an otherwise good file, which leaves the rows below with just the
        // damage and the expected piece of the message.
        const auto row = [](const char *name, const QJsonObject &character, const QString &problem) {
            QTest::newRow(name) << bytes(goodFile({ character })) << problem;
        };
        row("a frame without its time", withFrame(c, { { u"pose"_s, u"cheer"_s } }), u"“ms”"_s);
        row("a frame far too long", withFrame(c, { { u"ms"_s, 60000 } }), u"“ms”"_s);
        // The only pose is "cheer", so "jump" has no drawing. The frame has a valid time, which
        // keeps the missing name as its only fault. The look "sad" below works the same way.
        row("a pose that is not there", withFrame(c, { { u"pose"_s, u"jump"_s }, { u"ms"_s, 99 } }),
            u"“jump”"_s);
        row("a look that is not there", withFrame(c, { { u"eyes"_s, u"sad"_s }, { u"ms"_s, 99 } }),
            u"“sad”"_s);
        // An offset of -8 is accepted in gesturingCharacter(), while -40 moves this 100 by 100
        // character further than the window leaves room for.
        row("a frame beyond the window's room",
            withFrame(c, { { u"ms"_s, 99 }, { u"offset"_s, QJsonArray{ 0, -40 } } }), u"pixels"_s);
        QJsonObject noFrames = c;
        noFrames[u"gestures"_s] = QJsonObject{ { u"joyful"_s, QJsonObject{} } };
        row("a gesture without frames", noFrames, u"Snapper.gestures.joyful"_s);
        QJsonObject badRepeat = c;
        QJsonObject gestures = c[u"gestures"_s].toObject();
        // "wave" now has a single frame, so 0 is the only index it could repeat from, and 3 points
        // past the end.
        gestures[u"wave"_s] =
                QJsonObject{ { u"frames"_s, QJsonArray{ QJsonObject{ { u"ms"_s, 99 } } } },
                             { u"repeat"_s, 3 } };
        badRepeat[u"gestures"_s] = gestures;
        row("repeating from a frame that is not there", badRepeat, u"Snapper.gestures.wave"_s);
        QJsonObject outside = c;
        // The pose keeps the name "cheer", so the gestures that use it still resolve and the error
        // has to come from the picture it links to. Poses obey the same rule on outside references
        // as the other layers.
        outside[u"poses"_s] = QJsonObject{
            { u"cheer"_s, u"<svg xmlns=\"http://www.w3.org/2000/svg\"><image href=\"x.png\"/></svg>"_s }
        };
        row("a pose that reads another file", outside, u"Snapper.poses.cheer"_s);
        QJsonObject badLook = c;
        QJsonObject eyes = c[u"eyes"_s].toObject();
        // "happy" stays present but its text is cut off, so the frames still find the look and the
        // fault is in its drawing.
        eyes[u"happy"_s] = u"<svg><g>"_s;
        badLook[u"eyes"_s] = eyes;
        row("a look that is no SVG", badLook, u"Snapper.eyes.happy"_s);
    }
    // QFETCH reads from the row being run, whichever table it belongs to. The shared body works
    // because both tables have the columns "data" and "problem" with the same types.
    void malformedGestures() { malformed(); }

    // The gestures are an optional part: a file without them (every file made before them) loads
    // as it always did, and one with them gives each gesture its frames.
    void gesturesAreOptional()
    {
        const speech::CharacterFileResult old = speech::parseCharacterFile(bytes(goodFile()));
        QVERIFY2(old.ok(), qPrintable(old.error));
        const speech::CharacterArt *plain = old.file.find(u"Snapper"_s);
        // The open and closed eyes don't count as looks: this character has both and the map is
        // still empty.
        QVERIFY(plain->gestures.isEmpty() && plain->poses.isEmpty() && plain->looks.isEmpty());

        const speech::CharacterFileResult r =
                speech::parseCharacterFile(bytes(goodFile({ gesturingCharacter() })));
        QVERIFY2(r.ok(), qPrintable(r.error));
        const speech::CharacterArt *art = r.file.find(u"Snapper"_s);
        // Only the added "happy" is listed, next to the "open" and "closed" that the same JSON
        // object holds.
        QCOMPARE(art->looks.keys(), QList{ u"happy"_s });
        QCOMPARE(art->poses.keys(), QList{ u"cheer"_s });
        const speech::GestureArt joyful = art->gestures.value(u"joyful"_s);
        QCOMPARE(joyful.frames.size(), 2);
        QCOMPARE(joyful.frames[0].pose, u"cheer"_s);
        QCOMPARE(joyful.frames[0].eyes, u"happy"_s);
        QCOMPARE(joyful.frames[0].ms, 120);
        QCOMPARE(joyful.frames[0].offset, QPoint(0, -8));
        // The second frame gave only its time, so its pose and look come out empty.
        QVERIFY(joyful.frames[1].pose.isEmpty() && joyful.frames[1].eyes.isEmpty());
        // -1 stands for a gesture without "repeat". It can't be taken for a frame, since the
        // indices start at 0.
        QCOMPARE(joyful.repeatFrom, -1);
        QCOMPARE(art->gestures.value(u"wave"_s).repeatFrom, 1);
    }

    void malformed()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, problem);
        const speech::CharacterFileResult r = speech::parseCharacterFile(data);
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains(problem), qPrintable(r.error));
        // A refused file yields no characters at all, not even good ones read before the fault, so
        // a caller can't go on with half a file.
        QVERIFY(r.file.characters.isEmpty());
    }

    // A layer is drawn from its own text: whatever would make the renderer read anything else is
    // refused, naming the layer and what it names.
    void outsideReferences_data()
    {
        QTest::addColumn<QString>("layer"); // an SVG body put in place of the mouth "ah"
        QTest::addColumn<QString>("reference"); // what the message quotes

        QTest::newRow("a picture by absolute path")
                << u"<image href=\"/etc/shadow\" width=\"5\" height=\"5\"/>"_s << u"/etc/shadow"_s;
        QTest::newRow("a picture by relative path, xlink")
                << u"<image xlink:href=\"body.png\" width=\"5\" height=\"5\"/>"_s << u"body.png"_s;
        QTest::newRow("a picture by URL") << u"<image href=\"https://example.org/a.png\"/>"_s
                                          << u"https://example.org/a.png"_s;
        // Refused as well, although the data sits in the link itself: the rule goes by the form of
        // the reference, and only the drawing's own elements may be named.
        QTest::newRow("a picture in a data: URI")
                << u"<image href=\"data:image/svg+xml;base64,PHN2Zy8+\"/>"_s
                << u"data:image/svg+xml;base64,PHN2Zy8+"_s;
        QTest::newRow("a picture by '#' (a file name to the renderer)")
                << u"<image href=\"#x\"/>"_s << u"#x"_s;
        QTest::newRow("another file's element")
                << u"<use xlink:href=\"other.svg#mouth\"/>"_s << u"other.svg#mouth"_s;
        QTest::newRow("a paint from another file")
                << u"<rect width=\"5\" height=\"5\" fill=\"url(paints.svg#red)\"/>"_s
                << u"paints.svg#red"_s;
        // The upper-case URL, the spaces inside the brackets and the single quotes are all allowed
        // in CSS, so the check has to recognise the reference through each of them.
        QTest::newRow("a paint from a URL in a style attribute")
                << u"<rect style=\"fill: URL( 'file:///tmp/p.svg#g' )\"/>"_s
                << u"file:///tmp/p.svg#g"_s;
        // url(#g) points inside the drawing and is fine. The check must go on past it to reach the
        // second reference.
        QTest::newRow("a paint from a file after one of the drawing's own")
                << u"<style>rect { fill: url(#g); stroke: url(\"x.svg#h\") }</style>"_s
                << u"x.svg#h"_s;
        // An import is refused as such, so the message quotes the rule's name and not the file it
        // asks for.
        QTest::newRow("a style sheet importing a file")
                << u"<style>@import \"more.css\";</style>"_s << u"@import"_s;
        QTest::newRow("a style sheet painting from a file")
                << u"<style><![CDATA[ rect { fill: url(/dev/zero) } ]]></style>"_s << u"/dev/zero"_s;
        // `&#10;` is a line break once the XML is decoded. The message shows it as a space, so the
        // link can't split the text over two lines.
        QTest::newRow("a link on one line in the message") << u"<image href=\"a&#10;b\"/>"_s << u"a b"_s;
        // The link is 501 characters long: a slash and 500 x's. The message keeps the first 60, a
        // slash and 59 x's, and then puts an ellipsis.
        QTest::newRow("a very long link, cut") << u"<image href=\"/%1\"/>"_s.arg(QString(500, u'x'))
                                               << u'/' + QString(59, u'x') + u'…';
        // The whole document is given for these: what precedes the root element.
        QTest::newRow("an external entity")
                << u"<!DOCTYPE svg [<!ENTITY e SYSTEM \"/etc/passwd\">]><svg>&e;</svg>"_s
                << u"<!DOCTYPE svg"_s;
        // A document type is refused even when it declares no entity.
        QTest::newRow("a document type alone") << u"<!DOCTYPE svg><svg/>"_s << u"<!DOCTYPE svg>"_s;
        QTest::newRow("a style sheet instruction")
                << u"<?xml-stylesheet href=\"a.css\"?><svg/>"_s << u"<?xml-stylesheet"_s;
    }
    void outsideReferences()
    {
        QFETCH(QString, layer);
        QFETCH(QString, reference);
        // A row that brings its own `<svg` is used as it stands, since what matters there comes
        // before the root element. Any other row is wrapped in a root that declares the xlink
        // prefix; without it `xlink:href` would be an XML error and the row would fail for the
        // wrong reason.
        const QString document = layer.contains(u"<svg"_s)
                ? layer
                : u"<svg xmlns=\"http://www.w3.org/2000/svg\" "
                  u"xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 10 10\">"_s
                        + layer + u"</svg>"_s;
        QJsonObject c = goodCharacter(u"Snapper"_s);
        QJsonObject mouths = c[u"mouths"_s].toObject();
        mouths[u"ah"_s] = document;
        c[u"mouths"_s] = mouths;
        const speech::CharacterFileResult r = speech::parseCharacterFile(bytes(goodFile({ c })));
        QVERIFY(!r.ok());
        QVERIFY(r.file.characters.isEmpty());
        QVERIFY2(r.error.contains(u"“Snapper.mouths.ah”"_s), qPrintable(r.error));
        QVERIFY2(r.error.contains(u"de fora do arquivo"_s), qPrintable(r.error));
        // The opening bracket and quotation mark tie the match to the start of the quoted
        // reference. Its end is left open, so `<!DOCTYPE svg` also matches a message that quotes
        // more of the declaration.
        QVERIFY2(r.error.contains(u"(“"_s + reference), qPrintable(r.error));
    }

    // References inside the layer, as our own art has them, are the drawing's own.
    void referencesInsideTheLayer()
    {
        QJsonObject c = goodCharacter(u"Snapper"_s);
        // Holds the forms a layer may use: an XML declaration and a comment before the root, a
        // gradient based on another, paints in an attribute, a style sheet and a style attribute
        // with spaces and quotes, and `use` with and without the xlink prefix.
        c[u"body"_s] =
                u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- ours -->"
                u"<svg xmlns=\"http://www.w3.org/2000/svg\" "
                u"xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 10 10\">"
                u"<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/>"
                u"</linearGradient><linearGradient id=\"h\" xlink:href=\"#g\"/>"
                u"<circle id=\"c\" r=\"2\"/></defs><style>circle { fill: url(#h) }</style>"
                u"<rect width=\"5\" height=\"5\" fill=\"url(#g)\" style=\"stroke: url( '#h' )\"/>"
                u"<use href=\"#c\"/><use xlink:href=\"#c\"/></svg>"_s;
        const speech::CharacterFileResult r = speech::parseCharacterFile(bytes(goodFile({ c })));
        QVERIFY2(r.ok(), qPrintable(r.error));
    }

    // The voice's own limits are taken: the slowest and the fastest rate it speaks.
    void voiceSettingsAtTheirLimits()
    {
        QJsonObject c = goodCharacter(u"Snapper"_s);
        // These are the accepted side of the limits; malformed_data() has 79 and 451 just outside
        // the rate's range. The two characters share one file, so this also shows that each keeps
        // its own voice.
        c[u"voice"_s] = QJsonObject{ { u"rate"_s, 80 }, { u"pitch"_s, 1 }, { u"range"_s, 100 } };
        QJsonObject d = goodCharacter(u"Merlin"_s);
        d[u"voice"_s] = QJsonObject{ { u"rate"_s, 450 } };
        const speech::CharacterFileResult r = speech::parseCharacterFile(bytes(goodFile({ c, d })));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.file.find(u"Snapper"_s)->voice.rate, 80);
        QCOMPARE(r.file.find(u"Merlin"_s)->voice.rate, 450);
    }

    void halfClosedEyesAreOptional()
    {
        const speech::CharacterFileResult r = speech::parseCharacterFile(bytes(goodFile()));
        QVERIFY2(r.ok(), qPrintable(r.error));
        // The good character has only open and closed eyes, so the missing half-closed drawing
        // comes out empty and is no error.
        QVERIFY(r.file.find(u"Snapper"_s)->eyesHalf.isEmpty());
    }

    // The program's folder, then the data folder, then the copy built into the program.
    void resolutionOrder()
    {
        QTemporaryDir first, second;
        // The file is in the second folder only, so the search has to pass over the first one.
        write(second.filePath(u"Snapper.acs"_s), bytes(goodFile()));
        const QStringList folders{ first.path(), second.path() };

        QCOMPARE(speech::resolveLoadKey(u"Snapper.acs"_s, folders).path,
                 second.filePath(u"Snapper.acs"_s));
        // With a copy in both folders the earlier one wins, so the order of `folders` decides.
        write(first.filePath(u"Snapper.acs"_s), bytes(goodFile()));
        QCOMPARE(speech::resolveLoadKey(u"Snapper.acs"_s, folders).path,
                 first.filePath(u"Snapper.acs"_s));

        QTemporaryDir empty;
        // The built-in folder wasn't in the list given: the search adds it by itself, after the
        // folders it was passed.
        QCOMPARE(speech::resolveLoadKey(u"Snapper.acs"_s, { empty.path() }).path,
                 speech::builtInCharacterFolder() + u"/Snapper.acs"_s);

        const speech::LoadKeyResolution none =
                speech::resolveLoadKey(u"Ninguem.acs"_s, { empty.path() });
        QVERIFY(none.path.isEmpty());
        // When nothing is found, the places looked in are listed in the order they were tried,
        // with the built-in one last.
        QCOMPARE(none.searched,
                 QStringList({ QDir(empty.path()).filePath(u"Ninguem.acs"_s),
                               speech::builtInCharacterFolder() + u"/Ninguem.acs"_s }));
    }

    // A load that fails is reported once, naming the file and the problem, and the screen's load
    // sequence can go on without crashing while the program ends.
    void loadFailures_data()
    {
        QTest::addColumn<QString>("fileName"); // written into the search folder unless empty
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("loadKey");
        QTest::addColumn<QString>("characterId");
        QTest::addColumn<QString>("reportedFile"); // relative to the search folder, or as it stands
        QTest::addColumn<QString>("problem");

        // The empty file name keeps the folder empty. No path was ever found, so the report names
        // the load key itself, where the other rows name the full path.
        QTest::newRow("load key found nowhere")
                << QString() << QByteArray() << u"Ninguem.acs"_s << u"Snapper"_s << u"Ninguem.acs"_s
                << u"não foi encontrado"_s;
        // The temporary folder is created only when the row runs, so "@" holds its place in the
        // table until the test puts the real path in.
        QTest::newRow("malformed file") << u"Snapper.acs"_s << QByteArray("not json") << u"Snapper.acs"_s
                                        << u"Snapper"_s << u"@/Snapper.acs"_s << u"JSON"_s;
        // The file is good and holds Snapper alone; asking it for Merlin is what fails.
        QTest::newRow("unknown id") << u"Snapper.acs"_s << bytes(goodFile()) << u"Snapper.acs"_s
                                    << u"Merlin"_s << u"@/Snapper.acs"_s << u"não contém"_s;
        // Well-formed, but more than Qt SVG reads: the character would have no body.
        const QString tooDeep = u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"_s
                + u"<g>"_s.repeated(10'000) + u"<circle cx=\"5\" cy=\"5\" r=\"4\"/>"_s
                + u"</g>"_s.repeated(10'000) + u"</svg>"_s;
        QJsonObject deep = goodCharacter(u"Snapper"_s);
        deep[u"body"_s] = tooDeep;
        QTest::newRow("a layer the renderer gives up on: groups 10,000 deep")
                << u"Snapper.acs"_s << bytes(goodFile({ deep })) << u"Snapper.acs"_s << u"Snapper"_s
                << u"@/Snapper.acs"_s << u"a parte “Snapper.body” do desenho não é um SVG válido"_s;
        // The gestures' poses are drawn as the body is, and checked the same way.
        QJsonObject deepPose = gesturingCharacter();
        // Only the drawing under "cheer" changes. The gestures still find their pose, so the load
        // gets as far as drawing it.
        deepPose[u"poses"_s] = QJsonObject{ { u"cheer"_s, tooDeep } };
        QTest::newRow("a pose the renderer gives up on")
                << u"Snapper.acs"_s << bytes(goodFile({ deepPose })) << u"Snapper.acs"_s
                << u"Snapper"_s << u"@/Snapper.acs"_s
                << u"a parte “Snapper.poses.cheer” do desenho não é um SVG válido"_s;
    }
    void loadFailures()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, contents);
        QFETCH(QString, loadKey);
        QFETCH(QString, characterId);
        QFETCH(QString, reportedFile);
        QFETCH(QString, problem);

        QTemporaryDir folder;
        if (!fileName.isEmpty())
            write(folder.filePath(fileName), contents);
        reportedFile.replace(u"@"_s, folder.path());

        LoadingStage loading(folder.path());
        QList<speech::LoadFailure> &reports = loading.reports;
        speech::AgentControl &agent = loading.agent;
        agent.Characters.Load(characterId, loadKey);

        // Checked straight after Load() with no event loop in between, so the report has to be
        // made during the call. It also guards the `reports[0]` below, since a failed QCOMPARE
        // leaves the test.
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0].file, reportedFile);
        QCOMPARE(reports[0].characterId, characterId);
        QVERIFY2(reports[0].problem.contains(problem), qPrintable(reports[0].problem));
        QVERIFY(reports[0].message().contains(reportedFile));
        QVERIFY(reports[0].message().contains(reports[0].problem));

        // The rest of the set-up runs on harmlessly.
        speech::AgentCharacter *character = agent.Characters(characterId);
        // Looking up a character that failed to load must still give an object, because a screen's
        // sequence calls methods on the result without checking it.
        QVERIFY(character);
        character->Show();
        character->MoveTo(10, 10);
    }

    // Something other than a character file under its name, in the first folder looked in: it is
    // reported as a broken copy, not passed over for the built-in one.
    void brokenCopiesAreReported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("folder") << u"folder"_s << u"é uma pasta"_s;
        QTest::newRow("FIFO") << u"FIFO"_s << u"é um FIFO"_s;
        QTest::newRow("link to /dev/zero") << u"link to /dev/zero"_s << u"é um dispositivo"_s;
        QTest::newRow("dangling link") << u"dangling link"_s << u"algo que não existe"_s;
        QTest::newRow("oversized") << u"oversized"_s << u"grande demais"_s;
    }
    void brokenCopiesAreReported()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        QTemporaryDir folder;
        const QString path = folder.filePath(u"Snapper.acs"_s);
        // The size, one byte over 16 MiB, matters only for the "oversized" kind; the others ignore
        // it.
        QVERIFY(makeOddFile(path, kind, 16 * 1024 * 1024 + 1));
        // The odd thing must be found before it can be reported. A plain existence check follows
        // links, so it would miss the dangling one and move on to the built-in copy.
        QCOMPARE(speech::resolveLoadKey(u"Snapper.acs"_s, { folder.path() }).path, path);

        LoadingStage loading(folder.path());
        QList<speech::LoadFailure> &reports = loading.reports;
        speech::AgentControl &agent = loading.agent;
        agent.Characters.Load(u"Snapper"_s, u"Snapper.acs"_s);
        QCOMPARE(reports.size(), 1);
        // For the two links too, the file named is the one in the folder and not what the link
        // points to.
        QCOMPARE(reports[0].file, path);
        QVERIFY2(reports[0].problem.contains(problem), qPrintable(reports[0].problem));
    }

    // A character whose body names a FIFO and a picture beside the program's working folder: the
    // load is refused at once, with the message naming the layer and the file, and neither is
    // opened (a FIFO opened for reading would wait here for good).
    void namedFilesAreNeverOpened_data()
    {
        QTest::addColumn<QString>("reference"); // "@" stands for the folder
        QTest::newRow("a FIFO, by absolute path") << u"@/pipe"_s;
        QTest::newRow("a picture in the working folder, by relative path") << u"picture.png"_s;
        QTest::newRow("a picture, by file: URL") << u"file://@/picture.png"_s;
    }
    void namedFilesAreNeverOpened()
    {
        QFETCH(QString, reference);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(::mkfifo(QFile::encodeName(folder.filePath(u"pipe"_s)).constData(), 0600) == 0);
        // A real, readable picture, so the refusal can't be put down to a missing or damaged
        // image.
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(folder.filePath(u"picture.png"_s)));
        reference.replace(u"@"_s, folder.path());
        QJsonObject c = goodCharacter(u"Snapper"_s);
        c[u"body"_s] = u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
                       u"<image href=\"%1\" width=\"10\" height=\"10\"/></svg>"_s.arg(reference);
        write(folder.filePath(u"Snapper.acs"_s), bytes(goodFile({ c })));
        // The relative reference would resolve against the working folder, so the test moves there
        // to make the picture reachable. The setting belongs to the whole process, so the old one
        // is kept for the tests that follow.
        const QString workingFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());

        // Lives outside the block so that it outlasts the stage. The checks wait until the working
        // folder is put back, because a failed one returns at once and would leave the process in
        // a folder about to be removed.
        QList<speech::LoadFailure> reports;
        {
            LoadingStage loading(folder.path(), true);
            loading.agent.Characters.Load(u"Snapper"_s, u"Snapper.acs"_s);
            loading.agent.Characters(u"Snapper"_s)->Show();
            // The window is on in this test, so pending events are handled here to give any
            // drawing its chance to happen before the reports are copied.
            QCoreApplication::processEvents();
            reports = loading.reports;
        }
        QDir::setCurrent(workingFolder);
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports[0].problem.contains(u"“Snapper.body”"_s), qPrintable(reports[0].problem));
        QVERIFY2(reports[0].problem.contains(reference), qPrintable(reports[0].problem));
    }

    // The stage decides nothing about the program: without a reporter of its own a failure is
    // only logged (the program's start-up shows it and ends, tests/hardening/test_brokencharacter).
    void failureWithoutReporterEndsNothing()
    {
        QTemporaryDir folder;
        // Valid JSON but no character file, so the load fails while reading the copy in this
        // folder.
        write(folder.filePath(u"Snapper.acs"_s), "{}");
        speech::Stage stage({ .window = false, .voice = false, .characterFolders = { folder.path() } });
        QObject window;
        speech::AgentControl agent(stage, &window);
        speech::setUpCharacter(agent, std::nullopt);
        // No message box is open and the program isn't on its way out: showing the failure and
        // ending are left to whoever supplies `loadFailed`.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!programEnding());
    }

    void successfulLoadReportsNothing()
    {
        int reports = 0;
        // No folders are given, so this load uses the stage's default search. The counter is
        // declared first because the handler refers to it for as long as the stage lives.
        speech::Stage stage({ .window = false,
                              .voice = false,
                              .loadFailed = [&](const speech::LoadFailure &) { ++reports; } });
        QObject window;
        speech::AgentControl agent(stage, &window);
        QVERIFY(speech::setUpCharacter(agent, QPoint(50, 350)));
        QCOMPARE(reports, 0);
    }
};

// Creates the application object before the slots run, which applicationDirPath() and
// activeModalWidget() depend on. The .moc include after it is needed because a class with Q_OBJECT
// is defined in this .cpp file and not in a header.
QTEST_MAIN(TestCharacterFile)
#include "test_characterfile.moc"
