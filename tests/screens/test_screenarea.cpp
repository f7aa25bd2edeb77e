// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping the screens' windows within the available area of the screen, at the sizes and scale
// factors of small desktops.
#include "desktop/screenarea.h"
#include "screens/screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// The five windows as the screens place them: client area's top-left corner and size.
struct Placed
{
    const char *name;
    QRect client;
};
const Placed screensPlaced[] = {
    { "frmSomar", { 127, 102, 312, 280 } },    { "frmSub", { 141, 41, 312, 281 } },
    { "frmMulti", { 150, 59, 314, 282 } },     { "frmDiv", { 151, 89, 310, 281 } },
    { "Calculadora", { 140, 114, 252, 257 } },
};

// An openbox frame in device pixels: thin sides, a title bar, a handle at the bottom.
const QMargins deviceFrame(1, 22, 1, 6);

QMargins frameAt(qreal scale)
{
    auto logical = [scale](int v) { return int(std::ceil(v / scale)); };
    return { logical(deviceFrame.left()), logical(deviceFrame.top()), logical(deviceFrame.right()),
             logical(deviceFrame.bottom()) };
}

class Window final : public Screen
{
public:
    Window(Screens &screens, QRect client) : Screen(screens, u"window"_s), m_client(client) { }

protected:
    QWidget *createWindow() override
    {
        auto *w = new QWidget;
        w->setGeometry(m_client);
        return w;
    }
    void loadSequence() override { }

private:
    QRect m_client;
};

} // namespace

