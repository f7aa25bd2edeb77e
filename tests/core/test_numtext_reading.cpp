// SPDX-License-Identifier: GPL-3.0-or-later
// Reading numbers from texts, and the rounding of the written forms, judged against Qt's own
// conversions.
#include "core/numtext.h"
#include "tests/core/numtextcases.h"

#include <QByteArray>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Seventeen significant digits tell any two different doubles apart, so a failure message can't
// show the same digits for two unequal values. 0.1, for instance, comes out as
// 0.10000000000000001.
QByteArray exact(double v)
{
    return QByteArray::number(v, 'g', 17);
}

// Exact comparison (0 and -0 are equal), with both values in full when they differ.
bool sameDouble(double actual, double expected, QByteArray *message)
{
    // Infinities of the same sign compare equal here, so rows that expect an overflow need no
    // special case. A NaN equals nothing, not even itself, so a row expecting NaN could not pass.
    if (actual == expected)
        return true;
    *message = "got " + exact(actual) + ", expected " + exact(expected);
    return false;
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in: a failure
// has to leave the test itself. The do/while makes it one statement, so it also works as the body
// of an if without braces.
#define COMPARE_EXACT(actual, expected)                                              \
    do {                                                                             \
        QByteArray message_;                                                         \
        QVERIFY2(sameDouble((actual), (expected), &message_), message_.constData()); \
    } while (false)

} // namespace

