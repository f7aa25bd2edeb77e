// SPDX-License-Identifier: GPL-3.0-or-later
// The written and spoken forms of numbers, on every regional setting the program may meet: each
// test runs once for each system of initTestCase_data().
#include "core/numtext.h"
#include "tests/core/numtextcases.h"

#include <QLocale>
#include <QString>
#include <QTest>

#include <cfloat>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

// A value and the text written or said for it, as a row of a test table.
template<typename T>
struct WrittenForm
{
    // Names the row in test output. Qt Test also accepts it on the command line to run that row
    // alone, so names should differ within one table.
    const char *name;
    T value;
    // A UTF-16 literal read up to its terminating zero, so a row here cannot hold a text with
    // U+0000 inside it.
    const char16_t *text;
};

// The columns "value" (a T) and "text", and one row for each of `rows`.
template<typename T>
void addWrittenForms(std::initializer_list<WrittenForm<T>> rows)
{
    // T has to be the very type the test fetches: double for numberToText and signedText, float
    // for singleToText, qint16 for wholeNumberText. QFETCH stops the test when the types differ,
    // so call this with the template argument spelled out.
    QTest::addColumn<T>("value");
    QTest::addColumn<QString>("text");
    for (const WrittenForm<T> &row : rows)
        QTest::newRow(row.name) << row.value << QString::fromUtf16(row.text);
}

} // namespace