class TestScreenArea : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyScreenAtEverySize_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("client");
        const struct
        {
            QSize device;
            qreal scale;
            int panel; // a panel along the bottom, in device pixels
        } desktops[] = {
            { { 640, 480 }, 1, 0 },    { { 640, 480 }, 1, 30 },  { { 640, 480 }, 2, 0 },
            { { 800, 600 }, 1, 0 },    { { 800, 600 }, 2, 0 },   { { 800, 600 }, 2, 30 },
            { { 1024, 768 }, 1, 0 },   { { 1024, 768 }, 2, 0 },  { { 1024, 768 }, 2, 48 },
            { { 1024, 768 }, 1.5, 0 }, { { 1920, 1080 }, 3, 0 },
        };
        for (const auto &d : desktops) {
            const QRect area(0, 0, int(d.device.width() / d.scale),
                             int((d.device.height() - d.panel) / d.scale));
            for (const Placed &s : screensPlaced) {
                const QByteArray row = QByteArray(s.name) + " at "
                        + QByteArray::number(d.device.width()) + "x"
                        + QByteArray::number(d.device.height()) + " x" + QByteArray::number(d.scale)
                        + (d.panel ? " with a panel" : "");
                QTest::newRow(row.constData()) << area << frameAt(d.scale) << s.client;
            }
        }
    }
    void everyScreenAtEverySize()
    {
        QFETCH(QRect, area);
        QFETCH(QMargins, frame);
        QFETCH(QRect, client);
        const QPoint at = keepWindowWithin(area, client.size(), frame, client.topLeft());
        const QRect whole = QRect(at, client.size()).marginsAdded(frame);
        const QRect asked = client.marginsAdded(frame);
        const bool fitsAcross = whole.width() <= area.width(),
                   fitsDown = whole.height() <= area.height();
        // Where the asked place already lies within the area, the window stays there.
        if (area.contains(asked))
            QCOMPARE(at, client.topLeft());
        // Across and down alike: within the area where it fits; larger, its left or top edge on
        // the area's, so that the title and the first controls can be reached.
        if (fitsAcross)
            QVERIFY(whole.left() >= area.left() && whole.right() <= area.right());
        else
            QCOMPARE(whole.left(), area.left());
        if (fitsDown)
            QVERIFY(whole.top() >= area.top() && whole.bottom() <= area.bottom());
        else
            QCOMPARE(whole.top(), area.top());
        // Moved no more than it has to be: each coordinate is the one asked or on an edge.
        QVERIFY(whole.left() == asked.left() || whole.left() == area.left()
                || whole.right() == area.right());
        QVERIFY(whole.top() == asked.top() || whole.top() == area.top()
                || whole.bottom() == area.bottom());
    }

    void exactPlaces_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("client");
        QTest::addColumn<QPoint>("expected");
        const QMargins x2 = frameAt(2); // 1, 11, 1, 3
        QTest::newRow("frmMulti at 800x600 x2: in from the right and the bottom")
                << QRect(0, 0, 400, 300) << x2 << QRect(150, 59, 314, 282) << QPoint(85, 15);
        QTest::newRow("frmSub at 800x600 x2: in from the right and up")
                << QRect(0, 0, 400, 300) << x2 << QRect(141, 41, 312, 281) << QPoint(87, 16);
        QTest::newRow("Calculadora at 800x600 x2")
                << QRect(0, 0, 400, 300) << x2 << QRect(140, 114, 252, 257) << QPoint(140, 40);
        QTest::newRow("taller than the area: the title bar at the top")
                << QRect(0, 0, 320, 240) << x2 << QRect(150, 59, 314, 282) << QPoint(5, 11);
        QTest::newRow("an area that does not start at 0: a panel on the left and at the top")
                << QRect(40, 24, 360, 276) << x2 << QRect(10, 5, 250, 200) << QPoint(41, 35);
        QTest::newRow("no frame known yet: the client area alone")
                << QRect(0, 0, 400, 300) << QMargins() << QRect(150, 59, 314, 282) << QPoint(86, 18);
    }
    void exactPlaces()
    {
        QFETCH(QRect, area);
        QFETCH(QMargins, frame);
        QFETCH(QRect, client);
        QFETCH(QPoint, expected);
        QCOMPARE(keepWindowWithin(area, client.size(), frame, client.topLeft()), expected);
    }

    // The shared rule as the stage uses it, for a character or a balloon without a frame.
    void keepWithin_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("fits: where asked") << QSize(100, 100) << QPoint(50, 60) << QPoint(50, 60);
        QTest::newRow("past the bottom right")
                << QSize(100, 100) << QPoint(350, 450) << QPoint(300, 200);
        QTest::newRow("past the top left") << QSize(100, 100) << QPoint(-30, -5) << QPoint(0, 0);
        QTest::newRow("wider and taller: top-left corner")
                << QSize(500, 400) << QPoint(50, 60) << QPoint(0, 0);
    }
    void keepWithin()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, at);
        QFETCH(QPoint, expected);
        QCOMPARE(::keepWithin(QRect(0, 0, 400, 300), size, at), expected);
    }

    // Every screen goes through Screen::show(): a window asked past the screen's edge is shown
    // within it, one that fits is shown where asked.
    void shownWithinTheScreen_data()
    {
        QTest::addColumn<QPoint>("offset"); // from the available area's bottom-right corner
        QTest::addColumn<bool>("moved");
        QTest::newRow("past the bottom right") << QPoint(-100, -50) << true;
        QTest::newRow("within") << QPoint(-400, -300) << false;
    }
    void shownWithinTheScreen()
    {
        QFETCH(QPoint, offset);
        QFETCH(bool, moved);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect client(area.bottomRight() + offset, QSize(312, 281));
        Screens screens;
        Window window(screens, client);
        window.show();
        QVERIFY(window.window()->isVisible());
        // The frame, known once the window is on the screen, is kept within the area too.
        QVERIFY(QTest::qWaitForWindowExposed(window.window()));
        const QRect shown = window.window()->frameGeometry();
        QVERIFY2(area.contains(shown),
                 qPrintable(u"shown at %1,%2 %3x%4 in %5x%6"_s.arg(shown.x())
                                    .arg(shown.y())
                                    .arg(shown.width())
                                    .arg(shown.height())
                                    .arg(area.width())
                                    .arg(area.height())));
        QCOMPARE(window.window()->geometry().topLeft() != client.topLeft(), moved);
        window.unload();
    }
};

QTEST_MAIN(TestScreenArea)
#include "test_screenarea.moc"
