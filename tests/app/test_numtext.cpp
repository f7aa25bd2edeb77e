// SPDX-License-Identifier: GPL-3.0-or-later
#include "numtext.h"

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

// Checks the conversions between numbers and text in both directions: writing at 15 and at 7
// digits, the spoken form, 16-bit whole numbers, reading, and matching a typed text against a
// number. Most tests multiply a table by several regional settings; a row carries the locale's
// name, the test makes it Qt's default before converting, and cleanup puts the C locale back.
// Random values are then judged by Qt's own conversions. The last test changes the C library's
// locale instead, which the conversions must ignore.
constexpr double inf = std::numeric_limits<double>::infinity();
// Used as an input only. A NaN is unequal to itself, so as an expected value it would fail
// sameDouble whatever the code returned.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The regional settings the conversions run under: a "." system, a "," system, a "," system
// whose minus sign and grouping differ from ASCII ones, and one whose separator is not ASCII.
const QList<QLocale> &systems()
{
    // The order counts: pointAndComma picks its two systems by position, so the "." system must
    // stay first and the "," system second.
    static const QList<QLocale> all{
        QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::Portuguese, QLocale::Brazil),
        QLocale(QLocale::Swedish, QLocale::Sweden),
        QLocale(QLocale::Arabic, QLocale::Egypt),
    };
    return all;
}

// "." and "," systems only, for the rules that are about those two.
const QList<QLocale> &pointAndComma()
{
    // Built from systems() by index, so both lists share the same two locales and their rows carry
    // the same names.
    static const QList<QLocale> two{systems().at(0), systems().at(1)};
    return two;
}

QByteArray exact(double v)
{
    // 17 significant digits tell two different doubles apart. At 15, 0.1 + 0.2 and 0.3 would both
    // print as 0.3 and a failure message would show two equal numbers.
    return QByteArray::number(v, 'g', 17);
}