// Runs every table row once per regional setting. The conversions take no locale argument, so the
// system under test reaches them through QLocale's default, which init() sets before each row and
// cleanup() puts back.
class TestNumText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test below runs under each of these systems.
    void initTestCase_data()
    {
        // The global column is fetched by init() under this same name, so the two must be renamed
        // together.
        QTest::addColumn<QLocale>("system");
        for (const QLocale &system : systems())
            QTest::newRow(qPrintable(system.name())) << system;
    }
    // Qt Test calls this before each row, not once per test function, so a row never depends on
    // the locale an earlier one left behind.
    void init()
    {
        QFETCH_GLOBAL(QLocale, system);
        QLocale::setDefault(system);
    }
    // Also runs after a failed row, so the default returns to the C locale whatever happened.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Expected texts are written for a "," system; on the others the "," stands for the
    // system's own separator.
    void numberToText_data()
    {
        // Fixed notation covers exponents -4 to 14, judged after rounding to 15 significant
        // digits. 999999999999999.6 rounds to 1.00000000000000E15, so its exponent becomes 15 and
        // the text is 1E+15, while 999999999999999.4 stays at exponent 14. Trailing zeros go after
        // rounding too: the square root of 2 gives 1.41421356237310 and is written
        // 1,4142135623731.
        addWrittenForms<double>({
                { "whole number", 212, u"212" },
                { "one decimal", 98.6, u"98,6" },
                { "a half", 0.5, u"0,5" },
                { "2.5", 2.5, u"2,5" },
                { "negative fraction", -2.5, u"-2,5" },
                { "exponent -4 is still fixed", 0.0001, u"0,0001" },
                { "negative at exponent -4", -0.0001, u"-0,0001" },
                { "small fraction keeps its digits", 0.000123456, u"0,000123456" },
                { "exponent -5 switches to E-05", 0.00001, u"1E-05" },
                { "negative at exponent -5", -0.00001, u"-1E-05" },
                { "just below 1E-04 at 15 digits", 0.0000999999999999999, u"9,99999999999999E-05" },
                { "rounding up reaches exponent -4", std::nextafter(0.0001, 0.0), u"0,0001" },
                { "one third has fifteen 3s", 1.0 / 3, u"0,333333333333333" },
                { "two thirds rounds its last digit up", 2.0 / 3, u"0,666666666666667" },
                { "-160/9 rounds the fifteenth digit", -160.0 / 9, u"-17,7777777777778" },
                { "square root of 2 drops a final 0", std::sqrt(2.0), u"1,4142135623731" },
                { "0.1 + 0.2 is 0.3 at 15 digits", 0.1 + 0.2, u"0,3" },
                { "whole number and fraction", 12345.6789, u"12345,6789" },
                { "fifteen-digit whole number", 123456789012345.0, u"123456789012345" },
                { "exponent 14 is still fixed", 999999999999999.0, u"999999999999999" },
                { "1E15 switches to E+15", 1e15, u"1E+15" },
                { "rounding up reaches exponent 15", 999999999999999.6, u"1E+15" },
                { "sixteen-digit whole number is rounded", 1234567890123456.0, u"1,23456789012346E+15" },
                { "exact half rounds away from zero", 1000000000000005.0, u"1,00000000000001E+15" },
                { "negative exact half rounds away from zero", -1000000000000005.0,
                  u"-1,00000000000001E+15" },
                { "exact half after an odd digit", 1000000000000015.0, u"1,00000000000002E+15" },
                { "exact half carries into exponent 15", 999999999999999.5, u"1E+15" },
                { "just below a half rounds down", 999999999999999.4, u"999999999999999" },
                { "1E16", 1e16, u"1E+16" },
                { "mantissa with a fraction", 1.5e16, u"1,5E+16" },
                { "three-digit exponent", 1e100, u"1E+100" },
                { "three-digit negative exponent", 1e-100, u"1E-100" },
                { "1.5E-07", 1.5e-7, u"1,5E-07" },
                { "largest double", DBL_MAX, u"1,79769313486232E+308" },
                { "smallest normal double", DBL_MIN, u"2,2250738585072E-308" },
                { "smallest subnormal double", std::numeric_limits<double>::denorm_min(),
                  u"4,94065645841247E-324" },
                { "zero", 0.0, u"0" },
                { "negative zero", -0.0, u"0" },
                { "infinity", inf, u"Infinito" },
                { "negative infinity", -inf, u"-Infinito" },
                { "NaN", notANumber, u"NaN" },
        });
    }
    void numberToText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        // Only the separator is swapped. The minus sign in the expected text stays ASCII, so the
        // Swedish system, whose own minus differs, must still give "-2,5". An expected text may
        // therefore use a comma for nothing but the separator.
        QCOMPARE(NumberToText(value), text.replace(u',', QLocale().decimalPoint()));
    }

    void singleToText_data()
    {
        // The same rules as for doubles, but with seven significant digits, so fixed notation ends
        // at exponent 6. 3972390.5 has eight digits and is an exact half: away from zero it
        // becomes 3972391, where rounding to even would give 3972390.
        addWrittenForms<float>({
                { "digit 1", 1.0f, u"1" },
                { "digit 7", 7.0f, u"7" },
                { "digit 9", 9.0f, u"9" },
                { "a tenth", 0.1f, u"0,1" },
                { "one third has seven 3s", 1.0f / 3, u"0,3333333" },
                { "two thirds rounds its last digit up", 2.0f / 3, u"0,6666667" },
                { "exponent 6 is still fixed", 9999999.0f, u"9999999" },
                { "exact half rounds away from zero", 3972390.5f, u"3972391" },
                { "negative exact half rounds away from zero", -3972390.5f, u"-3972391" },
                { "1E+07 switches to exponent", 1e7f, u"1E+07" },
                { "eight-digit whole number is rounded", 16777216.0f, u"1,677722E+07" },
                { "exponent -4 is still fixed", 0.0001f, u"0,0001" },
                { "exponent -5 switches to E-05", 0.00001f, u"1E-05" },
                { "negative fraction", -2.5f, u"-2,5" },
                { "negative zero", -0.0f, u"0" },
                { "largest float", FLT_MAX, u"3,402823E+38" },
                { "infinity", std::numeric_limits<float>::infinity(), u"Infinito" },
        });
    }
    void singleToText()
    {
        QFETCH(float, value);
        QFETCH(QString, text);
        QCOMPARE(SingleToText(value), text.replace(u',', QLocale().decimalPoint()));
    }

    // The spoken form is the same on every system.
    void signedText_data()
    {
        // A number that is not negative gets a blank in the place of the sign, and a 0 standing
        // alone before the point is dropped: 0.5 becomes " .5" and -0.5 becomes "-.5". The 0 in
        // 10.5 belongs to the whole part and stays, as does the single digit of zero itself.
        addWrittenForms<double>({
                { "whole number gets a blank", 7, u" 7" },
                { "two digits", 10, u" 10" },
                { "negative number has no blank", -7, u"-7" },
                { "zero", 0.0, u" 0" },
                { "negative zero is zero", -0.0, u" 0" },
                { "fraction with a point", 2.5, u" 2.5" },
                { "leading 0 dropped", 0.5, u" .5" },
                { "leading 0 dropped after the sign", -0.5, u"-.5" },
                { "-0.25", -0.25, u"-.25" },
                { "leading 0 of a small fraction dropped", 0.0001, u" .0001" },
                { "one third", 1.0 / 3, u" .333333333333333" },
                { "10.5 keeps its digits", 10.5, u" 10.5" },
                { "-10.5 keeps its digits", -10.5, u"-10.5" },
                { "-160/9", -160.0 / 9, u"-17.7777777777778" },
                { "exponent notation", 1e16, u" 1E+16" },
                { "exponent notation with a point", 1.5e16, u" 1.5E+16" },
                { "negative exponent", 1.5e-7, u" 1.5E-07" },
                { "negative number in exponent notation", -1.5e-7, u"-1.5E-07" },
                { "E-05 has no 0 to drop", 0.00001, u" 1E-05" },
                { "infinity", inf, u" Infinito" },
                { "negative infinity", -inf, u"-Infinito" },
                { "NaN", notANumber, u" NaN" },
        });
    }
    void signedText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        // No separator is swapped here, unlike in numberToText(): the same text with a point is
        // demanded on all four systems.
        QCOMPARE(SignedText(value), text);
    }

    void wholeNumberText_data()
    {
        // Includes both ends of the qint16 range; -32768 has no positive counterpart in that type,
        // so negating it before writing would not fit. 1000 would show any grouping mark a system
        // adds.
        addWrittenForms<qint16>({
                { "zero", 0, u"0" },
                { "digit 9", 9, u"9" },
                { "negative with an ASCII minus", -5, u"-5" },
                { "no grouping", 1000, u"1000" },
                { "largest", 32767, u"32767" },
                { "smallest", -32768, u"-32768" },
        });
    }
    void wholeNumberText()
    {
        QFETCH(qint16, value);
        QFETCH(QString, text);
        // The :: is needed because this slot has the same name as the function under test and
        // would hide it inside the class.
        QCOMPARE(::wholeNumberText(value), text);
    }
};

// Runs with a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(TestNumText)
#include "test_numtext.moc"
