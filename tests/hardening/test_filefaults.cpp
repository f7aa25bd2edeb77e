// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged surroundings of the addition screen's credits: a credits picture that is missing or
// damaged, something that is no picture file under its name, and a screen-clear command that is
// not there. In every case nothing happens beyond what the screen does without them, and nothing
// is reported (no message, no speech) but one warning for what is no picture file.
#include "tests/common/files.h"
#include "tests/common/wholeprogram.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QTemporaryDir>

namespace {

QStringList *reported = nullptr;
QtMessageHandler previousHandler = nullptr;

// Every message of warning level or above, wherever it comes from (our code, Qt's image readers,
// Qt's process starter).
void recordReports(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (reported && type != QtDebugMsg && type != QtInfoMsg
        && !message.startsWith(u"This plugin does not support")) // the offscreen platform's
        reported->append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

QByteArray ourPicture()
{
    QFile f(QCoreApplication::applicationDirPath() + u"/tobelin.jpg"_s);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

class TestFileFaults : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QStringList messages;
    std::unique_ptr<WholeProgram> p;

    QLabel *label() const { return p->control<QLabel>(u"frmSomar"_s, u"lblAutor"_s); }
    QLabel *picture() const { return p->control<QLabel>(u"frmSomar"_s, u"imgAutor"_s); }
    QWidget *home() const { return p->form(u"frmSomar"_s); }

    void start(const QStringList &thenFolders = {})
    {
        PracticeOptions options;
        options.creditsFolders = QStringList{ folder.path() } + thenFolders;
        p = std::make_unique<WholeProgram>(ProgramOptions{ .practice = options, .pausesPass = false });
        Funcoes::WelcomeCount = 1; // no name box
        p->screens.show(u"frmSomar"_s);
        WholeProgram::settle();
        messages.clear();
    }
    // Two moves: a move to where the pointer already is would not be delivered.
    void moveTo(QPoint at)
    {
        WholeProgram::moveTo(home(), at - QPoint(1, 0));
        WholeProgram::moveTo(home(), at);
        WholeProgram::settle();
    }
    void moveOver(QWidget *w) { moveTo(w->mapTo(home(), w->rect().center())); }
    static QPoint bareScreen() { return { 8, 90 }; }
    bool showsAuthorLabel() const
    {
        return label()->text() == u"AUTOR"
                && label()->palette().color(label()->backgroundRole()) == QColor(255, 0, 0)
                && picture()->pixmap().isNull();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        QVERIFY(!ourPicture().isEmpty());
        reported = &messages;
        previousHandler = qInstallMessageHandler(recordReports);
    }
    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
        reported = nullptr;
    }
    void cleanup()
    {
        p.reset();
        QFile::remove(folder.filePath(u"tobelin.jpg"_s));
        QDir(folder.path()).rmdir(u"tobelin.jpg"_s);
    }

    void damagedPicture_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("contents");
        const QByteArray jpeg = ourPicture();
        QTest::newRow("missing") << false << QByteArray();
        QTest::newRow("empty") << true << QByteArray();
        QTest::newRow("cut off after its header") << true << jpeg.left(200);
        QTest::newRow("cut off halfway") << true << jpeg.left(jpeg.size() / 2);
        QTest::newRow("cut off before its last bytes") << true << jpeg.left(jpeg.size() - 2);
        QTest::newRow("a text file renamed") << true << QByteArray("Tobelin\nfoto do autor\n");
        QTest::newRow("a JPEG header on text")
                << true << QByteArray("\xff\xd8\xff\xe0 not really a picture");
    }
    // Moving over the label leaves it as it was; moving over the bare screen and back changes
    // nothing either; clicking the label still gives the credit phrase.
    void damagedPicture()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, contents);
        if (present) {
            QFile f(folder.filePath(u"tobelin.jpg"_s));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }
        start();
        moveOver(label());
        QVERIFY(showsAuthorLabel());
        moveTo(bareScreen());
        moveOver(label());
        QVERIFY(showsAuthorLabel());
        const qsizetype mark = p->spoken.size();
        WholeProgram::click(label());
        WholeProgram::settle();
        QCOMPARE(p->spoken.mid(mark), QStringList{ u"Criado por Tobelin!"_s });
        QCOMPARE(messages, QStringList());
    }

    void noPictureFileUnderItsName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("oursNext"); // our picture in the next folder looked in
        for (const QString &kind :
             { u"folder"_s, u"FIFO"_s, u"link to /dev/zero"_s, u"dangling link"_s, u"oversized"_s }) {
            QTest::addRow("%s", qPrintable(kind)) << kind << false;
            QTest::addRow("%s, ours next", qPrintable(kind)) << kind << true;
        }
    }
    // Something under the picture's name that is no picture file is never read: the screen goes on
    // as it does without one there (the next folder's picture shows), and says so once, however
    // often the pointer comes back.
    void noPictureFileUnderItsName()
    {
        QFETCH(QString, kind);
        QFETCH(bool, oursNext);
        const QString path = folder.filePath(u"tobelin.jpg"_s);
        QVERIFY(makeOddFile(path, kind, 2 * 1024 * 1024 + 1));
        start(oursNext ? QStringList{ QCoreApplication::applicationDirPath() } : QStringList());
        for (int i = 0; i < 3; ++i) {
            moveOver(label());
            if (oursNext)
                QCOMPARE(picture()->pixmap().size(), QSize(89, 89));
            else
                QVERIFY(showsAuthorLabel());
            moveTo(bareScreen());
        }
        const qsizetype mark = p->spoken.size();
        WholeProgram::click(label());
        WholeProgram::settle();
        QCOMPARE(p->spoken.mid(mark), QStringList{ u"Criado por Tobelin!"_s });
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(path), qPrintable(messages[0]));
    }

    void wholePictureShows_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QSize>("size");
        QTest::newRow("ours") << ourPicture() << QSize(89, 89);
        QTest::newRow("with bytes after its end")
                << ourPicture() + QByteArray(100, '\0') << QSize(89, 89);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(200, 120, 40));
        const auto encoded = [&image](const char *format, bool progressive) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, format);
            writer.setProgressiveScanWrite(progressive);
            writer.write(image);
            return bytes;
        };
        QTest::newRow("progressive, scan after scan") << encoded("jpg", true) << QSize(40, 30);
        QTest::newRow("a PNG under that name") << encoded("png", false) << QSize(40, 30);
    }
    void wholePictureShows()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QSize, size);
        QFile f(folder.filePath(u"tobelin.jpg"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
        f.close();
        start();
        moveOver(label());
        QCOMPARE(picture()->pixmap().size(), size);
        QCOMPARE(label()->text(), QString());
        QCOMPARE(messages, QStringList());
    }

    // The picture comes back at the next move once the file is whole again.
    void repairedPictureShowsAtTheNextMove()
    {
        const QByteArray jpeg = ourPicture();
        QFile f(folder.filePath(u"tobelin.jpg"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(jpeg.left(jpeg.size() / 2));
        f.close();
        start();
        moveOver(label());
        QVERIFY(showsAuthorLabel());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(jpeg);
        f.close();
        moveOver(label());
        QVERIFY(!picture()->pixmap().isNull());
        QCOMPARE(label()->text(), QString());
        QCOMPARE(messages, QStringList());
    }

    void screenClearCommandMissing_data()
    {
        QTest::addColumn<QString>("command"); // what the PATH offers as "clear"
        QTest::newRow("not on the PATH") << QString();
        QTest::newRow("a file that cannot be run") << u"not executable"_s;
        QTest::newRow("a folder of that name") << u"folder"_s;
    }
    // A click on the bare screen still puts the focus in the answer box, and says nothing.
    void screenClearCommandMissing()
    {
        QFETCH(QString, command);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        if (command == u"folder") {
            QVERIFY(QDir(bin.path()).mkdir(u"clear"_s));
        } else if (!command.isEmpty()) {
            QFile f(bin.filePath(u"clear"_s));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n");
        }
        start();
        QPushButton *exit = p->control<QPushButton>(u"frmSomar"_s, u"cmdSair"_s);
        exit->setFocus(Qt::TabFocusReason);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8());
        const qsizetype mark = p->spoken.size();
        WholeProgram::click(home(), bareScreen());
        WholeProgram::settle();
        qputenv("PATH", path);

        QCOMPARE(home()->focusWidget(), p->answerBox(u"frmSomar"_s));
        QVERIFY(p->spoken.mid(mark).isEmpty());
        QCOMPARE(messages, QStringList());
    }
};

QTEST_MAIN(TestFileFaults)
#include "test_filefaults.moc"