// QTest runs each private slot as a test, once for every row that the slot of the same name ending
// in _data adds. What the tests share is process-wide state: the default QLocale, which the
// conversions take their decimal separator from, so a test has to set it before it converts
// anything. Expected values come from tables written by hand for the grammar and edge cases, and
// from Qt's conversions on random input for the rounding.
class TestNumTextReading : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this after every row, also after one that failed and returned early, so the
    // system chosen by one row doesn't leak into the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Rows read the same on a "." and a "," system: those of the separator are in
    // separatorIsADecimalPoint.
    void textToNumber_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        // Built with a length of 1, so that the character sits inside the row's text, which is
        // three characters long, and doesn't end it as it would a C string.
        const QString nul(1, QChar(u'\0'));
        // The last two rows pin the rounding. 9007199254740993 is 2^53 + 1, halfway between the
        // doubles ending in 992 and 994, and the tie goes to the even one, 992. The 1 ten places
        // after the point puts the number above the halfway mark, so it must become 994. For the
        // skipping of blanks, "\t- 1\n2 . 5 E - 1 " becomes -12.5E-1, which is -1.25.
        const struct
        {
            const char *name;
            QString text;
            double value;
        } rows[] = {
            { "empty text reads 0", u""_s, 0 },
            { "lone point reads 0", u"."_s, 0 },
            { "lone minus reads 0", u"-"_s, 0 },
            { "lone plus reads 0", u"+"_s, 0 },
            { "whole number", u"12"_s, 12 },
            { "negative", u"-5"_s, -5 },
            { "explicit plus", u"+5"_s, 5 },
            { "leading zeros", u"00012"_s, 12 },
            { "point fraction", u"2.5"_s, 2.5 },
            { "second point ends the number", u"2.5."_s, 2.5 },
            { "no digit before the point", u".5"_s, 0.5 },
            { "negative without a digit before the point", u"-.5"_s, -0.5 },
            { "point with no digit after it", u"5."_s, 5 },
            { "exponent with sign", u"1E+16"_s, 1e16 },
            { "three-digit exponent", u"1E+165"_s, 1e165 },
            { "lowercase e", u"1e3"_s, 1000 },
            { "negative exponent", u"25E-1"_s, 2.5 },
            { "point then exponent", u"5.E2"_s, 500 },
            { "E without digits ends before it", u"1E"_s, 1 },
            { "E and sign without digits", u"1E+"_s, 1 },
            { "E followed by a letter", u"2.5Ex5"_s, 2.5 },
            { "second exponent sign ends it", u"1E+-5"_s, 1 },
            { "no digit before the E reads 0", u".E5"_s, 0 },
            { "E alone reads 0", u"E5"_s, 0 },
            { "blank inside the number", u" 2 5"_s, 25 },
            { "blank between digits", u" 1 6"_s, 16 },
            { "blanks, tabs and line feeds everywhere", u"\t- 1\n2 . 5 E - 1 "_s, -1.25 },
            { "carriage return is not ignored", u"1\r2"_s, 1 },
            { "carriage return first reads 0", u"\r5"_s, 0 },
            { "no-break space is not ignored", u"1\u00a02"_s, 1 },
            { "U+0000 ends the number", u"1"_s + nul + u"2"_s, 1 },
            { "sign after sign reads 0", u"+-5"_s, 0 },
            { "double minus reads 0", u"--5"_s, 0 },
            { "blank after the sign", u"- 5"_s, -5 },
            { "letters read 0", u"abc"_s, 0 },
            { "digits then letters", u"12abc"_s, 12 },
            { "grouping is not read", u"1.000,5"_s, 1 },
            { "a separator of another system ends the number", u"2\u066b5"_s, 2 },
            { "hexadecimal prefix is not read", u"0x1A"_s, 0 },
            { "radix prefix is not read", u"&H1A"_s, 0 },
            { "full-width digit is not a digit", u"\uff15"_s, 0 },
            { "Arabic-Indic digit is not a digit", u"\u0665"_s, 0 },
            { "Infinito does not read back", u"Infinito"_s, 0 },
            { "-Infinito does not read back", u"-Infinito"_s, 0 },
            { "NaN does not read back", u"NaN"_s, 0 },
            { "C library infinity is not read", u"inf"_s, 0 },
            { "C library NaN is not read", u"nan"_s, 0 },
            { "largest double", u"1.7976931348623157E308"_s, DBL_MAX },
            { "overflow gives infinity", u"1E+309"_s, inf },
            { "just past the largest double", u"1.8E308"_s, inf },
            { "negative overflow", u"-1E+309"_s, -inf },
            { "endless exponent", u"1E999999999999999999999999"_s, inf },
            { "underflow gives 0", u"1E-400"_s, 0 },
            { "endless negative exponent", u"1E-999999999999999999999999"_s, 0 },
            { "zero with a big exponent", u"0E999999"_s, 0 },
            { "smallest subnormal", u"4.9406564584124654E-324"_s,
              std::numeric_limits<double>::denorm_min() },
            { "just above half the smallest subnormal", u"2.4703282292062328E-324"_s,
              std::numeric_limits<double>::denorm_min() },
            { "just below half the smallest subnormal", u"2.4703282292062327E-324"_s, 0 },
            { "exact tie rounds to even", u"9007199254740993"_s, 9007199254740992.0 },
            { "a digit past the tie rounds up", u"9007199254740993.0000000001"_s, 9007199254740994.0 },
        };
        // Every row runs on both kinds of system with the same expected value. "1.000,5" reads 1
        // on both, for different reasons: on a "." system the comma ends the number, on a ","
        // system it is a second decimal point after the first. The system's name in brackets keeps
        // the row names distinct.
        for (const QLocale &system : pointAndComma()) {
            for (const auto &row : rows) {
                QTest::addRow("%s [%s]", row.name, qPrintable(system.name()))
                        << system.name() << row.text << row.value;
            }
        }
    }

    void textToNumber()
    {
        QFETCH(QString, system);
        QFETCH(QString, text);
        QFETCH(double, value);
        QLocale::setDefault(QLocale(system));
        COMPARE_EXACT(TextToNumber(text), value);
    }

    // The regional separator is a decimal point as "." is, the first of either; a second one
    // ends the number. A "." system has no other, and there a comma ends the number.
    void separatorIsADecimalPoint_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        // One text, two results. "2,5.7" gives 2 on a "." system, where the comma ends it, and 2.5
        // on a "," system, where the comma is the decimal point and the "." comes second.
        const struct
        {
            const char *name;
            QString text;
            double onPoint;
            double onComma;
        } rows[] = {
            { "comma fraction", u"2,5"_s, 2, 2.5 },
            { "comma before the exponent", u"1,5E+16"_s, 1, 1.5e16 },
            { "comma with no digit before it", u",5"_s, 0, 0.5 },
            { "negative comma with no digit before it", u"-,5"_s, 0, -0.5 },
            { "lone comma reads 0", u","_s, 0, 0 },
            { "comma with no digit after it", u"5,"_s, 5, 5 },
            { "comma then exponent", u"5,E2"_s, 5, 500 },
            { "blanks around the comma", u" 2 , 5"_s, 2, 2.5 },
            { "point after a comma ends the number", u"2,5.7"_s, 2, 2.5 },
            { "comma after a point ends the number", u"2.5,7"_s, 2.5, 2.5 },
            { "second comma ends the number", u"2,5,7"_s, 2, 2.5 },
            { "a shown root with a point typed after it", u"1,4142135623731.5"_s, 1, 1.4142135623731 },
            { "a shown result with digits typed after it", u"98,65"_s, 98, 98.65 },
            { "point still reads", u"2.5"_s, 2.5, 2.5 },
            { "fifteen digits after the comma", u"0,333333333333333"_s, 0, 0.333333333333333 },
        };
        for (const QLocale &system : pointAndComma()) {
            // The column is picked by the separator the locale reports and not by its name, so the
            // table holds for whatever systems pointAndComma() lists.
            const bool comma = system.decimalPoint() == u",";
            for (const auto &row : rows) {
                QTest::addRow("%s [%s]", row.name, qPrintable(system.name()))
                        << system.name() << row.text << (comma ? row.onComma : row.onPoint);
            }
        }
        // These stand outside the loop because neither column fits: the separator here is U+066B,
        // so a comma ends the number just as it does on a "." system, while "." still reads as a
        // decimal point.
        QTest::newRow("Arabic separator on an Arabic system") << u"ar_EG"_s << u"2\u066b5"_s << 2.5;
        QTest::newRow("point on an Arabic system") << u"ar_EG"_s << u"2.5\u066b7"_s << 2.5;
        QTest::newRow("comma on an Arabic system") << u"ar_EG"_s << u"2,5"_s << 2.0;
    }

    void separatorIsADecimalPoint()
    {
        QFETCH(QString, system);
        QFETCH(QString, text);
        QFETCH(double, value);
        // Without this line the rows for the two kinds of system could not differ: the text is the
        // same, and the default locale alone decides whether "2,5" is 2 or 2.5.
        QLocale::setDefault(QLocale(system));
        COMPARE_EXACT(TextToNumber(text), value);
    }

    // A display can come to hold a very long text; it is read whole, correctly, in one pass.
    void textToNumberOfLongTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        constexpr qsizetype million = 1'000'000;
        QTest::newRow("a 1 and a million zeros overflows") << u"1"_s + QString(million, u'0') << inf;
        // The text differs from one third by far less than half the gap between neighbouring
        // doubles, so it must read as the very double that 1.0 / 3 gives.
        QTest::newRow("a million fractional 3s") << u"0."_s + QString(million, u'3') << 1.0 / 3;
        QTest::newRow("a million blanks before a digit") << QString(million, u' ') + u"7"_s << 7.0;
        QTest::newRow("a million leading zeros") << QString(million, u'0') + u"5"_s << 5.0;
        // The digit 1 stands 1000001 places after the point and the exponent moves it back by as
        // many, giving exactly 1. The exponent therefore can't be judged too big or too small
        // before the position of the digits is counted in.
        QTest::newRow("a million zeros after the point, then a digit")
                << u"."_s + QString(million, u'0') + u"1E+1000001"_s << 1.0;
        // The zeros lead the exponent, so it is just 2 and the value 1E2. The length of an
        // exponent says nothing about its size.
        QTest::newRow("a million-digit exponent") << u"1E"_s + QString(million, u'0') + u"2"_s << 100.0;
        QTest::newRow("a million digits scaled back by the exponent")
                << u"1"_s + QString(million, u'0') + u"E-1000000"_s << 1.0;
        QTest::newRow("a tie stays a tie after a million zeros")
                << u"9007199254740993."_s + QString(million, u'0') << 9007199254740992.0;
        // The exponent puts the point right after the 993, so this is the tie of the row above
        // plus a 1 in place 1000001 after the point. That one digit turns the result from 992 to
        // 994: a reader that drops far digits has to remember that one of them was not zero.
        QTest::newRow("a 1 after a million zeros breaks the tie") << u"9007199254740993"_s
                        + QString(million, u'0') + u"1E-1000001"_s << 9007199254740994.0;
        QString spaced;
        // Half a million pairs make a million characters. With the blanks skipped the text is
        // 0.111..., which is one ninth.
        for (int i = 0; i < million / 2; ++i)
            spaced += u"1 "_s;
        QTest::newRow("digits and blanks alternating") << u"0."_s + spaced << 1.0 / 9;
    }

    void textToNumberOfLongTexts()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        // No system is set, as these texts use only ".", which is a decimal point on every system.
        COMPARE_EXACT(TextToNumber(text), value);
    }

    // A written number reads back to its 15 digits on every system.
    void readBack_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("readBack");
        for (const QLocale &system : systems()) {
            const QString s = system.name();
            // Keeps the bytes alive for as long as `name` points into them. Calling constData() on
            // the temporary that toLatin1() returns would leave `name` dangling after that
            // statement.
            const QByteArray n = s.toLatin1();
            const char *name = n.constData();
            QTest::addRow("0.5 [%s]", name) << s << 0.5 << 0.5;
            QTest::addRow("6.25 [%s]", name) << s << 6.25 << 6.25;
            // Fifteen significant digits leave 13 after the point here, and the last is rounded
            // up: -17.7777777777778. That is a different double from -160.0 / 9, hence the
            // separate readBack column.
            QTest::addRow("-160 / 9 to 15 digits [%s]", name) << s << -160.0 / 9 << -17.7777777777778;
            QTest::addRow("one third to 15 digits [%s]", name) << s << 1.0 / 3 << 0.333333333333333;
            QTest::addRow("fraction in exponent notation [%s]", name) << s << 1.5e16 << 1.5e16;
            QTest::addRow("small fraction in exponent notation [%s]", name) << s << 1.5e-7 << 1.5e-7;
            QTest::addRow("whole number [%s]", name) << s << 10.0 << 10.0;
            QTest::addRow("whole in exponent form [%s]", name) << s << 1e16 << 1e16;
            // DBL_MAX is 1.7976931348623157E308. Cut to 15 digits it becomes 1.79769313486232E308,
            // which is beyond the largest double, so it reads back as infinity.
            QTest::addRow("largest double rounds up past the range [%s]", name) << s << DBL_MAX << inf;
            QTest::addRow("infinity does not read back [%s]", name) << s << inf << 0.0;
            QTest::addRow("negative infinity does not read back [%s]", name) << s << -inf << 0.0;
            QTest::addRow("NaN does not read back [%s]", name) << s << notANumber << 0.0;
        }
    }

    void readBack()
    {
        QFETCH(QString, system);
        QFETCH(double, value);
        QFETCH(double, readBack);
        QLocale::setDefault(QLocale(system));
        COMPARE_EXACT(TextToNumber(NumberToText(value)), readBack);
    }

    // A match means that the text is, character for character, what the number is written as, not
    // that it reads as the same value. "08", "+8" and " 8" all read as 8 and still don't match.
    void numberMatchesText_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        for (const QLocale &system : pointAndComma()) {
            const QString s = system.name();
            const QByteArray n = s.toLatin1();
            const char *name = n.constData();
            QTest::addRow("8 matches \"8\" [%s]", name) << s << 8.0 << u"8"_s << true;
            QTest::addRow("leading zero [%s]", name) << s << 8.0 << u"08"_s << false;
            QTest::addRow("leading blank [%s]", name) << s << 8.0 << u" 8"_s << false;
            QTest::addRow("trailing blank [%s]", name) << s << 8.0 << u"8 "_s << false;
            QTest::addRow("plus sign [%s]", name) << s << 8.0 << u"+8"_s << false;
            QTest::addRow("point zero [%s]", name) << s << 8.0 << u"8.0"_s << false;
            QTest::addRow("comma zero [%s]", name) << s << 8.0 << u"8,0"_s << false;
            QTest::addRow("empty text against 8 [%s]", name) << s << 8.0 << u""_s << false;
            QTest::addRow("0 matches \"0\" [%s]", name) << s << 0.0 << u"0"_s << true;
            QTest::addRow("negative zero matches \"0\" [%s]", name) << s << -0.0 << u"0"_s << true;
            QTest::addRow("\"-0\" is not 0 [%s]", name) << s << 0.0 << u"-0"_s << false;
            QTest::addRow("\"00\" is not 0 [%s]", name) << s << 0.0 << u"00"_s << false;
            QTest::addRow("empty text against 0 [%s]", name) << s << 0.0 << u""_s << false;
            QTest::addRow("two-digit result [%s]", name) << s << 10.0 << u"10"_s << true;
            QTest::addRow("negative result [%s]", name) << s << -3.0 << u"-3"_s << true;
            QTest::addRow("full-width digit [%s]", name) << s << 8.0 << u"\uff18"_s << false;
        }
        // Kept out of the loop because the expected answer swaps with the system: the form with
        // its own separator matches and the other does not, though "2.5" reads as 2.5 on both.
        QTest::newRow("2.5 matches \"2,5\" on a \",\" system") << u"pt_BR"_s << 2.5 << u"2,5"_s << true;
        QTest::newRow("2.5 does not match \"2.5\" on a \",\" system")
                << u"pt_BR"_s << 2.5 << u"2.5"_s << false;
        QTest::newRow("2.5 matches \"2.5\" on a \".\" system") << u"en_US"_s << 2.5 << u"2.5"_s << true;
        QTest::newRow("2.5 does not match \"2,5\" on a \".\" system")
                << u"en_US"_s << 2.5 << u"2,5"_s << false;
        QTest::newRow("exponent letter is case-sensitive") << u"en_US"_s << 1e16 << u"1e+16"_s << false;
    }

    void numberMatchesText()
    {
        QFETCH(QString, system);
        QFETCH(double, value);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        QLocale::setDefault(QLocale(system));
        QCOMPARE(NumberMatchesText(value, text), matches);
    }

    // Qt's own conversion (a different implementation, which also rounds an exact half away from
    // zero) as the judge of rounding: the 15 digits written must be exactly the correctly
    // rounded ones, for doubles of every magnitude. Two
    // different 15-digit decimals never read as the same double, so comparing the read-back
    // values compares the digits.
    void fifteenDigitsAreCorrectlyRounded_data() { systemColumn(systems()); }

    void fifteenDigitsAreCorrectlyRounded()
    {
        QFETCH(QString, system);
        QLocale::setDefault(QLocale(system));
        // A fixed seed gives the same numbers on every run and for every system, so a failure can
        // be repeated.
        QRandomGenerator random(20240601);
        for (int i = 0; i < 200'000; ++i) {
            double value;
            // Odd turns take any 64 bits as a double, which covers the whole range of exponents,
            // subnormals included; the patterns for infinity and NaN are skipped. Even turns take
            // a whole number from -10^15 up to just below 10^15 and divide it by a power of ten
            // from 10^-10 to 10^29. The remainder is made signed before the subtraction, as an
            // unsigned one would wrap round instead of going negative.
            if (i % 2) {
                const quint64 bits = random.generate64();
                std::memcpy(&value, &bits, sizeof value);
                if (!std::isfinite(value))
                    continue;
            } else {
                // Short decimals, where a fault in rounding or in the notation shows most often.
                value = double(qint64(random.generate64() % 2'000'000'000'000'000ULL)
                               - 1'000'000'000'000'000)
                        / std::pow(10.0, double(random.bounded(-10, 30)));
            }
            // Format 'e' with 14 decimals has one digit before the point, so 15 in all. Both calls
            // use the C locale whatever the default is, which keeps the judge independent of the
            // system under test.
            const double expected = QLocale::c().toDouble(QString::number(value, 'e', 14));
            const double actual = TextToNumber(NumberToText(value));
            if (actual != expected) {
                QFAIL(qPrintable(u"%1 written as %2"_s.arg(QString::fromLatin1(exact(value)),
                                                           NumberToText(value))));
            }
        }
    }

    void sevenDigitsAreCorrectlyRounded()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QRandomGenerator random(20240602);
        for (int i = 0; i < 200'000; ++i) {
            // All 32 bits are random, so floats of every magnitude turn up, subnormals included.
            const quint32 bits = random.generate();
            float value;
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value))
                continue;
            // Six decimals after the first digit make seven. Widening a float to double is exact,
            // so these are the digits of the float itself: 0.1f is about 0.10000000149 and gives
            // 1.000000e-01.
            const double expected = QLocale::c().toDouble(QString::number(double(value), 'e', 6));
            // Compared as doubles on purpose: two neighbouring 7-digit decimals can fall on the
            // same float, and a wrong last digit would then go unseen.
            const double actual = TextToNumber(SingleToText(value));
            if (actual != expected) {
                QFAIL(qPrintable(u"%1 written as %2"_s.arg(QString::fromLatin1(exact(double(value))),
                                                           SingleToText(value))));
            }
        }
    }

    // Qt's reading of well-formed numbers as the judge of TextToNumber's rounding, with the
    // system's separator as the decimal point.
    void readingIsCorrectlyRounded_data() { systemColumn(systems()); }

    void readingIsCorrectlyRounded()
    {
        QFETCH(QString, system);
        QLocale::setDefault(QLocale(system));
        const QString separator = QLocale().decimalPoint();
        QRandomGenerator random(20240603);
        for (int i = 0; i < 100'000; ++i) {
            QString text;
            if (random.bounded(2))
                text += u'-';
            // From 1 to 39 digits, since the upper bound is excluded. That goes well past the 17 a
            // double can need, so digits far to the right get to decide the rounding.
            const int digits = random.bounded(1, 40);
            // No point, or one with digits on both sides.
            const int point = digits > 1 && random.bounded(2) ? random.bounded(1, digits) : -1;
            for (int d = 0; d < digits; ++d) {
                if (d == point)
                    text += separator;
                text += QChar(u'0' + random.bounded(10));
            }
            // The exponent runs from -280 to 259. The number stays below 1E39 * 1E259 = 1E298, and
            // if it isn't zero it is at least 1E-38 * 1E-280 = 1E-318, so it neither overflows nor
            // vanishes. Qt reports either as a failed conversion, which would trip the check of
            // `ok`.
            if (random.bounded(2))
                text += u"E%1"_s.arg(random.bounded(-280, 260));
            bool ok = false;
            // replace() changes the string it is called on, so it works on a copy and `text` keeps
            // the system's separator for TextToNumber.
            const double expected =
                    QLocale::c().toDouble(QString(text).replace(separator, u"."_s), &ok);
            // Checks the judge and not the code under test: without it a text that Qt refuses
            // would be compared with a meaningless 0.
            QVERIFY2(ok, qPrintable(text));
            const double actual = TextToNumber(text);
            if (actual != expected)
                QFAIL(qPrintable(u"%1 read as %2"_s.arg(text, QString::fromLatin1(exact(actual)))));
        }
    }

    // QCoreApplication takes the C library's locale from the environment, so on a Brazilian
    // system printf and friends write and read ",". None of the conversions may follow that.
    void cLibraryLocaleChangesNothing()
    {
        // Declared before `restore`, so it is destroyed after it: the C library is back on "C" and
        // LOCPATH is gone before the directory is removed.
        QTemporaryDir dir;
        const char *const comma = commaCLocale(dir);
        if (!comma)
            QSKIP("no C library locale with a decimal comma is available, and none could be built");
        // A failing QCOMPARE or QVERIFY returns from the middle of the test, so the reset sits in
        // a destructor. The C library's locale belongs to the whole process, and the tests that
        // follow would otherwise run with a decimal comma.
        struct Restore
        {
            ~Restore()
            {
                std::setlocale(LC_NUMERIC, "C");
                qunsetenv("LOCPATH");
            }
        } restore;
        QVERIFY(std::setlocale(LC_NUMERIC, comma));
        // Makes sure that the C library really uses a comma now. If it didn't, the rest would pass
        // without proving anything.
        QCOMPARE(QString::fromLatin1(std::localeconv()->decimal_point), u","_s);

        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(NumberToText(2.5), u"2.5"_s);
        QCOMPARE(NumberToText(-160.0 / 9), u"-17.7777777777778"_s);
        QCOMPARE(NumberToText(1.5e16), u"1.5E+16"_s);
        QCOMPARE(SingleToText(0.5f), u"0.5"_s);
        QCOMPARE(SignedText(0.5), u" .5"_s);
        COMPARE_EXACT(TextToNumber(u"2.5"_s), 2.5);
        // The C library would take this comma as a decimal point and read 2.5. The 2 shows that
        // only the QLocale default counts.
        COMPARE_EXACT(TextToNumber(u"2,5"_s), 2.0);
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QCOMPARE(NumberToText(2.5), u"2,5"_s);
        // SignedText writes "." here although NumberToText writes "," for the same number on the
        // same system.
        QCOMPARE(SignedText(2.5), u" 2.5"_s);
        COMPARE_EXACT(TextToNumber(u"2,5"_s), 2.5);
        COMPARE_EXACT(TextToNumber(u"2.5"_s), 2.5);
    }

