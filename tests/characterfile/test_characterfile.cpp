// SPDX-License-Identifier: GPL-3.0-or-later
#include "character/stage.h"
#include "characterfile/characterfile.h"
#include "core/lifecycle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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

const QString svg =
        u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><circle cx=\"5\" cy=\"5\" r=\"4\"/></svg>"_s;

QJsonObject goodCharacter(const QString &id)
{
    QJsonObject mouths;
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

QJsonObject goodFile(const QJsonArray &characters = { goodCharacter(u"Snapper"_s) })
{
    return QJsonObject{ { u"format"_s, u"bolachim-character"_s },
                        { u"version"_s, 1 },
                        { u"characters"_s, characters } };
}

QByteArray bytes(const QJsonObject &o)
{
    return QJsonDocument(o).toJson();
}

void write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

class TestCharacterFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The character file we ship, as the build puts it next to the program and into it.
    void shippedFileHasSnapper_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("next to the program")
                << QCoreApplication::applicationDirPath() + u"/Snapper.acs"_s;
        QTest::newRow("built into the program") << speech::builtInCharacterFolder() + u"/Snapper.acs"_s;
    }
    void shippedFileHasSnapper()
    {
        QFETCH(QString, path);
        const speech::CharacterFileResult r = speech::readCharacterFile(path);
        QVERIFY2(r.ok(), qPrintable(r.error));
        const speech::CharacterArt *snapper = r.file.find(u"Snapper"_s);
        QVERIFY(snapper);
        QCOMPARE(snapper->name, u"Snapper"_s);
        QVERIFY(!snapper->eyesHalf.isEmpty());
        for (const QByteArray &mouth : snapper->mouths)
            QVERIFY(!mouth.isEmpty());
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("problem"); // a piece of the message that says what is wrong

        QTest::newRow("not JSON") << QByteArray("{\"format\": ") << u"JSON"_s;
        QTest::newRow("some other JSON") << QByteArray("[1, 2]") << u"não é um arquivo de personagem"_s;
        QJsonObject o = goodFile();
        o[u"version"_s] = 2;
        QTest::newRow("newer format version") << bytes(o) << u"versão"_s;
        QTest::newRow("no characters") << bytes(goodFile({})) << u"nenhum personagem"_s;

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
        mouths.remove(u"fv"_s);
        c[u"mouths"_s] = mouths;
        QTest::newRow("a mouth shape missing") << bytes(goodFile({ c })) << u"Snapper.mouths.fv"_s;
        c = goodCharacter(u"Snapper"_s);
        c[u"voice"_s] = QJsonObject{ { u"pitch"_s, 300 } };
        QTest::newRow("voice setting out of range") << bytes(goodFile({ c })) << u"voice.pitch"_s;
        QTest::newRow("same id twice")
                << bytes(goodFile({ goodCharacter(u"Snapper"_s), goodCharacter(u"Snapper"_s) }))
                << u"duas vezes"_s;
    }
    void malformed()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, problem);
        const speech::CharacterFileResult r = speech::parseCharacterFile(data);
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains(problem), qPrintable(r.error));
        QVERIFY(r.file.characters.isEmpty());
    }

    void halfClosedEyesAreOptional()
    {
        const speech::CharacterFileResult r = speech::parseCharacterFile(bytes(goodFile()));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QVERIFY(r.file.find(u"Snapper"_s)->eyesHalf.isEmpty());
    }

    // The program's folder, then the data folder, then the copy built into the program.
    void resolutionOrder()
    {
        QTemporaryDir first, second;
        write(second.filePath(u"Snapper.acs"_s), bytes(goodFile()));
        const QStringList folders{ first.path(), second.path() };

        QCOMPARE(speech::resolveLoadKey(u"Snapper.acs"_s, folders).path,
                 second.filePath(u"Snapper.acs"_s));
        write(first.filePath(u"Snapper.acs"_s), bytes(goodFile()));
        QCOMPARE(speech::resolveLoadKey(u"Snapper.acs"_s, folders).path,
                 first.filePath(u"Snapper.acs"_s));

        QTemporaryDir empty;
        QCOMPARE(speech::resolveLoadKey(u"Snapper.acs"_s, { empty.path() }).path,
                 speech::builtInCharacterFolder() + u"/Snapper.acs"_s);

        const speech::LoadKeyResolution none =
                speech::resolveLoadKey(u"Ninguem.acs"_s, { empty.path() });
        QVERIFY(none.path.isEmpty());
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

        QTest::newRow("load key found nowhere")
                << QString() << QByteArray() << u"Ninguem.acs"_s << u"Snapper"_s << u"Ninguem.acs"_s
                << u"não foi encontrado"_s;
        QTest::newRow("malformed file") << u"Snapper.acs"_s << QByteArray("not json") << u"Snapper.acs"_s
                                        << u"Snapper"_s << u"@/Snapper.acs"_s << u"JSON"_s;
        QTest::newRow("unknown id") << u"Snapper.acs"_s << bytes(goodFile()) << u"Snapper.acs"_s
                                    << u"Merlin"_s << u"@/Snapper.acs"_s << u"não contém"_s;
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

        QList<speech::LoadFailure> reports;
        speech::Stage stage({ .window = false,
                              .voice = false,
                              .characterFolders = { folder.path() },
                              .loadFailed = [&](const speech::LoadFailure &f) { reports.append(f); } });
        QObject window;
        speech::AgentControl agent(stage, &window);
        agent.Characters.Load(characterId, loadKey);

        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0].file, reportedFile);
        QCOMPARE(reports[0].characterId, characterId);
        QVERIFY2(reports[0].problem.contains(problem), qPrintable(reports[0].problem));
        QVERIFY(reports[0].message().contains(reportedFile));
        QVERIFY(reports[0].message().contains(reports[0].problem));

        // The rest of the set-up runs on harmlessly.
        speech::AgentCharacter *character = agent.Characters(characterId);
        QVERIFY(character);
        character->Show();
        character->MoveTo(10, 10);
    }

    // The stage decides nothing about the program: without a reporter of its own a failure is
    // only logged (the program's start-up shows it and ends, tests/hardening/test_brokencharacter).
    void failureWithoutReporterEndsNothing()
    {
        QTemporaryDir folder;
        write(folder.filePath(u"Snapper.acs"_s), "{}");
        speech::Stage stage({ .window = false, .voice = false, .characterFolders = { folder.path() } });
        QObject window;
        speech::AgentControl agent(stage, &window);
        speech::setUpCharacter(agent, std::nullopt);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!programEnding());
    }

    void successfulLoadReportsNothing()
    {
        int reports = 0;
        speech::Stage stage({ .window = false,
                              .voice = false,
                              .loadFailed = [&](const speech::LoadFailure &) { ++reports; } });
        QObject window;
        speech::AgentControl agent(stage, &window);
        QVERIFY(speech::setUpCharacter(agent, QPoint(50, 350)));
        QCOMPARE(reports, 0);
    }
};

QTEST_MAIN(TestCharacterFile)
#include "test_characterfile.moc"
