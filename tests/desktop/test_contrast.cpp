// SPDX-License-Identifier: GPL-3.0-or-later
// The contrast of two colours, and the text colour chosen for a fixed background.
#include "desktop/contrast.h"

#include <QTest>

// Checks contrastRatio() against figures held to two decimals, and readableTextOn() against the
// black or white expected for each background. Qt Test runs a checking slot once per row of the
// slot with the same name plus _data, and QFETCH finds a column by name and type, so renaming or
// retyping a column means changing both slots.
class TestContrast : public QObject
{
    Q_OBJECT

private slots:
    void ratio_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("expected");
        QTest::newRow("black on white is the most") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("the order does not matter") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("a colour on itself is the least")
                << QColor(255, 0, 0) << QColor(255, 0, 0) << 1.0;
        QTest::newRow("black on the addition screen's red")
                << QColor(Qt::black) << QColor(255, 0, 0) << 5.25;
        QTest::newRow("white on that red falls short") << QColor(Qt::white) << QColor(255, 0, 0) << 4.0;
        QTest::newRow("white on the division screen's olive")
                << QColor(Qt::white) << QColor(192, 192, 0) << 1.95;
    }
    void ratio()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, expected);
        // Rounding lets the table hold short figures: black on red comes to about 5.252, which
        // becomes 525 and then 5.25.
        QCOMPARE(qRound(contrastRatio(a, b) * 100) / 100.0, expected);
    }

    void readableText_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("red: black") << QColor(255, 0, 0) << QColor(Qt::black);
        QTest::newRow("dark blue: white") << QColor(0, 0, 192) << QColor(Qt::white);
        QTest::newRow("green: white (black is 4.1:1)") << QColor(0, 128, 0) << QColor(Qt::white);
        QTest::newRow("olive: black") << QColor(192, 192, 0) << QColor(Qt::black);
        QTest::newRow("the credits' black: white") << QColor(Qt::black) << QColor(Qt::white);
        QTest::newRow("white: black") << QColor(Qt::white) << QColor(Qt::black);
    }
    void readableText()
    {
        QFETCH(QColor, background);
        QFETCH(QColor, expected);
        QCOMPARE(readableTextOn(background), expected);
        // Matching the expected colour does not by itself prove enough contrast, so the ratio is
        // checked too: on red, white would reach only 4.0 and fail, while black passes with 5.25.
        QVERIFY(contrastRatio(readableTextOn(background), background) >= 4.5);
    }
};

QTEST_GUILESS_MAIN(TestContrast)
#include "test_contrast.moc"
