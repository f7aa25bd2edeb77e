// SPDX-License-Identifier: GPL-3.0-or-later
// The balloon's text as the eye reads it: blanks tidied, line breaks kept, the length unchanged;
// and as a screen reader is given it: one line, every word.
#include "character/balloontext.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Runs balloonShownText and announcedText over tables of short texts and compares the results with
// what should be seen or announced. Each _data function fills the rows, and the test of the same
// name runs once per row, fetching the columns by name. The checks on shown text also hold its
// length to the original's, while announced text may come out shorter. No state passes between
// tests or rows.
class TestBalloonText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tidiedForTheEye_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("seen"); // "\n" for a line break
        QTest::newRow("a question") << u"Quanto é  6 mais  4 ?"_s << u"Quanto é 6 mais 4?"_s;
        QTest::newRow("an exclamation") << u"Muito bem !"_s << u"Muito bem!"_s;
        QTest::newRow("a name typed with blanks") << u"Tchau  Ana   Maria "_s << u"Tchau Ana Maria"_s;
        QTest::newRow("tabs are blanks") << u"Olá\t\tAna"_s << u"Olá Ana"_s;
        // The two blanks after "Olá" still become one, but a full stop does not hide the blank
        // before it as "?" and "!" do.
        QTest::newRow("a blank before a full stop stays")
                << u"Olá  Bia . Eu sou o Bolachim."_s << u"Olá Bia . Eu sou o Bolachim."_s;
        // Two characters for one visible break: the other must turn into a hidden one, or the
        // length would change.
        QTest::newRow("CR LF is a line break") << u"Correto, parabéns!\r\nRealmente 6 mais 4 é 10"_s
                                               << u"Correto, parabéns!\nRealmente 6 mais 4 é 10"_s;
        QTest::newRow("a lone CR and a lone LF") << u"a\rb\nc"_s << u"a\nb\nc"_s;
        QTest::newRow("blanks around a line break") << u"Olá \r\n  Ana"_s << u"Olá\nAna"_s;
        QTest::newRow("a leading blank") << u" 12"_s << u"12"_s;
        QTest::newRow("a trailing blank") << u"Igual a "_s << u"Igual a"_s;
        QTest::newRow("blanks only") << u"   "_s << QString();
        QTest::newRow("nothing") << QString() << QString();
        QTest::newRow("marks alone") << u"?!"_s << u"?!"_s;
        QTest::newRow("already tidy")
                << u"Vamos brincar um pouco com Soma!"_s << u"Vamos brincar um pouco com Soma!"_s;
    }
    void tidiedForTheEye()
    {
        QFETCH(QString, text);
        QFETCH(QString, seen);
        const QString shown = speech::balloonShownText(text);
        // Blanks are replaced, not removed: "Igual a " stays 8 characters long though only 7 are
        // seen.
        QCOMPARE(shown.size(), text.size());
        QString visible;
        // Rebuilds what the eye gets by dropping the two zero-width characters; a tab left in
        // place would be kept here and fail the row.
        for (QChar c : shown) {
            if (c == QChar::LineSeparator)
                visible += u'\n';
            else if (c != QChar(0x2060) && c != QChar(0x200B))
                visible += c;
        }
        QCOMPARE(visible, seen);
    }

    // A blank that is not shown offers no line break: "?" never starts a line of its own, and
    // where one blank of a run stays, a line may still break after it.
    void hiddenBlanksOfferNoLineBreak()
    {
        // Compared exactly, since tidiedForTheEye drops U+2060 and U+200B alike, yet a line may
        // break at U+200B and not at U+2060.
        const QString shown = speech::balloonShownText(u"mais  4 ?"_s);
        QCOMPARE(shown, u"mais\u2060 4\u2060?"_s);
    }

    void oneLineForAScreenReader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("announced");
        QTest::newRow("the praise, two lines") << u"Correto, parabéns!\r\nRealmente 4 mais 5 é 9"_s
                                               << u"Correto, parabéns! Realmente 4 mais 5 é 9"_s;
        QTest::newRow("a lone LF, a lone CR") << u"a\nb\rc"_s << u"a b c"_s;
        // The whole mixed run of blanks and breaks becomes one space, and the final break leaves
        // nothing.
        QTest::newRow("blank lines and blanks around them") << u"Olá \r\n\r\n  Ana\n"_s << u"Olá Ana"_s;
        QTest::newRow("a paragraph and a line separator")
                << u"um\u2029dois\u2028três"_s << u"um dois três"_s;
        // The control character becomes a space, so the two names don't run together.
        QTest::newRow("a control character in a name") << u"Tchau Ana\u0001Bia"_s << u"Tchau Ana Bia"_s;
        QTest::newRow("a question as the screen writes it")
                << u"Quanto é  6 mais  4 ?"_s << u"Quanto é 6 mais 4?"_s;
        QTest::newRow("one word") << u" 5."_s << u"5."_s;
        QTest::newRow("nothing") << u"\r\n "_s << QString();
    }
    void oneLineForAScreenReader()
    {
        QFETCH(QString, text);
        QFETCH(QString, announced);
        QCOMPARE(speech::announcedText(text), announced);
    }
};

// Only strings are handled, so no GUI application or display is needed.
QTEST_GUILESS_MAIN(TestBalloonText)
#include "test_balloontext.moc"
