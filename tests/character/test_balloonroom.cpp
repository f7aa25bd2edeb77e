// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window system places every window itself (Wayland) the balloon is a popup of the
// character's window and shows whole only inside it: the character's window keeps room above the
// head for it, the art staying where it stands, and a balloon of up to three lines fits there,
// above the head, wherever the window is.
#include "character/balloon.h"
#include "character/characterwindow.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A character of plain boxes: only its size matters here.
std::shared_ptr<speech::CharacterFile> boxCharacter(QSize size)
{
    const QByteArray svg = u"<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                           "<rect width='%1' height='%2' fill='#3a3'/></svg>"_s.arg(size.width())
                                   .arg(size.height())
                                   .toUtf8();
    auto file = std::make_shared<speech::CharacterFile>();
    speech::CharacterArt art;
    art.id = art.name = u"Caixa"_s;
    art.size = size;
    art.body = svg;
    art.eyesOpen = art.eyesClosed = svg;
    for (QByteArray &mouth : art.mouths)
        mouth = svg;
    file->characters.append(art);
    return file;
}

} // namespace

class TestBalloonRoom : public QObject
{
    Q_OBJECT
private slots:
    void artStaysWhereItStands_data();
    void artStaysWhereItStands();
    void balloonFitsAboveTheHead_data();
    void balloonFitsAboveTheHead();
};

void TestBalloonRoom::artStaysWhereItStands_data()
{
    QTest::addColumn<QSize>("artSize");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("narrower than the room") << QSize(120, 140) << QPoint(300, 400);
    QTest::newRow("wider than the room") << QSize(420, 140) << QPoint(300, 400);
    QTest::newRow("at the screen's corner") << QSize(120, 140) << QPoint(0, 0);
}

void TestBalloonRoom::artStaysWhereItStands()
{
    QFETCH(QSize, artSize);
    QFETCH(QPoint, at);
    const auto file = boxCharacter(artSize);
    speech::CharacterWindow window;
    window.setArt(file, &file->characters.first());
    window.moveCharacter(at);
    const QRect before = window.geometry();
    QCOMPARE(window.characterRect(), QRect(at, artSize));

    speech::Balloon balloon;
    const QSize room = balloon.room(3);
    window.setBalloonRoom(room);
    QCOMPARE(window.characterRect(), QRect(at, artSize));
    const QRect grown = window.geometry();
    QVERIFY(grown.contains(before));
    QCOMPARE(grown.bottom(), before.bottom());
    QVERIFY(grown.top() <= at.y() - room.height());
    QVERIFY(grown.width() >= room.width());
    QVERIFY(qAbs(grown.center().x() - window.characterRect().center().x()) <= 1);

    // Moved, the art goes where it is asked, the room with it; without the room, as before.
    window.moveCharacter(at + QPoint(50, 60));
    QCOMPARE(window.characterRect(), QRect(at + QPoint(50, 60), artSize));
    window.setBalloonRoom({});
    QCOMPARE(window.characterRect(), QRect(at + QPoint(50, 60), artSize));
    QCOMPARE(window.size(), before.size());
}

void TestBalloonRoom::balloonFitsAboveTheHead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("one line") << u"Qual o seu nome?"_s << QPoint(300, 400);
    QTest::newRow("two lines") << u"Olá Ana Beatriz. Eu sou o Bolachim."_s << QPoint(300, 400);
    QTest::newRow("three lines") << u"Olá Maria Eduarda Fernandes Albuquerque. Eu sou o Bolachim, vamos brincar?"_s
                                 << QPoint(300, 400);
    QTest::newRow("at the screen's corner") << u"Olá Ana Beatriz. Eu sou o Bolachim."_s << QPoint(0, 0);
}

void TestBalloonRoom::balloonFitsAboveTheHead()
{
    QFETCH(QString, text);
    QFETCH(QPoint, at);
    const auto file = boxCharacter(QSize(120, 140));
    speech::CharacterWindow window;
    window.setArt(file, &file->characters.first());
    speech::Balloon balloon;
    window.setBalloonRoom(balloon.room(3));
    window.moveCharacter(at);

    // As the balloon places itself as a popup of the character's window: within that window.
    const speech::StageLayout inside{ .area = window.geometry(), .window = {}, .controls = {} };
    balloon.say(text, window.characterRect(), inside);
    const QRect head = window.characterRect();
    QCOMPARE(balloon.side(), speech::BalloonSide::Above);
    QVERIFY2(window.geometry().contains(balloon.geometry()),
             qPrintable(u"balloon %1,%2 %3x%4"_s.arg(balloon.x())
                                .arg(balloon.y())
                                .arg(balloon.width())
                                .arg(balloon.height())));
    // Its tail reaches the head and no further; the balloon stands over the head, not beside it.
    QVERIFY(balloon.geometry().bottom() <= head.top() + 8);
    QVERIFY(balloon.geometry().left() < head.center().x());
    QVERIFY(balloon.geometry().right() > head.center().x());
}

QTEST_MAIN(TestBalloonRoom)
#include "test_balloonroom.moc"
