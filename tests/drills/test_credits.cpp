// SPDX-License-Identifier: GPL-3.0-or-later
// The addition screen's author credits, driven with the pointer: the picture comes and goes with
// the pointer's moves, the label speaks when clicked, a click on the bare window puts the focus in
// the answer box.
#include "drills/credits.h"
#include "tests/common/wholeprogram.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

namespace {

const QString home = u"frmSomar"_s;

} // namespace

class TestCredits : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    std::unique_ptr<WholeProgram> startProgram()
    {
        auto p = std::make_unique<WholeProgram>(
                ProgramOptions{ .practice = { .creditsFolders = { folder.path() } } });
        p->showWithoutWelcome(home);
        return p;
    }
    QString picturePath() const { return folder.filePath(u"tobelin.jpg"_s); }
    void writePicture(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(30, 160, 90));
        QVERIFY(image.save(picturePath(), "JPG"));
    }
    void writeGarbage()
    {
        QFile f(picturePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a picture at all");
    }

    static QLabel *label(WholeProgram &p) { return p.control<QLabel>(home, u"lblAutor"_s); }
    static QLabel *picture(WholeProgram &p) { return p.control<QLabel>(home, u"imgAutor"_s); }
    static QColor labelColour(WholeProgram &p)
    {
        return label(p)->palette().color(label(p)->backgroundRole());
    }
    static bool showsPicture(WholeProgram &p) { return !picture(p)->pixmap().isNull(); }
    // A point of the window where no control lies.
    static QPoint bareArea() { return { 8, 90 }; }

    static void moveOver(QWidget *w, QPoint pos = {})
    {
        // Two moves: a move to where the pointer already is would not be delivered.
        QTest::mouseMove(
                w, pos.isNull() ? QPoint(w->width() / 2 - 1, w->height() / 2) : pos - QPoint(1, 0));
        QTest::mouseMove(w, pos.isNull() ? QPoint(w->width() / 2, w->height() / 2) : pos);
    }
    static void expectAuthorLabel(WholeProgram &p)
    {
        QCOMPARE(label(p)->text(), u"AUTOR"_s);
        QCOMPARE(labelColour(p), QColor(255, 0, 0));
        QVERIFY(!showsPicture(p));
    }
    static void expectPicture(WholeProgram &p, QSize size)
    {
        QVERIFY(showsPicture(p));
        QCOMPARE(picture(p)->pixmap().size(), size);
        QCOMPARE(picture(p)->size(), size);
        QCOMPARE(label(p)->text(), QString());
        QCOMPARE(labelColour(p), QColor(0, 0, 0));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(folder.isValid());
        QFile::remove(picturePath());
    }

    void withoutPictureNothingChangesAndTheClickStillSpeaks()
    {
        auto p = startProgram();
        expectAuthorLabel(*p);
        moveOver(label(*p));
        expectAuthorLabel(*p);
        const qsizetype mark = p->spoken.size();
        QTest::mouseClick(label(*p), Qt::LeftButton);
        QCOMPARE(p->spokenSince(mark), QStringList{ u"Criado por Tobelin!"_s });
    }

    // The picture is shown at its own size from the box's corner; the bare window brings the
    // author label back.
    void pictureComesWithTheLabelAndGoesWithTheBareWindow()
    {
        writePicture({ 60, 40 });
        auto p = startProgram();
        moveOver(label(*p));
        expectPicture(*p, { 60, 40 });
        QCOMPARE(picture(*p)->pos(), QPoint(104, 152));
        moveOver(p->form(home), bareArea());
        expectAuthorLabel(*p);
    }

    // Nothing is cached: each move reads the file again, and a file that cannot be read leaves the
    // label and the picture as they were.
    void everyMoveReadsTheFileAgain()
    {
        auto p = startProgram();
        moveOver(label(*p));
        expectAuthorLabel(*p);

        writePicture({ 89, 89 });
        moveOver(label(*p));
        expectPicture(*p, { 89, 89 });

        QVERIFY(QFile::remove(picturePath()));
        moveOver(label(*p));
        expectPicture(*p, { 89, 89 });

        writeGarbage();
        moveOver(p->form(home), bareArea());
        moveOver(label(*p));
        expectAuthorLabel(*p);
    }

    void movesOverOtherControlsChangeNothing()
    {
        writePicture({ 89, 89 });
        auto p = startProgram();
        moveOver(label(*p));
        expectPicture(*p, { 89, 89 });
        for (const QString &name : { u"Label1"_s, u"lblMais"_s, u"txtSoma1"_s, u"txtResultado"_s,
                                     u"cmdSomar"_s, u"cmdSair"_s }) {
            moveOver(p->control(home, name));
            expectPicture(*p, { 89, 89 });
        }
        // The picture outside the label.
        moveOver(picture(*p), { 3, 80 });
        expectPicture(*p, { 89, 89 });
    }

    void clickOnTheBareWindowPutsTheFocusInTheAnswerBox()
    {
        auto p = startProgram();
        QPushButton *exit = p->button(home, u"cmdSair"_s);
        exit->setFocus(Qt::TabFocusReason);
        QTest::mouseClick(p->control(home, u"Label1"_s), Qt::LeftButton);
        QCOMPARE(p->form(home)->focusWidget(), exit); // the title is no bare window

        const qsizetype mark = p->spoken.size();
        QTest::mouseClick(p->form(home), Qt::LeftButton, {}, bareArea());
        QCOMPARE(p->form(home)->focusWidget(), p->box(home, u"txtResultado"_s));
        QVERIFY(p->spokenSince(mark).isEmpty());
    }

    void labelLiesAboveThePictureAndBothNameTheAuthor()
    {
        auto p = startProgram();
        QCOMPARE(p->form(home)->childAt(label(*p)->geometry().center()), label(*p));
        const QString tip = drills::creditsToolTip();
        QVERIFY(tip.startsWith(u"Tobelin"));
        QVERIFY(!tip.endsWith(u' '));
        QCOMPARE(label(*p)->toolTip(), tip);
        QCOMPARE(picture(*p)->toolTip(), tip);
        QCOMPARE(QAccessible::queryAccessibleInterface(label(*p))->text(QAccessible::Description), tip);
        QCOMPARE(QAccessible::queryAccessibleInterface(label(*p))->text(QAccessible::Name), u"AUTOR"_s);
    }

    // The build puts our picture where the program looks first: its own folder.
    void picturePlacedBesideTheProgram()
    {
        const QImage image = drills::loadCreditsPicture({ QCoreApplication::applicationDirPath() });
        QCOMPARE(image.size(), QSize(89, 89));
    }

    // Our picture leaves plain sky where the blackened label lies over it: the band never
    // crosses the boy's face (skin, hair or eyes would show as warm or dark colours there).
    void blackenedLabelFallsOnPlainSky()
    {
        const QImage image = drills::loadCreditsPicture({ QCoreApplication::applicationDirPath() });
        auto p = startProgram();
        const QRect band = label(*p)->geometry().translated(-picture(*p)->pos()).adjusted(-2, -2, 2, 2);
        QVERIFY(QRect(QPoint(0, 0), image.size()).contains(band));
        for (int y = band.top(); y <= band.bottom(); ++y) {
            for (int x = band.left(); x <= band.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                QVERIFY2(c.blue() > c.red() + 30 && c.blue() > 150,
                         qPrintable(u"%1,%2 is %3"_s.arg(x).arg(y).arg(c.name())));
            }
        }
    }

    void onlyTheAdditionScreenHasCredits()
    {
        WholeProgram p;
        for (const QString &name : { u"frmSub"_s, u"frmMulti"_s, u"frmDiv"_s }) {
            p.showWithoutWelcome(name);
            QVERIFY(!p.control(name, u"lblAutor"_s));
            QVERIFY(!p.control(name, u"imgAutor"_s));
        }
    }
};

QTEST_MAIN(TestCredits)
#include "test_credits.moc"
