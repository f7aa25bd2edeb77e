// SPDX-License-Identifier: GPL-3.0-or-later
// The program itself, started from a copy of its folder in which the character file "Snapper.acs"
// is damaged: it shows one message box that names the file, and once the box is answered it ends
// cleanly with a non-zero status, without crashing, without hanging and without going on to ask
// the child's name. The box is answered by a
// small library loaded into the program (messageboxanswerer.cpp), which also records what it
// showed.
#include "tests/common/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestBrokenCharacter : public QObject
{
    Q_OBJECT

    const QString program = QString::fromUtf8(BOLACHIM_PROGRAM);
    const QString answerer = QString::fromUtf8(MESSAGEBOX_ANSWERER);
    QByteArray goodFile;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(program), qPrintable(program));
        QVERIFY2(QFile::exists(answerer), qPrintable(answerer));
        goodFile = fileBytes(QFileInfo(program).dir().filePath(u"Snapper.acs"_s));
        QVERIFY(goodFile.size() > 1000);
    }

    void damagedCharacterFile_data()
    {
        QTest::addColumn<QString>("kind"); // for makeOddFile; a file of `contents` when empty
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("cut off halfway") << QString() << goodFile.left(goodFile.size() / 2);
        QTest::newRow("cut off before its closing brace")
                << QString() << goodFile.left(goodFile.lastIndexOf('}'));
        QTest::newRow("another program's JSON")
                << QString() << QByteArray(R"({"format": "something-else", "version": 1})");
        QTest::newRow("a picture under that name")
                << QString() << fileBytes(QFileInfo(program).dir().filePath(u"tobelin.jpg"_s));
        QByteArray noise(4096, '\0');
        QRandomGenerator random(7);
        for (char &c : noise)
            c = char(random.bounded(256));
        QTest::newRow("random bytes") << QString() << noise;
        for (const QString &kind :
             { u"folder"_s, u"FIFO"_s, u"link to /dev/zero"_s, u"dangling link"_s, u"oversized"_s })
            QTest::newRow(qPrintable(kind)) << kind << QByteArray();
        // Our file with another body.
        const auto withBody = [this](const QString &inside) {
            QJsonObject root = QJsonDocument::fromJson(goodFile).object();
            QJsonArray characters = root[u"characters"_s].toArray();
            QJsonObject snapper = characters[0].toObject();
            snapper[u"body"_s] = u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 200 200\">"_s
                    + inside + u"</svg>"_s;
            characters[0] = snapper;
            root[u"characters"_s] = characters;
            return QJsonDocument(root).toJson();
        };
        // Its body draws a picture from a FIFO beside it, which would hang the program if opened.
        QTest::newRow("a layer that draws from a FIFO")
                << u"FIFO beside"_s
                << withBody(u"<image href=\"pipe\" width=\"200\" height=\"200\"/>"_s);
        // Well-formed, but deeper than Qt SVG reads (75 kB): the turtle would be eyes and a mouth.
        QTest::newRow("a layer Qt SVG will not draw: groups 10,000 deep")
                << QString()
                << withBody(u"<g>"_s.repeated(10'000) + u"<circle cx=\"100\" cy=\"100\" r=\"90\"/>"_s
                            + u"</g>"_s.repeated(10'000));
    }
    void damagedCharacterFile()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, contents);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString copy = folder.filePath(u"bolachim"_s);
        QVERIFY(QFile::copy(program, copy));
        QVERIFY(QFile::setPermissions(copy, QFile::permissions(program)));
        const QString characterFile = folder.filePath(u"Snapper.acs"_s);
        if (kind == u"FIFO beside")
            QVERIFY(makeOddFile(folder.filePath(u"pipe"_s), u"FIFO"_s));
        if (kind.isEmpty() || kind == u"FIFO beside")
            QVERIFY(writeFile(characterFile, contents));
        else
            QVERIFY(makeOddFile(characterFile, kind, 16 * 1024 * 1024 + 1));
        QVERIFY(QDir(folder.path()).mkdir(u"runtime"_s));
        QFile::setPermissions(folder.filePath(u"runtime"_s),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString boxes = folder.filePath(u"boxes.txt"_s);
        const QString windows = folder.filePath(u"windows.txt"_s);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"LD_PRELOAD"_s, answerer);
        env.insert(u"BOLACHIM_TEST_MESSAGEBOX_LOG"_s, boxes);
        env.insert(u"BOLACHIM_TEST_WINDOW_LOG"_s, windows);
        env.insert(u"XDG_RUNTIME_DIR"_s, folder.filePath(u"runtime"_s));
        // No sound server: the desktop's own is left alone.
        env.insert(u"PULSE_SERVER"_s, u"unix:"_s + folder.filePath(u"no-server"_s));
#if defined(__SANITIZE_ADDRESS__)
        // The answerer is loaded before the sanitizer's runtime, which is no fault of the program.
        env.insert(u"ASAN_OPTIONS"_s, env.value(u"ASAN_OPTIONS"_s) + u":verify_asan_link_order=0"_s);
#endif
        QProcess run;
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(folder.path());
        run.start(copy, {});
        QVERIFY2(run.waitForStarted(10000), qPrintable(run.errorString()));
        const bool ended = run.waitForFinished(60000);
        if (!ended) {
            run.kill(); // our own child, by its process
            run.waitForFinished(5000);
        }
        const QString errors = QString::fromUtf8(run.readAllStandardError());
        QVERIFY2(ended, qPrintable(u"the program did not end; it wrote:\n"_s + errors));
        QVERIFY2(run.exitStatus() == QProcess::NormalExit,
                 qPrintable(u"the program crashed:\n"_s + errors));
        QVERIFY2(run.exitCode() == 1, qPrintable(u"status %1:\n"_s.arg(run.exitCode()) + errors));

        const QStringList shown =
                QString::fromUtf8(fileBytes(boxes)).split(u"\n\n"_s, Qt::SkipEmptyParts);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith(u"Bolachim\n"_s), qPrintable(shown[0])); // the box's title
        QVERIFY2(shown[0].contains(characterFile), qPrintable(shown[0]));
        QVERIFY2(shown[0].contains(u"Snapper"_s), qPrintable(shown[0]));
        // The addition screen comes on view first (it does before its character is set up), then
        // the box; nothing after it, not the name box.
        const QStringList cameOnView =
                QString::fromUtf8(fileBytes(windows)).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(cameOnView.size(), 2);
        QVERIFY2(cameOnView[0].endsWith(u" Somar"_s), qPrintable(cameOnView[0]));
        QVERIFY2(cameOnView[1].startsWith(u"QMessageBox "_s), qPrintable(cameOnView[1]));
    }
};

QTEST_GUILESS_MAIN(TestBrokenCharacter)
#include "test_brokencharacter.moc"
