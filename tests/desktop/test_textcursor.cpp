// SPDX-License-Identifier: GPL-3.0-or-later
// The text cursor: blinking while the child types or clicks, lit and still once nobody has for a
// while, blinking again at the next key or click.
#include "desktop/textcursor.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>

class TestTextCursor : public QObject
{
    Q_OBJECT

    int platformFlashMs = 0;

private Q_SLOTS:
    void initTestCase()
    {
        platformFlashMs = QGuiApplication::styleHints()->cursorFlashTime();
        if (platformFlashMs <= 0)
            QSKIP("this platform does not blink the text cursor");
    }

    void restsAfterInputAndBlinksAgain_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("a key") << true;
        QTest::newRow("a click") << false;
    }
    void restsAfterInputAndBlinksAgain()
    {
        QFETCH(bool, byKey);
        QLineEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        TextCursorRest rest(100);
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), platformFlashMs);
        // Nobody there: the cursor stays lit.
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::styleHints()->cursorFlashTime(), 0, 2000);
        QVERIFY(!rest.blinking());

        if (byKey)
            QTest::keyClick(&edit, Qt::Key_7);
        else
            QTest::mouseClick(&edit, Qt::LeftButton);
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), platformFlashMs);
        QVERIFY(rest.blinking());
        QTRY_VERIFY_WITH_TIMEOUT(!rest.blinking(), 2000);
    }

    // Gone, it leaves the cursor as the platform had it.
    void leavesThePlatformsBlinking()
    {
        {
            TextCursorRest rest(1);
            QTRY_VERIFY_WITH_TIMEOUT(!rest.blinking(), 2000);
        }
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), platformFlashMs);
    }
};

QTEST_MAIN(TestTextCursor)
#include "test_textcursor.moc"
