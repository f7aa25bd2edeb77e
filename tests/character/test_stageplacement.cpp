// SPDX-License-Identifier: GPL-3.0-or-later
#include "character/placement.h"

#include <QDebug>
#include <QTest>

using speech::BalloonSide;
using speech::StageLayout;

Q_DECLARE_METATYPE(speech::BalloonSide)
Q_DECLARE_METATYPE(speech::StageLayout)

namespace {

constexpr QSize snapper(150, 150);
// A balloon of one short line, and one of three long lines, without their tails.
constexpr QSize shortBalloon(140, 52);
constexpr QSize longBalloon(278, 110);
constexpr int tail = 18;

// A practice screen's window (its frame: title bar and borders) at `x`, `y` and its controls: the
// title, the problem row, the answer box and the row of navigation buttons, as the forms lay
// them out. `scale` divides everything, as a scale factor does to the logical pixels.
StageLayout practice(QRect area, int x, int y, qreal scale = 1)
{
    auto s = [scale](int v) { return qRound(v / scale); };
    StageLayout l;
    l.area = area;
    l.window = QRect(s(x), s(y), s(316), s(310));
    const QPoint client(s(x + 3), s(y + 26));
    for (QRect c : { QRect(16, 16, 280, 48), QRect(88, 104, 41, 33), QRect(160, 104, 41, 33),
                     QRect(232, 104, 57, 33), QRect(16, 224, 57, 33), QRect(88, 224, 57, 33),
                     QRect(160, 224, 65, 33), QRect(232, 224, 57, 33) })
        l.controls.append(
                QRect(client + QPoint(s(c.x()), s(c.y())), QSize(s(c.width()), s(c.height()))));
    return l;
}

template<typename T>
QByteArray describe(const T &value)
{
    QString out;
    QDebug(&out).nospace() << value;
    return out.toUtf8();
}

int controlsCovered(const StageLayout &l, const QRect &r)
{
    int n = 0;
    for (const QRect &c : l.controls)
        n += c.intersects(r) ? 1 : 0;
    return n;
}

} // namespace

class TestStagePlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The character stands where it was asked unless that covers the window on view or leaves the
    // screen; then it goes to the nearest place beside the window on the screen. A screen too
    // small for both: it covers as few of the window's controls as it can.
    void character_data()
    {
        QTest::addColumn<StageLayout>("layout");
        QTest::addColumn<QPoint>("request");
        QTest::addColumn<QPoint>("expected"); // (-1, -1): wherever the rules allow
        QTest::addColumn<int>("controlsAtMost");

        const QRect big(0, 0, 1280, 1000);
        const QRect xga(0, 0, 1024, 740);
        const QPoint any(-1, -1);
        QTest::newRow("clear of the window: where asked")
                << practice(big, 148, 63) << QPoint(600, 300) << QPoint(600, 300) << 0;
        QTest::newRow("no window on view: where asked")
                << StageLayout{ big, {}, {} } << QPoint(350, 350) << QPoint(350, 350) << 0;
        // frmDiv asks for 350,350: that covers its own window; just below it is nearer than right
        // of it.
        QTest::newRow("over the window: just below it")
                << practice(big, 148, 63) << QPoint(350, 350) << QPoint(350, 63 + 310 + 6) << 0;
        QTest::newRow("over the window, nearer its right side")
                << practice(big, 148, 63) << QPoint(400, 150) << QPoint(148 + 316 + 6, 150) << 0;
        QTest::newRow("over the window, nearer its left side")
                << practice(big, 400, 63) << QPoint(300, 100) << QPoint(400 - 6 - 150, 100) << 0;
        // The addition screen does not move the character: the place it stands is judged the same.
        QTest::newRow("standing on the addition screen")
                << practice(big, 124, 76) << QPoint(200, 250) << QPoint(200, 76 + 310 + 6) << 0;
        QTest::newRow("off the right of the screen: pulled back")
                << practice(xga, 148, 63) << QPoint(2000, 100) << QPoint(1024 - 150, 100) << 0;
        QTest::newRow("off the bottom: pulled back beside the window")
                << practice(xga, 148, 400) << QPoint(350, 900) << any << 0;
        QTest::newRow("frmMulti at 640x480")
                << practice(QRect(0, 0, 640, 456), 147, 33) << QPoint(350, 450) << any << 0;
        QTest::newRow("frmSub at 640x480")
                << practice(QRect(0, 0, 640, 456), 138, 15) << QPoint(50, 350) << any << 0;
        QTest::newRow("a panel at the top: area starts lower")
                << practice(QRect(0, 30, 1024, 738), 200, 63) << QPoint(40, -100) << QPoint(40, 30)
                << 0;
        // QT_SCALE_FACTOR=2: the 1024x768 screen is 512x384 logical pixels; the window keeps its
        // place in device pixels.
        QTest::newRow("1024x768 at scale 2")
                << practice(QRect(0, 0, 512, 384), 147, 33, 2) << QPoint(350, 450) << any << 0;
        QTest::newRow("800x600 at scale 2: too small for both")
                << practice(QRect(0, 0, 400, 300), 0, 0) << QPoint(350, 350) << any << 1;
        QTest::newRow("640x480 window filling the screen")
                << practice(QRect(0, 0, 640, 480), 0, 0) << QPoint(350, 450) << any << 0;
        QTest::newRow("character larger than the screen")
                << practice(QRect(0, 0, 120, 100), 0, 0) << QPoint(350, 450) << QPoint(0, 0) << 3;
    }
    void character()
    {
        QFETCH(StageLayout, layout);
        QFETCH(QPoint, request);
        QFETCH(QPoint, expected);
        QFETCH(int, controlsAtMost);

        const QPoint at = speech::placeCharacter(layout, snapper, request);
        const QRect r(at, snapper);
        if (expected != QPoint(-1, -1))
            QCOMPARE(at, expected);
        if (snapper.width() <= layout.area.width() && snapper.height() <= layout.area.height())
            QVERIFY2(layout.area.contains(r), describe(r).constData());
        QVERIFY(controlsCovered(layout, r) <= controlsAtMost);
        // Wherever the screen has room beside the window, the character does not touch its frame.
        if (controlsAtMost == 0 && !layout.window.isEmpty())
            QVERIFY2(!r.intersects(layout.window), describe(r).constData());
    }

    // Where the child dragged the character it stays, whatever it covers, as long as that place
    // is on the screen; when the screen shrinks under it (a resolution changed, a monitor went
    // away), it is moved the least to be on the screen again, its balloon beside it there.
    void dragged_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("dropped");
        QTest::addColumn<QPoint>("expected");

        const QRect big(0, 0, 1280, 1024), small(0, 0, 800, 600);
        QTest::newRow("on the screen: stays, over the window too")
                << big << QPoint(200, 150) << QPoint(200, 150);
        QTest::newRow("bottom-right corner, the screen made 800x600")
                << small << QPoint(1280 - 150, 1024 - 150) << QPoint(800 - 150, 600 - 150);
        QTest::newRow("right edge, the screen made narrower")
                << small << QPoint(1130, 300) << QPoint(650, 300);
        QTest::newRow("a right-hand monitor taken away")
                << QRect(0, 0, 1280, 1024) << QPoint(1280 + 400, 500) << QPoint(1130, 500);
        QTest::newRow("a left-hand monitor taken away")
                << QRect(1280, 0, 1920, 1080) << QPoint(300, 500) << QPoint(1280, 500);
        QTest::newRow("a panel now at the top")
                << QRect(0, 40, 800, 560) << QPoint(30, 0) << QPoint(30, 40);
        QTest::newRow("a screen smaller than the character")
                << QRect(0, 0, 120, 100) << QPoint(500, 500) << QPoint(0, 0);
    }
    void dragged()
    {
        QFETCH(QRect, area);
        QFETCH(QPoint, dropped);
        QFETCH(QPoint, expected);

        const StageLayout layout = practice(area, area.left() + 100, area.top() + 40);
        const QPoint at = speech::placeDragged(layout, snapper, dropped);
        QCOMPARE(at, expected);
        if (snapper.width() > area.width() || snapper.height() > area.height())
            return;
        const QRect character(at, snapper);
        QVERIFY(area.contains(character));
        for (const QSize body : { shortBalloon, longBalloon }) {
            const speech::BalloonPlace balloon = speech::placeBalloon(layout, character, body, tail);
            QVERIFY2(area.contains(balloon.rect), describe(balloon.rect).constData());
            QVERIFY(balloon.rect.contains(balloon.rect.topLeft() + balloon.tip));
        }
    }

    // The balloon: above the character if it fits there without covering the window, else left,
    // right, below; on the screen in every case, with the tail ending at the character.
    void balloon_data()
    {
        QTest::addColumn<StageLayout>("layout");
        QTest::addColumn<QPoint>("character");
        QTest::addColumn<QSize>("body");
        QTest::addColumn<BalloonSide>("side");
        QTest::addColumn<bool>("clearOfWindow");

        const QRect big(0, 0, 1280, 1000);
        QTest::newRow("room above") << practice(big, 148, 63) << QPoint(600, 300) << longBalloon
                                    << BalloonSide::Above << true;
        QTest::newRow("top of the screen: left") << practice(big, 148, 400) << QPoint(600, 0)
                                                 << longBalloon << BalloonSide::Left << true;
        // Beside the window's right edge: above still fits, slid away from the window.
        QTest::newRow("right of the window: above, slid off it")
                << practice(big, 148, 63) << QPoint(470, 200) << longBalloon << BalloonSide::Above
                << true;
        // Just below the window: above would cover it, and so would left with the window wider.
        QTest::newRow("below the window: beside the character")
                << practice(big, 148, 63) << QPoint(230, 379) << longBalloon << BalloonSide::Right
                << true;
        QTest::newRow("top-left corner: right")
                << StageLayout{ big, QRect(300, 0, 400, 400), {} } << QPoint(0, 0) << shortBalloon
                << BalloonSide::Right << true;
        QTest::newRow("top-right corner under a window: below")
                << StageLayout{ big, QRect(0, 0, 1130, 130), {} } << QPoint(1130, 0) << longBalloon
                << BalloonSide::Below << true;
        // Too small for both: on the screen all the same, over the window rather than off it.
        QTest::newRow("800x600 at scale 2")
                << practice(QRect(0, 0, 400, 300), 0, 0) << QPoint(250, 150) << longBalloon
                << BalloonSide::Above << false;
    }
    void balloon()
    {
        QFETCH(StageLayout, layout);
        QFETCH(QPoint, character);
        QFETCH(QSize, body);
        QFETCH(BalloonSide, side);
        QFETCH(bool, clearOfWindow);

        const QRect c(character, snapper);
        const speech::BalloonPlace at = speech::placeBalloon(layout, c, body, tail);
        QCOMPARE(at.side, side);
        QVERIFY2(layout.area.contains(at.rect), describe(at.rect).constData());
        if (clearOfWindow)
            QVERIFY2(!at.rect.intersects(layout.window), describe(at.rect).constData());
        // The tail ends on the balloon's edge facing the character, as near the head as it can.
        const QPoint tip = at.rect.topLeft() + at.tip;
        QVERIFY(at.rect.contains(tip));
        QVERIFY2((tip - speech::balloonTarget(c, side)).manhattanLength() <= 2 * tail,
                 describe(tip).constData());
    }

    // A popup of the child's window (Wayland) is pulled in until its window overlaps the frame,
    // and left alone where it already does: the art keeps clear of the frame, the window's room
    // around it does the touching.
    void touching_data()
    {
        QTest::addColumn<QPoint>("asked");
        QTest::addColumn<QPoint>("expected");

        // The frame of the addition window at (148, 63), 316 x 310; the character's window is
        // 178 x 178 with the art at (14, 14) in it.
        QTest::newRow("beside, clear of the frame: stays") << QPoint(470, 200) << QPoint(470, 200);
        QTest::newRow("far right: pulled in") << QPoint(900, 200) << QPoint(477, 200);
        QTest::newRow("far left and above: pulled in") << QPoint(-400, -400) << QPoint(-15, -100);
        QTest::newRow("below: pulled up") << QPoint(200, 800) << QPoint(200, 386);
        QTest::newRow("over the frame: stays") << QPoint(200, 100) << QPoint(200, 100);
    }
    void touching()
    {
        QFETCH(QPoint, asked);
        QFETCH(QPoint, expected);

        const QRect frame(148, 63, 316, 310);
        const QSize window(178, 178);
        const QPoint origin(14, 14);
        const QPoint at = speech::placeTouching(frame, window, origin, asked);
        QCOMPARE(at, expected);
        QVERIFY(QRect(at - origin, window).intersects(frame));
    }
};

QTEST_GUILESS_MAIN(TestStagePlacement)
#include "test_stageplacement.moc"