// Exact comparison (0 and -0 are equal), with both values in full when they differ.
bool sameDouble(double actual, double expected, QByteArray *message)
{
    // Plain == is meant here. QCOMPARE treats doubles as equal when they differ by about one part
    // in 10^12, which would hide an error in the last bit. Infinities of the same sign compare
    // equal.
    if (actual == expected)
        return true;
    *message = "got " + exact(actual) + ", expected " + exact(expected);
    return false;
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in: here that
// is the test itself, so a failure ends the test and is reported at its own line. The do-while
// makes it a single statement that takes a semicolon.
#define COMPARE_EXACT(actual, expected)                                                            \
    do {                                                                                           \
        QByteArray message_;                                                                       \
        QVERIFY2(sameDouble((actual), (expected), &message_), message_.constData());               \
    } while (false)

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test: it fills the table for the slot of the same name, which then runs once for each row.
// commaCLocale is a plain private function, so it is not run as a test.
class TestNumText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each row, also after one that failed or was skipped, so a row's locale does not
    // leak into tests that set none, such as readingIsCorrectlyRounded.
    void cleanup()
    {
        QLocale::setDefault(QLocale::c());
    }

    // Expected texts are written for a "," system; on the others the "," stands for the
    // system's own separator.
    void numberToText_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // The rows pin three rules. Fixed notation holds for exponents -4 to 14, judged after
        // rounding to 15 digits: 999999999999999.6 rounds up to 1E+15 and so switches. An exact
        // half goes away from zero: 1000000000000005 is exact in a double, and its sixteenth digit
        // 5 lifts the fifteenth from 0 to 1, where half-to-even would leave 0. Trailing zeros are
        // dropped, which leaves the square root of 2 with fourteen digits.
        const struct {
            const char *name;
            double value;
            const char16_t *text;
        } rows[] = {
            {"whole number", 212, u"212"},
            {"one decimal", 98.6, u"98,6"},
            {"a half", 0.5, u"0,5"},
            {"2.5", 2.5, u"2,5"},
            {"negative fraction", -2.5, u"-2,5"},
            {"exponent -4 is still fixed", 0.0001, u"0,0001"},
            {"negative at exponent -4", -0.0001, u"-0,0001"},
            {"small fraction keeps its digits", 0.000123456, u"0,000123456"},
            {"exponent -5 switches to E-05", 0.00001, u"1E-05"},
            {"negative at exponent -5", -0.00001, u"-1E-05"},
            {"just below 1E-04 at 15 digits", 0.0000999999999999999, u"9,99999999999999E-05"},
            {"rounding up reaches exponent -4", std::nextafter(0.0001, 0.0), u"0,0001"},
            {"one third has fifteen 3s", 1.0 / 3, u"0,333333333333333"},
            {"two thirds rounds its last digit up", 2.0 / 3, u"0,666666666666667"},
            {"-160/9 rounds the fifteenth digit", -160.0 / 9, u"-17,7777777777778"},
            {"square root of 2 drops a final 0", std::sqrt(2.0), u"1,4142135623731"},
            {"0.1 + 0.2 is 0.3 at 15 digits", 0.1 + 0.2, u"0,3"},
            {"whole number and fraction", 12345.6789, u"12345,6789"},
            {"fifteen-digit whole number", 123456789012345.0, u"123456789012345"},
            {"exponent 14 is still fixed", 999999999999999.0, u"999999999999999"},
            {"1E15 switches to E+15", 1e15, u"1E+15"},
            {"rounding up reaches exponent 15", 999999999999999.6, u"1E+15"},
            {"sixteen-digit whole number is rounded", 1234567890123456.0, u"1,23456789012346E+15"},
            {"exact half rounds away from zero", 1000000000000005.0, u"1,00000000000001E+15"},
            {"negative exact half rounds away from zero", -1000000000000005.0, u"-1,00000000000001E+15"},
            {"exact half after an odd digit", 1000000000000015.0, u"1,00000000000002E+15"},
            {"exact half carries into exponent 15", 999999999999999.5, u"1E+15"},
            {"just below a half rounds down", 999999999999999.4, u"999999999999999"},
            {"1E16", 1e16, u"1E+16"},
            {"mantissa with a fraction", 1.5e16, u"1,5E+16"},
            {"three-digit exponent", 1e100, u"1E+100"},
            {"three-digit negative exponent", 1e-100, u"1E-100"},
            {"1.5E-07", 1.5e-7, u"1,5E-07"},
            {"largest double", DBL_MAX, u"1,79769313486232E+308"},
            {"smallest normal double", DBL_MIN, u"2,2250738585072E-308"},
            {"smallest subnormal double", std::numeric_limits<double>::denorm_min(), u"4,94065645841247E-324"},
            {"zero", 0.0, u"0"},
            {"negative zero", -0.0, u"0"},
            {"infinity", inf, u"Infinito"},
            {"negative infinity", -inf, u"-Infinito"},
            {"NaN", notANumber, u"NaN"},
        };
        // Each row is repeated under the four systems, and the locale's name goes into the row's
        // name so that a failure tells which one it was.
        for (const QLocale &system : systems()) {
            for (const auto &row : rows) {
                // Only the "," is exchanged. The digits, the minus sign and the exponent stay
                // ASCII in the expected text, so "-2,5" under the Swedish locale still begins with
                // "-", and the Arabic one still expects the digits 2 and 5.
                QTest::addRow("%s [%s]", row.name, qPrintable(system.name()))
                    << system.name() << row.value
                    << QString::fromUtf16(row.text).replace(u',', system.decimalPoint());
            }
        }
    }
    void numberToText()
    {
        QFETCH(QString, system);
        QFETCH(double, value);
        QFETCH(QString, text);
        // NumberToText takes no locale argument; the separator comes from Qt's default locale, so
        // this has to be set before the call.
        QLocale::setDefault(QLocale(system));
        QCOMPARE(NumberToText(value), text);
    }

    void singleToText_data()
    {
        QTest::addColumn<QString>("system");
        // The column is float so that the value reaches SingleToText unwidened. Written as a
        // double at 15 digits, 0.1f would come out as 0.100000001490116. QFETCH must name the same
        // type as the column.
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        // The same rules at 7 digits, with fixed notation for exponents -4 to 6. 3972390.5 is
        // exact in a float, so its eighth digit is a true half and it becomes 3972391;
        // half-to-even would stop at 3972390. 16777216 has eight digits, so it is rounded to
        // 1,677722E+07.
        const struct {
            const char *name;
            float value;
            const char16_t *text;
        } rows[] = {
            {"digit 1", 1.0f, u"1"},
            {"digit 7", 7.0f, u"7"},
            {"digit 9", 9.0f, u"9"},
            {"a tenth", 0.1f, u"0,1"},
            {"one third has seven 3s", 1.0f / 3, u"0,3333333"},
            {"two thirds rounds its last digit up", 2.0f / 3, u"0,6666667"},
            {"exponent 6 is still fixed", 9999999.0f, u"9999999"},
            {"exact half rounds away from zero", 3972390.5f, u"3972391"},
            {"negative exact half rounds away from zero", -3972390.5f, u"-3972391"},
            {"1E+07 switches to exponent", 1e7f, u"1E+07"},
            {"eight-digit whole number is rounded", 16777216.0f, u"1,677722E+07"},
            {"exponent -4 is still fixed", 0.0001f, u"0,0001"},
            {"exponent -5 switches to E-05", 0.00001f, u"1E-05"},
            {"negative fraction", -2.5f, u"-2,5"},
            {"negative zero", -0.0f, u"0"},
            {"largest float", FLT_MAX, u"3,402823E+38"},
            {"infinity", std::numeric_limits<float>::infinity(), u"Infinito"},
        };
        for (const QLocale &system : systems()) {
            for (const auto &row : rows) {
                QTest::addRow("%s [%s]", row.name, qPrintable(system.name()))
                    << system.name() << row.value
                    << QString::fromUtf16(row.text).replace(u',', system.decimalPoint());
            }
        }
    }
    void singleToText()
    {
        QFETCH(QString, system);
        QFETCH(float, value);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(system));
        QCOMPARE(SingleToText(value), text);
    }

    // The spoken form is the same on every system.
    void signedText_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // A number that is not negative gets a blank where the minus would stand. The 0 before the
        // point goes only when it is the whole integer part: 0.5 becomes " .5", but 10.5 must keep
        // its 0, which a plain replacement of "0." by "." would turn into " 1.5".
        const struct {
            const char *name;
            double value;
            const char16_t *text;
        } rows[] = {
            {"whole number gets a blank", 7, u" 7"},
            {"two digits", 10, u" 10"},
            {"negative number has no blank", -7, u"-7"},
            {"zero", 0.0, u" 0"},
            {"negative zero is zero", -0.0, u" 0"},
            {"fraction with a point", 2.5, u" 2.5"},
            {"leading 0 dropped", 0.5, u" .5"},
            {"leading 0 dropped after the sign", -0.5, u"-.5"},
            {"-0.25", -0.25, u"-.25"},
            {"leading 0 of a small fraction dropped", 0.0001, u" .0001"},
            {"one third", 1.0 / 3, u" .333333333333333"},
            {"10.5 keeps its digits", 10.5, u" 10.5"},
            {"-10.5 keeps its digits", -10.5, u"-10.5"},
            {"-160/9", -160.0 / 9, u"-17.7777777777778"},
            {"exponent notation", 1e16, u" 1E+16"},
            {"exponent notation with a point", 1.5e16, u" 1.5E+16"},
            {"negative exponent", 1.5e-7, u" 1.5E-07"},
            {"negative number in exponent notation", -1.5e-7, u"-1.5E-07"},
            {"E-05 has no 0 to drop", 0.00001, u" 1E-05"},
            {"infinity", inf, u" Infinito"},
            {"negative infinity", -inf, u"-Infinito"},
            {"NaN", notANumber, u" NaN"},
        };
        for (const QLocale &system : systems()) {
            for (const auto &row : rows) {
                // Unlike in numberToText_data, the expected text is not adapted to the system: 2.5
                // must give " 2.5" even where NumberToText writes "2,5".
                QTest::addRow("%s [%s]", row.name, qPrintable(system.name()))
                    << system.name() << row.value << QString::fromUtf16(row.text);
            }
        }
    }
    void signedText()
    {
        QFETCH(QString, system);
        QFETCH(double, value);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(system));
        QCOMPARE(SignedText(value), text);
    }

    void wholeNumberText_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<qint16>("value");
        QTest::addColumn<QString>("text");
        // Both ends of the 16-bit range are here. -32768 has no positive counterpart in a qint16,
        // so code that negates first and writes the digits afterwards needs a wider type.
        const struct {
            const char *name;
            qint16 value;
            const char16_t *text;
        } rows[] = {
            {"zero", 0, u"0"},
            {"digit 9", 9, u"9"},
            {"negative with an ASCII minus", -5, u"-5"},
            {"no grouping", 1000, u"1000"},
            {"largest", 32767, u"32767"},
            {"smallest", -32768, u"-32768"},
        };
        // The expected texts are the same on the four systems, so a conversion that took its
        // grouping or its minus sign from the locale would fail on the 1000 or the -5 row.
        for (const QLocale &system : systems()) {
            for (const auto &row : rows) {
                QTest::addRow("%s [%s]", row.name, qPrintable(system.name()))
                    << system.name() << row.value << QString::fromUtf16(row.text);
            }
        }
    }
    void wholeNumberText()
    {
        QFETCH(QString, system);
        QFETCH(qint16, value);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(system));
        QCOMPARE(WholeNumberText(value), text);
    }

    // Reading knows only "."; the system's separator changes nothing.
    void textToNumber_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        // Built from a count and a character, so that U+0000 is part of the text and not its
        // terminator. The row using it passes three characters and expects reading to stop after
        // the first.
        const QString nul(1, QChar(u'\0'));
        // Blanks, tabs and line feeds are skipped wherever they stand; the number is then the
        // longest valid beginning, and 0 if there is none. "\t- 1\n2 . 5 E - 1 " becomes -12.5E-1,
        // which is -1.25. An E without digits after it does not belong to the number, so "2.5Ex5"
        // gives 2.5. The last rows sit around rounding limits: 9007199254740993 is 2^53 + 1,
        // halfway between two doubles, and goes to the even one.
        const struct {
            const char *name;
            QString text;
            double value;
        } rows[] = {
            {"empty text reads 0", u""_s, 0},
            {"lone point reads 0", u"."_s, 0},
            {"lone minus reads 0", u"-"_s, 0},
            {"lone plus reads 0", u"+"_s, 0},
            {"whole number", u"12"_s, 12},
            {"negative", u"-5"_s, -5},
            {"explicit plus", u"+5"_s, 5},
            {"leading zeros", u"00012"_s, 12},
            {"point fraction", u"2.5"_s, 2.5},
            {"second point ends the number", u"2.5."_s, 2.5},
            {"comma ends the number", u"2,5"_s, 2},
            {"no digit before the point", u".5"_s, 0.5},
            {"negative without a digit before the point", u"-.5"_s, -0.5},
            {"point with no digit after it", u"5."_s, 5},
            {"exponent with sign", u"1E+16"_s, 1e16},
            {"three-digit exponent", u"1E+165"_s, 1e165},
            {"comma ends before the exponent", u"1,5E+16"_s, 1},
            {"lowercase e", u"1e3"_s, 1000},
            {"negative exponent", u"25E-1"_s, 2.5},
            {"point then exponent", u"5.E2"_s, 500},
            {"E without digits ends before it", u"1E"_s, 1},
            {"E and sign without digits", u"1E+"_s, 1},
            {"E followed by a letter", u"2.5Ex5"_s, 2.5},
            {"second exponent sign ends it", u"1E+-5"_s, 1},
            {"no digit before the E reads 0", u".E5"_s, 0},
            {"E alone reads 0", u"E5"_s, 0},
            {"blank inside the number", u" 2 5"_s, 25},
            {"blank between digits", u" 1 6"_s, 16},
            {"blanks, tabs and line feeds everywhere", u"\t- 1\n2 . 5 E - 1 "_s, -1.25},
            {"carriage return is not ignored", u"1\r2"_s, 1},
            {"carriage return first reads 0", u"\r5"_s, 0},
            {"no-break space is not ignored", u"1\u00a02"_s, 1},
            {"U+0000 ends the number", u"1"_s + nul + u"2"_s, 1},
            {"sign after sign reads 0", u"+-5"_s, 0},
            {"double minus reads 0", u"--5"_s, 0},
            {"blank after the sign", u"- 5"_s, -5},
            {"letters read 0", u"abc"_s, 0},
            {"digits then letters", u"12abc"_s, 12},
            {"grouping is not read", u"1.000,5"_s, 1},
            {"hexadecimal prefix is not read", u"0x1A"_s, 0},
            {"radix prefix is not read", u"&H1A"_s, 0},
            {"full-width digit is not a digit", u"\uff15"_s, 0},
            {"Arabic-Indic digit is not a digit", u"\u0665"_s, 0},
            {"Infinito does not read back", u"Infinito"_s, 0},
            {"-Infinito does not read back", u"-Infinito"_s, 0},
            {"NaN does not read back", u"NaN"_s, 0},
            {"C library infinity is not read", u"inf"_s, 0},
            {"C library NaN is not read", u"nan"_s, 0},
            {"largest double", u"1.7976931348623157E308"_s, DBL_MAX},
            {"overflow gives infinity", u"1E+309"_s, inf},
            {"just past the largest double", u"1.8E308"_s, inf},
            {"negative overflow", u"-1E+309"_s, -inf},
            {"endless exponent", u"1E999999999999999999999999"_s, inf},
            {"underflow gives 0", u"1E-400"_s, 0},
            {"endless negative exponent", u"1E-999999999999999999999999"_s, 0},
            {"zero with a big exponent", u"0E999999"_s, 0},
            {"smallest subnormal", u"4.9406564584124654E-324"_s, std::numeric_limits<double>::denorm_min()},
            {"just above half the smallest subnormal", u"2.4703282292062328E-324"_s, std::numeric_limits<double>::denorm_min()},
            {"just below half the smallest subnormal", u"2.4703282292062327E-324"_s, 0},
            {"exact tie rounds to even", u"9007199254740993"_s, 9007199254740992.0},
            {"a digit past the tie rounds up", u"9007199254740993.0000000001"_s, 9007199254740994.0},
        };
        // Two systems are enough to show that reading ignores the setting: "2,5" must give 2 on
        // the "," system as well.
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
        // The comparison has to be exact for the rounding rows: QCOMPARE would take
        // 9007199254740992 and 9007199254740994 as equal. A lone minus may give 0 or -0, as the
        // two compare equal.
        COMPARE_EXACT(TextToNumber(text), value);
    }

    // A display can come to hold a very long text; it is read whole, correctly, in one pass.
    void textToNumberOfLongTexts_data()
    {
        // There is no column for the system, because reading does not depend on it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        constexpr qsizetype million = 1'000'000;
        QTest::newRow("a 1 and a million zeros overflows")
            << u"1"_s + QString(million, u'0') << inf;
        QTest::newRow("a million fractional 3s")
            << u"0."_s + QString(million, u'3') << 1.0 / 3;
        QTest::newRow("a million blanks before a digit")
            << QString(million, u' ') + u"7"_s << 7.0;
        QTest::newRow("a million leading zeros")
            << QString(million, u'0') + u"5"_s << 5.0;
        // The 1 stands 1000001 places after the point and the exponent moves it back by as much,
        // giving 1. Neither part may be cut off or turned into 0 or infinity before the two are
        // added up.
        QTest::newRow("a million zeros after the point, then a digit")
            << u"."_s + QString(million, u'0') + u"1E+1000001"_s << 1.0;
        // The zeros lead the exponent, so it is 2 and the value 100. Counting the exponent's
        // digits to detect an overflow would give infinity here.
        QTest::newRow("a million-digit exponent")
            << u"1E"_s + QString(million, u'0') + u"2"_s << 100.0;
        // 10^1000000 is far beyond a double, but the exponent brings it back to 1, so overflow can
        // be decided only once the exponent is known.
        QTest::newRow("a million digits scaled back by the exponent")
            << u"1"_s + QString(million, u'0') + u"E-1000000"_s << 1.0;
        // The zeros add nothing, so the value is still exactly halfway and goes to the even
        // neighbour, 9007199254740992.
        QTest::newRow("a tie stays a tie after a million zeros")
            << u"9007199254740993."_s + QString(million, u'0') << 9007199254740992.0;
        // The exponent puts the point right after 9007199254740993, so the last 1 lifts the value
        // just above halfway and it rounds up to ...994. A reader that keeps a fixed number of
        // digits must still remember that a later one was not zero.
        QTest::newRow("a 1 after a million zeros breaks the tie")
            << u"9007199254740993"_s + QString(million, u'0') + u"1E-1000001"_s
            << 9007199254740994.0;
        QString spaced;
        // Half a million pairs make a million characters. With the blanks skipped the text is
        // 0.111..., whose nearest double is 1.0 / 9. Removing the blanks one at a time from the
        // front of the text would take quadratic time.
        for (int i = 0; i < million / 2; ++i)
            spaced += u"1 "_s;
        QTest::newRow("digits and blanks alternating")
            << u"0."_s + spaced << 1.0 / 9;
    }
    void textToNumberOfLongTexts()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        COMPARE_EXACT(TextToNumber(text), value);
    }

    // On a "." system a written number reads back to its 15 digits; on a "," system a fraction
    // loses everything from the comma on.
    void readBack_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("readBack");
        QTest::newRow("0.5 on a \",\" system reads 0") << u"pt_BR"_s << 0.5 << 0.0;
        QTest::newRow("6.25 on a \",\" system reads 6") << u"pt_BR"_s << 6.25 << 6.0;
        // -160 / 9 is written as "-17,7777777777778", and reading stops at the comma.
        QTest::newRow("-17.78 on a \",\" system reads -17") << u"pt_BR"_s << -160.0 / 9 << -17.0;
        // "1,5E+16" is cut at the comma too, so the exponent is lost along with the fraction and 1
        // is left. The 1e16 row below survives because "1E+16" has no comma.
        QTest::newRow("exponent on a \",\" system loses it") << u"pt_BR"_s << 1.5e16 << 1.0;
        QTest::newRow("whole number on a \",\" system") << u"pt_BR"_s << 10.0 << 10.0;
        QTest::newRow("whole in exponent form on a \",\" system") << u"pt_BR"_s << 1e16 << 1e16;
        QTest::newRow("0.5 on a \".\" system") << u"en_US"_s << 0.5 << 0.5;
        QTest::newRow("6.25 on a \".\" system") << u"en_US"_s << 6.25 << 6.25;
        // The expected value is the double nearest to fifteen 3s, not 1.0 / 3: the digits dropped
        // in writing do not come back.
        QTest::newRow("one third to 15 digits") << u"en_US"_s << 1.0 / 3 << 0.333333333333333;
        QTest::newRow("exponent notation on a \".\" system") << u"en_US"_s << 1.5e-7 << 1.5e-7;
        // At 15 digits the largest double is written as 1.79769313486232E+308, rounded up from
        // 1.7976931348623157E+308. That lies beyond the range, so reading it gives infinity.
        QTest::newRow("largest double rounds up past the range") << u"en_US"_s << DBL_MAX << inf;
        for (const QLocale &system : pointAndComma()) {
            const QByteArray name = system.name().toLatin1();
            // "Infinito" and "NaN" begin with a letter, where reading finds no number and gives 0.
            QTest::addRow("infinity does not read back [%s]", name.constData()) << system.name() << inf << 0.0;
            QTest::addRow("negative infinity does not read back [%s]", name.constData()) << system.name() << -inf << 0.0;
            QTest::addRow("NaN does not read back [%s]", name.constData()) << system.name() << notANumber << 0.0;
        }
    }
    void readBack()
    {
        QFETCH(QString, system);
        QFETCH(double, value);
        QFETCH(double, readBack);
        QLocale::setDefault(QLocale(system));
        // Both calls run under the same locale, but only the writing follows it; that difference
        // is what the rows measure.
        COMPARE_EXACT(TextToNumber(NumberToText(value)), readBack);
    }

    void numberMatchesText_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        // These rows hold on both systems: the text must be the number's written form, character
        // for character. "08", "+8" and "8.0" have the value 8 and still do not match. Negative
        // zero is written as "0", so "0" matches it and "-0" does not match zero.
        for (const QLocale &system : pointAndComma()) {
            const QString s = system.name();
            const QByteArray n = s.toLatin1();
            // This points into n, so n has to stay alive while the rows are added.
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
        QTest::newRow("2.5 matches \"2,5\" on a \",\" system") << u"pt_BR"_s << 2.5 << u"2,5"_s << true;
        // TextToNumber would read this text as 2.5, yet it does not match: the comparison is with
        // "2,5", the form written on this system.
        QTest::newRow("2.5 does not match \"2.5\" on a \",\" system") << u"pt_BR"_s << 2.5 << u"2.5"_s << false;
        QTest::newRow("2.5 matches \"2.5\" on a \".\" system") << u"en_US"_s << 2.5 << u"2.5"_s << true;
        QTest::newRow("2.5 does not match \"2,5\" on a \".\" system") << u"en_US"_s << 2.5 << u"2,5"_s << false;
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
    void fifteenDigitsAreCorrectlyRounded()
    {
        // A "." system is needed here: on a "," system TextToNumber would stop at the comma and
        // the fractions would differ for that reason alone.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The fixed seed gives the same values on each run, so a failure can be repeated.
        QRandomGenerator random(20240601);
        for (int i = 0; i < 200'000; ++i) {
            double value;
            // Odd rounds take 64 random bits as a double, which spreads the values over the whole
            // range of exponents. Even rounds make decimals of ordinary size, which random bits
            // seldom hit.
            if (i % 2) {
                const quint64 bits = random.generate64();
                std::memcpy(&value, &bits, sizeof value);
                // Infinities and NaNs are among the bit patterns, and their texts do not read
                // back.
                if (!std::isfinite(value))
                    continue;
            } else {
                // Short decimals, where a fault in rounding or in the notation shows most often.
                value = double(qint64(random.generate64() % 2'000'000'000'000'000ULL) - 1'000'000'000'000'000)
                    / std::pow(10.0, double(random.bounded(-10, 30)));
            }
            // Format 'e' with 14 decimals has one digit before the point, so 15 in all.
            const double expected = QLocale::c().toDouble(QString::number(value, 'e', 14));
            // The written text goes through TextToNumber, so a fault in reading would show up here
            // as well as one in writing.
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
            // 32 random bits can form any float, subnormal ones included.
            const quint32 bits = random.generate();
            float value;
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value))
                continue;
            // Six decimals and the digit before the point make 7. Widening the float to a double
            // is exact, so Qt rounds the same value that SingleToText is given.
            const double expected = QLocale::c().toDouble(QString::number(double(value), 'e', 6));
            // Both texts are read as doubles and not turned back into floats: 0.1f is written as
            // "0.1" and compared as the double 0.1, so two different 7-digit texts cannot collapse
            // into one float.
            const double actual = TextToNumber(SingleToText(value));
            if (actual != expected) {
                QFAIL(qPrintable(u"%1 written as %2"_s.arg(QString::fromLatin1(exact(double(value))),
                                                           SingleToText(value))));
            }
        }
    }
    // Qt's reading of well-formed numbers as the judge of TextToNumber's rounding.
    void readingIsCorrectlyRounded()
    {
        QRandomGenerator random(20240603);
        for (int i = 0; i < 100'000; ++i) {
            QString text;
            if (random.bounded(2))
                text += u'-';
            // The upper bound is exclusive, so there are 1 to 39 digits, often far more than a
            // double holds; the surplus is what puts the rounding to work.
            const int digits = random.bounded(1, 40);
            // No point, or one with digits on both sides.
            const int point = digits > 1 && random.bounded(2) ? random.bounded(1, digits) : -1;
            // point is either -1, which no d equals, or between 1 and digits - 1, so a digit has
            // been written before the "." and one follows it.
            for (int d = 0; d < digits; ++d) {
                if (d == point)
                    text += u'.';
                text += QChar(u'0' + random.bounded(10));
            }
            // The range keeps the values from overflowing: 39 digits with the largest exponent,
            // 259, stay below 10^298.
            if (random.bounded(2))
                text += u"E%1"_s.arg(random.bounded(-280, 260));
            bool ok = false;
            const double expected = QLocale::c().toDouble(text, &ok);
            // If Qt could not read the text, its result would be no judge, so that counts as a
            // failure of the test itself.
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
        // Declared before restore and therefore destroyed after it: the locale is reset and
        // LOCPATH cleared while the folder still exists.
        QTemporaryDir dir;
        // The name points to a string literal, so it outlives the call. If the locale had to be
        // built, LOCPATH is still set on return.
        const char *const comma = commaCLocale(dir);
        if (!comma)
            QSKIP("no C library locale with a decimal comma is available, and none could be built");
        // A failing QVERIFY or QCOMPARE returns at once, and the destructor still runs then.
        // Without it a failure would leave the process with a "," locale for whatever runs next.
        struct Restore {
            ~Restore()
            {
                std::setlocale(LC_NUMERIC, "C");
                qunsetenv("LOCPATH");
            }
        } restore;
        QVERIFY(std::setlocale(LC_NUMERIC, comma));
        // Makes sure of the premise. If the C library were still using ".", the checks below would
        // pass without showing anything.
        QCOMPARE(QString::fromLatin1(std::localeconv()->decimal_point), u","_s);

        // Qt's default now says "." while the C library says ",", so a conversion that went
        // through printf would write "2,5" and fail.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(NumberToText(2.5), u"2.5"_s);
        QCOMPARE(NumberToText(-160.0 / 9), u"-17.7777777777778"_s);
        QCOMPARE(NumberToText(1.5e16), u"1.5E+16"_s);
        QCOMPARE(SingleToText(0.5f), u"0.5"_s);
        QCOMPARE(SignedText(0.5), u" .5"_s);
        // strtod would stop at the "." under this locale and give 2.
        COMPARE_EXACT(TextToNumber(u"2.5"_s), 2.5);
        // The opposite case: strtod would take the comma as its decimal point and give 2.5.
        COMPARE_EXACT(TextToNumber(u"2,5"_s), 2.0);
        // With Qt's default on "," as well, the number's text has to change while the spoken form
        // keeps its point.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QCOMPARE(NumberToText(2.5), u"2,5"_s);
        QCOMPARE(SignedText(2.5), u" 2.5"_s);
    }

private:
    // The name of a C library locale whose decimal point is ",": one the system has, or else
    // one built into `dir` with localedef (only its number rules, which is all that counts here).
    static const char *commaCLocale(const QTemporaryDir &dir)
    {
        // Two spellings of the Brazilian locale are tried because systems list the encoding
        // differently; any locale with a "," will do.
        for (const char *name : {"pt_BR.UTF-8", "pt_BR.utf8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
            if (std::setlocale(LC_NUMERIC, name)) {
                // The answer is kept in a bool before the locale is put back, since localeconv
                // describes the locale in force at the time.
                const bool isComma = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
                // Put back whether the name fits or not, so the search leaves no trace; the caller
                // sets the chosen locale itself.
                std::setlocale(LC_NUMERIC, "C");
                if (isComma)
                    return name;
            }
        }
        const QString localedef = QStandardPaths::findExecutable(u"localedef"_s);
        // Without the tool or a folder to build in there is nothing more to try, and the null
        // result makes the caller skip the test.
        if (localedef.isEmpty() || !dir.isValid())
            return nullptr;
        QFile source(dir.filePath(u"comma"_s));
        if (!source.open(QIODevice::WriteOnly))
            return nullptr;
        // localedef takes characters by code point: U002C is the comma and U002E the full stop.
        source.write("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                     "grouping 3;3\nEND LC_NUMERIC\n");
        // Closing writes out what is still buffered, so the child process finds the whole file.
        source.close();
        QProcess build;
        // -c: the other categories are missing on purpose.
        build.start(localedef, {u"-c"_s, u"-i"_s, source.fileName(), u"-f"_s, u"UTF-8"_s,
                                dir.filePath(u"xx_XX.UTF-8"_s)});
        // Only a build that fails to start or runs past a minute ends here. The exit code is not
        // looked at; whether the result is usable is decided by the setlocale below.
        if (!build.waitForFinished(60'000))
            return nullptr;
        // The C library looks for locales in the folder named by LOCPATH, so this must come before
        // setlocale can find xx_XX.UTF-8.
        qputenv("LOCPATH", QFile::encodeName(dir.path()));
        if (!std::setlocale(LC_NUMERIC, "xx_XX.UTF-8")) {
            // Nothing usable was built, so the variable must not go on pointing at the temporary
            // folder; the caller skips before its Restore object exists.
            qunsetenv("LOCPATH");
            return nullptr;
        }
        // The number rules go back to "C", but LOCPATH stays, because the caller still has to load
        // the locale by name. Its Restore object clears the variable at the end.
        std::setlocale(LC_NUMERIC, "C");
        return "xx_XX.UTF-8";
    }
};

QTEST_GUILESS_MAIN(TestNumText)
#include "test_numtext.moc"