private:
    static void systemColumn(const QList<QLocale> &systems)
    {
        QTest::addColumn<QString>("system");
        for (const QLocale &system : systems)
            QTest::newRow(qPrintable(system.name())) << system.name();
    }

    // The name of a C library locale whose decimal point is ",": one the system has, or else
    // one built into `dir` with localedef (only its number rules, which is all that counts here).
    static const char *commaCLocale(const QTemporaryDir &dir)
    {
        // The names are string literals, which last for the whole program, so the pointer can be
        // returned.
        for (const char *name : { "pt_BR.UTF-8", "pt_BR.utf8", "de_DE.UTF-8", "fr_FR.UTF-8" }) {
            if (std::setlocale(LC_NUMERIC, name)) {
                // localeconv() describes the locale in force, so the answer is taken before the
                // next line goes back to "C". A listed locale is accepted only if its separator
                // really is a comma.
                const bool isComma = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
                std::setlocale(LC_NUMERIC, "C");
                if (isComma)
                    return name;
            }
        }
        const QString localedef = QStandardPaths::findExecutable(u"localedef"_s);
        if (localedef.isEmpty() || !dir.isValid())
            return nullptr;
        QFile source(dir.filePath(u"comma"_s));
        if (!source.open(QIODevice::WriteOnly))
            return nullptr;
        source.write("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                     "grouping 3;3\nEND LC_NUMERIC\n");
        // Closing writes out what is still buffered; localedef opens the file by name and would
        // otherwise find it incomplete.
        source.close();
        QProcess build;
        // -c: the other categories are missing on purpose.
        build.start(localedef,
                    { u"-c"_s, u"-i"_s, source.fileName(), u"-f"_s, u"UTF-8"_s,
                      dir.filePath(u"xx_XX.UTF-8"_s) });
        // False when localedef can't be started or takes over a minute. Its exit code isn't looked
        // at: whether the locale can be used is settled by setlocale below.
        if (!build.waitForFinished(60'000))
            return nullptr;
        // The C library looks for locales in the directory LOCPATH names. On success it stays set,
        // because the caller still has to select the locale; the caller's Restore removes it.
        qputenv("LOCPATH", QFile::encodeName(dir.path()));
        if (!std::setlocale(LC_NUMERIC, "xx_XX.UTF-8")) {
            qunsetenv("LOCPATH");
            return nullptr;
        }
        // Both ways of finding a locale hand back only its name, with "C" in force again, and the
        // caller does the switching.
        std::setlocale(LC_NUMERIC, "C");
        return "xx_XX.UTF-8";
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestNumTextReading)
#include "test_numtext_reading.moc"
