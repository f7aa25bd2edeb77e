// SPDX-License-Identifier: GPL-3.0-or-later
// The calculator engine, key sequence by key sequence: what the display shows and what the keys
// say, on a system whose decimal separator is "." and on one where it is ",".
#include "calculator/engine/engine.h"
#include "tests/calculator/keys.h"

#include <QLocale>
#include <QTest>

#include <cfloat>
#include <cmath>

using namespace Qt::StringLiterals;
using calctest::pressAll;
using calculator::Engine;
using calculator::Operation;

namespace {

// "Sete|Mais| 12" is the three texts "Sete", "Mais" and " 12" (blanks count).
QStringList said(const QString &texts)
{
    // Empty pieces are dropped, so an empty string gives no texts. Blanks inside a piece survive:
    // "Igual a | 12" ends its first text with a blank and begins its second with one, and both are
    // compared exactly.
    return texts.split(u'|', Qt::SkipEmptyParts);
}

QStringList times(const QString &text, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << text;
    return list;
}

// Changes the default locale of the whole process, so the choice stays in force until the next
// call. Any string other than "," selects the system with ".".
void useSeparator(const QString &separator)
{
    QLocale::setDefault(separator == u"," ? QLocale(QLocale::Portuguese, QLocale::Brazil)
                                          : QLocale(QLocale::English, QLocale::UnitedStates));
}

// Adds one row to the table of the current test. The separator goes into the row's name as well as
// its data, so the same case can be listed for both systems under two different names, such as
// "comma: square of 3".
void row(const char *separator, const char *name, const QString &keys, const QString &display,
         const QStringList &spoken)
{
    // The values must be streamed in the order in which addColumns() declares the columns. The
    // first three are strings, so swapping two of them would compile and only show up as failing
    // comparisons.
    QTest::addRow("%s: %s", *separator == ',' ? "comma" : "point", name)
            << QString::fromLatin1(separator) << keys << display << spoken;
}

void onPoint(const char *name, const QString &keys, const QString &display, const QStringList &spoken)
{
    row(".", name, keys, display, spoken);
}

void onComma(const char *name, const QString &keys, const QString &display, const QStringList &spoken)
{
    row(",", name, keys, display, spoken);
}

// For cases whose display and speech are the same on both systems. That includes texts holding a
// typed point: the point key gives "0." on a "," system too, so such a row must not go through
// onEither().
void onBoth(const char *name, const QString &keys, const QString &display, const QStringList &spoken)
{
    onPoint(name, keys, display, spoken);
    onComma(name, keys, display, spoken);
}

// A row written as a "," system shows and says it; on a "." system every "," is a ".".
void onEither(const char *name, const QString &keys, const QString &display, const QStringList &spoken)
{
    // Only commas are turned, so a "." in an expected text is demanded on both systems. With " .5
    // ao quadrado" and " é igual a 0,25", the first text stays as it is and the second becomes " é
    // igual a 0.25" on the "." system.
    QStringList onPointSpoken;
    for (const QString &text : spoken)
        onPointSpoken << QString(text).replace(u',', u'.');
    // The keys are passed on unchanged, because the point key is named "." whatever the system
    // shows.
    onPoint(name, keys, QString(display).replace(u',', u'.'), onPointSpoken);
    onComma(name, keys, display, spoken);
}

// Each _data function calls this before adding rows. The names are the ones run() fetches by, and
// the order is the one row() streams in.
void addColumns()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QStringList>("spoken");
}

// The square key pressed n times from "10": what is shown after the n-th press.
const QStringList PowersOfTen = { u"10"_s,    u"100"_s,   u"10000"_s,  u"100000000"_s, u"1E+16"_s,
                                  u"1E+32"_s, u"1E+64"_s, u"1E+128"_s, u"1E+256"_s };

} // namespace

// Most tests here are tables: Qt Test calls a slot's _data function first and then the slot once
// for each row, and these slots all hand over to run(). The three slots without a table look at
// the engine's registers or call it directly between keys, which a row of keys and texts cannot
// express.
class TestEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once after the last test, to undo the process-wide locale left by the
    // last useSeparator().
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void entry_data();
    void entry() { run(); }
    void arithmetic_data();
    void arithmetic() { run(); }
    void functions_data();
    void functions() { run(); }
    void outOfRange_data();
    void outOfRange() { run(); }
    void shownResultsReadBackWhole_data();
    void shownResultsReadBackWhole() { run(); }

    // These three set their own separator, since no row supplies one.
    void pointInErrorStillCountsAsTyped();
    void reopeningShowsZeroAndKeepsTheCalculation();
    void outOfRangeValuesAreNeverStored();

private:
    void run();
};

// Plays one row: sets the separator, presses the keys on a fresh engine, then compares the display
// and everything said. The new engine for each row keeps pending operations and earlier results
// from leaking into the next case.
void TestEngine::run()
{
    QFETCH(QString, separator);
    QFETCH(QString, keys);
    QFETCH(QString, display);
    QFETCH(QStringList, spoken);
    // Set before the engine exists, so that its whole life, construction included, passes under
    // the row's separator.
    useSeparator(separator);
    Engine engine;
    const QStringList said = pressAll(engine, keys);
    // A failed QCOMPARE returns from the function, so when the display is wrong the spoken texts
    // are not compared for that row.
    QCOMPARE(engine.display(), display);
    QCOMPARE(said, spoken);
}

void TestEngine::entry_data()
{
    addColumns();
    // An empty sequence presses no key, so this row checks the state of a newly made engine and
    // expects silence.
    onBoth("the calculator starts at 0", u""_s, u"0"_s, {});
    onBoth("0 on 0 stays 0", u"0"_s, u"0"_s, said(u"zero"_s));
    onBoth("a digit replaces a lone 0", u"0 7"_s, u"7"_s, said(u"zero|Sete"_s));
    onBoth("a digit is appended", u"7 0"_s, u"70"_s, said(u"Sete|zero"_s));
    onBoth("the point is appended to 0", u"."_s, u"0."_s, said(u"Vírgula"_s));
    onBoth("digits after the point", u". 5"_s, u"0.5"_s, said(u"Vírgula|Cinco"_s));
    onBoth("a second point is spoken and ignored", u". 5 ."_s, u"0.5"_s,
           said(u"Vírgula|Cinco|Vírgula"_s));
    // Unlike the point on the opening 0, which gives "0.", a point typed over a result leaves "."
    // alone, and a following 5 makes ".5".
    onBoth("the point replaces a result", u"2 + 3 = ."_s, u"."_s,
           said(u"Dois|Mais|Três|Igual a | 5|Vírgula"_s));
    onBoth("a digit after a point that replaced a result", u"2 + 3 = . 5"_s, u".5"_s,
           said(u"Dois|Mais|Três|Igual a | 5|Vírgula|Cinco"_s));
    onBoth("a digit replaces a result", u"2 + 3 = 7"_s, u"7"_s,
           said(u"Dois|Mais|Três|Igual a | 5|Sete"_s));
    onBoth("a digit on the empty display after an operator", u"5 + 3"_s, u"3"_s,
           said(u"Cinco|Mais|Três"_s));
    onBoth("the point on the empty display after an operator", u"5 + ."_s, u"."_s,
           said(u"Cinco|Mais|Vírgula"_s));
    onBoth("thirty nines: the entry has no length limit", u"9*30"_s, QString(30, u'9'),
           times(u"Nove"_s, 30));
    onBoth("in the error state every digit says its word", u"8 ÷ 0 = 1 2 3 4 5 6 7 8 9 0"_s, u"Erro"_s,
           said(u"Oito|Dividido por |zero|Igual a |Erro|Um|Dois|Três|Quatro|Cinco|Seis|Sete|Oito|Nove|zero"_s));
    onBoth("in the error state the point is spoken", u"8 ÷ 0 = ."_s, u"Erro"_s,
           said(u"Oito|Dividido por |zero|Igual a |Erro|Vírgula"_s));
    onBoth("C leaves the error state", u"8 ÷ 0 = C"_s, u"0"_s,
           said(u"Oito|Dividido por |zero|Igual a |Erro|Limpou o último"_s));
    // The 8 and the division outlive both the error and C, so typing 2 completes 8 ÷ 2 = 4.
    onBoth("C keeps the first operand and the division", u"8 ÷ 0 = C 2 ="_s, u"4"_s,
           said(u"Oito|Dividido por |zero|Igual a |Erro|Limpou o último|Dois|Igual a | 4"_s));
    onBoth("CE leaves the error state", u"8 ÷ 0 = CE"_s, u"0"_s,
           said(u"Oito|Dividido por |zero|Igual a |Erro|Limpou tudo"_s));
    // Here the 8 is gone but the division is not: 0 ÷ 2 = 0. The row before it, with C in place of
    // CE, gives 4 through C keeping the 8.
    onBoth("CE after an error keeps the division, with no first operand", u"8 ÷ 0 = CE 2 ="_s,
           u"0"_s, said(u"Oito|Dividido por |zero|Igual a |Erro|Limpou tudo|Dois|Igual a | 0"_s));
    // The 5 shows that the addition is still pending, as 0 + 5. With nothing pending, equals would
    // show the last result, here 0.
    onBoth("CE keeps the pending operation", u"8 + CE 5 ="_s, u"5"_s,
           said(u"Oito|Mais|Limpou tudo|Cinco|Igual a | 5"_s));
    // Nothing is pending after the first equals, so the second one shows the stored result. C has
    // set that to 0; without C the same keys show 5, as a row of arithmetic_data() expects.
    onBoth("C clears the result that equals would show", u"2 + 3 = C 7 ="_s, u"0"_s,
           said(u"Dois|Mais|Três|Igual a | 5|Limpou o último|Sete|Igual a | 0"_s));
}

void TestEngine::arithmetic_data()
{
    addColumns();
    onBoth("7 + 5 = 12, spoken with its blank", u"7 + 5 ="_s, u"12"_s,
           said(u"Sete|Mais|Cinco|Igual a | 12"_s));
    // The sign takes the place of the leading blank: positive results are said as " 12", negative
    // ones as "-2".
    onBoth("a negative result is spoken with its sign", u"3 - 5 ="_s, u"-2"_s,
           said(u"Três|Menos|Cinco|Igual a |-2"_s));
    onBoth("a chained operator shows the running total silently", u"2 + 3 +"_s, u"5"_s,
           said(u"Dois|Mais|Três|Mais"_s));
    onBoth("a chain of additions", u"2 + 3 + 4 ="_s, u"9"_s,
           said(u"Dois|Mais|Três|Mais|Quatro|Igual a | 9"_s));
    // The result tells which operator counted: 5 - 3 = 2, where the addition would have given 8.
    onBoth("a second operator replaces the first", u"5 + - 3 ="_s, u"2"_s,
           said(u"Cinco|Mais|Menos|Três|Igual a | 2"_s));
    // After the second plus the display shows the total 5, and equals uses it on both sides: 5 + 5
    // = 10.
    onBoth("equals takes the running total as second operand", u"2 + 3 + ="_s, u"10"_s,
           said(u"Dois|Mais|Três|Mais|Igual a | 10"_s));
    onBoth("the empty display adds 0", u"5 + ="_s, u"5"_s, said(u"Cinco|Mais|Igual a | 5"_s));
    onBoth("the empty display multiplies by 0", u"5 x ="_s, u"0"_s, said(u"Cinco|Vezes|Igual a | 0"_s));
    onBoth("the empty display divides by 0", u"5 ÷ ="_s, u"Erro"_s,
           said(u"Cinco|Dividido por |Igual a |Erro"_s));
    // The child who does not read yet hears the display's "Erro" after "Igual a".
    onBoth("division by zero at equals", u"8 ÷ 0 ="_s, u"Erro"_s,
           said(u"Oito|Dividido por |zero|Igual a |Erro"_s));
    onBoth("equals on an error from an operator", u"8 ÷ 0 + ="_s, u"Erro"_s,
           said(u"Oito|Dividido por |zero|Mais|Igual a |Erro"_s));
    onBoth("division by zero at a chained operator", u"8 ÷ 0 +"_s, u"Erro"_s,
           said(u"Oito|Dividido por |zero|Mais"_s));
    onBoth("C after division by zero at an operator keeps the division", u"8 ÷ 0 + C 2 ="_s, u"4"_s,
           said(u"Oito|Dividido por |zero|Mais|Limpou o último|Dois|Igual a | 4"_s));
    onBoth("equals with nothing pending at first shows 0", u"4 ="_s, u"0"_s,
           said(u"Quatro|Igual a | 0"_s));
    onBoth("equals with nothing pending shows the last result", u"2 + 3 = 7 ="_s, u"5"_s,
           said(u"Dois|Mais|Três|Igual a | 5|Sete|Igual a | 5"_s));
    // 5 - 5 leaves 0, which is treated as no operand at all, so the 3 becomes the new first
    // operand and 3 + 1 = 4. Had the 0 been multiplied, the answer would be 0 x 3 + 1 = 1.
    onBoth("a running total of 0 is no first operand", u"5 - 5 x 3 + 1 ="_s, u"4"_s,
           said(u"Cinco|Menos|Cinco|Vezes|Três|Mais|Um|Igual a | 4"_s));
    onBoth("an operator after equals starts from the result", u"2 + 3 = x 4 ="_s, u"20"_s,
           said(u"Dois|Mais|Três|Igual a | 5|Vezes|Quatro|Igual a | 20"_s));
    // Keys are worked off from left to right: 2 + 3 = 5, then 5 x 4 = 20, where precedence would
    // give 14.
    onBoth("no operator precedence", u"2 + 3 x 4 ="_s, u"20"_s,
           said(u"Dois|Mais|Três|Vezes|Quatro|Igual a | 20"_s));
    // The display after the second operator holds only 15 digits of the third, and three times
    // that is 0.999999999999999. Getting 1 requires the total to be carried on unrounded.
    onBoth("the running total keeps full precision", u"1 ÷ 3 x 3 ="_s, u"1"_s,
           said(u"Um|Dividido por |Três|Vezes|Três|Igual a | 1"_s));
    // Display and speech differ in two ways: the spoken result has "." on both systems and no 0
    // before it, while the display has the regional separator and the 0.
    onEither("a fraction is shown with the regional separator", u"1 ÷ 3 ="_s,
             u"0,333333333333333"_s, said(u"Um|Dividido por |Três|Igual a | .333333333333333"_s));
}

void TestEngine::functions_data()
{
    addColumns();
    onBoth("square of 3", u"3 x²"_s, u"9"_s, said(u"Três| 3 ao quadrado| é igual a 9"_s));
    // The two halves of the speech follow different rules: the argument is said with "." on both
    // systems, the square with the regional separator.
    onEither("square of 1.5", u"1 . 5 x²"_s, u"2,25"_s,
             said(u"Um|Vírgula|Cinco| 1.5 ao quadrado| é igual a 2,25"_s));
    onEither("square of 0.5", u". 5 x²"_s, u"0,25"_s,
             said(u"Vírgula|Cinco| .5 ao quadrado| é igual a 0,25"_s));
    onBoth("square of the empty display", u"5 + x²"_s, u"0"_s,
           said(u"Cinco|Mais| 0 ao quadrado| é igual a 0"_s));
    // PowersOfTen has nine entries, so n stops at 8, where i + 1 reaches the last one. For n = 2
    // the expected speech is "Um", "zero", then 10 with its square 100, then 100 with its square
    // 10000.
    for (int n = 1; n <= 8; ++n) {
        QStringList spoken = said(u"Um|zero"_s);
        for (int i = 0; i < n; ++i)
            spoken << u" "_s + PowersOfTen[i] + u" ao quadrado"_s
                   << u" é igual a "_s + PowersOfTen[i + 1];
        // Kept in a variable so that the pointer given to onBoth() stays valid for both rows.
        const QByteArray name = "square pressed " + QByteArray::number(n) + " times from 10";
        onBoth(name.constData(), u"1 0 x²*"_s + QString::number(n), PowersOfTen[n], spoken);
    }
    onBoth("square root of 9", u"9 Raiz"_s, u"3"_s, said(u"Nove|Raiz quadrada de |9 é igual a 3"_s));
    onEither("square root of 2 drops its 15th digit, a 0", u"2 Raiz"_s, u"1,4142135623731"_s,
             said(u"Dois|Raiz quadrada de |2 é igual a 1,4142135623731"_s));
    // The opening is said before the failure is known, so it stands alone, with neither a result
    // nor the word "Erro" after it.
    onBoth("square root of a negative display", u"9 +/- Raiz"_s, u"Erro"_s,
           said(u"Nove|Alternar o sinal|Raiz quadrada de "_s));
    onBoth("square root of the empty display", u"5 + Raiz"_s, u"0"_s,
           said(u"Cinco|Mais|Raiz quadrada de |0 é igual a 0"_s));
    // The temperature keys are silent, so the expected speech in these rows comes from the digit,
    // point and sign keys alone.
    onBoth("100 °C", u"1 0 0 C->F"_s, u"212"_s, said(u"Um|zero|zero"_s));
    onEither("37 °C", u"3 7 C->F"_s, u"98,6"_s, said(u"Três|Sete"_s));
    onBoth("-40 °C", u"4 0 +/- C->F"_s, u"-40"_s, said(u"Quatro|zero|Alternar o sinal"_s));
    onBoth("0 °C", u"0 C->F"_s, u"32"_s, said(u"zero"_s));
    onBoth("212 °F", u"2 1 2 F->C"_s, u"100"_s, said(u"Dois|Um|Dois"_s));
    onBoth("98.6 °F, typed with a point on every system", u"9 8 . 6 F->C"_s, u"37"_s,
           said(u"Nove|Oito|Vírgula|Seis"_s));
    onEither("0 °F", u"0 F->C"_s, u"-17,7777777777778"_s, said(u"zero"_s));
    onBoth("-40 °F", u"4 0 +/- F->C"_s, u"-40"_s, said(u"Quatro|zero|Alternar o sinal"_s));
    onBoth("sign change", u"5 +/-"_s, u"-5"_s, said(u"Cinco|Alternar o sinal"_s));
    onBoth("sign change twice", u"5 +/- +/-"_s, u"5"_s,
           said(u"Cinco|Alternar o sinal|Alternar o sinal"_s));
    onBoth("sign change of 0 is never -0", u"0 +/-"_s, u"0"_s, said(u"zero|Alternar o sinal"_s));
    onBoth("sign change of the empty display", u"5 + +/-"_s, u"0"_s,
           said(u"Cinco|Mais|Alternar o sinal"_s));
    onEither("sign change of a typed fraction", u"2 . 5 +/-"_s, u"-2,5"_s,
             said(u"Dois|Vírgula|Cinco|Alternar o sinal"_s));
    // The closing blank matters: it separates the key appended below from the "=".
    const QString error = u"8 ÷ 0 = "_s;
    const QStringList erred = said(u"Oito|Dividido por |zero|Igual a |Erro"_s);
    onBoth("square on Erro says nothing", error + u"x²"_s, u"Erro"_s, erred);
    onBoth("square root on Erro says its opening", error + u"Raiz"_s, u"Erro"_s,
           erred + said(u"Raiz quadrada de "_s));
    onBoth("C->F on Erro", error + u"C->F"_s, u"Erro"_s, erred);
    onBoth("F->C on Erro", error + u"F->C"_s, u"Erro"_s, erred);
    onBoth("sign change on Erro says its opening", error + u"+/-"_s, u"Erro"_s,
           erred + said(u"Alternar o sinal"_s));
    // The root replaces the typed 9 with 3 but the entry stays open, so the 1 makes 31. In the
    // next row the 9 was a result, and the 1 replaces what is shown.
    onBoth("a digit after a function on a typed entry is appended", u"9 Raiz 1"_s, u"31"_s,
           said(u"Nove|Raiz quadrada de |9 é igual a 3|Um"_s));
    onBoth("a digit after a function on a result starts anew", u"2 + 7 = Raiz 1"_s, u"1"_s,
           said(u"Dois|Mais|Sete|Igual a | 9|Raiz quadrada de |9 é igual a 3|Um"_s));
    // The root changes only the 16 on the display; the pending 9 + is untouched, so equals gives 9
    // + 4 = 13.
    onBoth("a function works on the second operand", u"9 + 1 6 Raiz ="_s, u"13"_s,
           said(u"Nove|Mais|Um|Seis|Raiz quadrada de |16 é igual a 4|Igual a | 13"_s));
    onBoth("the point after a function is appended to its result", u"9 Raiz . 5"_s, u"3.5"_s,
           said(u"Nove|Raiz quadrada de |9 é igual a 3|Vírgula|Cinco"_s));
}

// Values beyond the double range show "Erro", as a division by zero does; the clear keys leave it.
void TestEngine::outOfRange_data()
{
    addColumns();
    // Two texts for typing 10, then two for each of the eight squares that fit. The rows below cut
    // this list by that count: 2 + 2 * 4 texts cover the first four squares.
    QStringList squares = said(u"Um|zero"_s);
    for (int i = 0; i < 8; ++i)
        squares << u" "_s + PowersOfTen[i] + u" ao quadrado"_s << u" é igual a "_s + PowersOfTen[i + 1];
    // The square of 1E+256 would be 1E+512, far past the largest double of about 1.8E+308. The
    // argument has already been announced by then, so one text is added instead of two.
    const QStringList ninth = squares + said(u" 1E+256 ao quadrado"_s);
    onBoth("the ninth square from 10 says its first half and shows Erro", u"1 0 x²*9"_s, u"Erro"_s,
           ninth);
    onBoth("C leaves an out-of-range Erro", u"1 0 x²*9 C"_s, u"0"_s, ninth + said(u"Limpou o último"_s));
    onBoth("CE leaves an out-of-range Erro", u"1 0 x²*9 CE"_s, u"0"_s, ninth + said(u"Limpou tudo"_s));
    // The keys still say their words while the display stays as it is. Equals adds "Erro" to its
    // own, and the square key contributes nothing.
    onBoth("other keys leave an out-of-range Erro alone", u"1 0 x²*9 5 . + = x² +/-"_s, u"Erro"_s,
           ninth + said(u"Cinco|Vírgula|Mais|Igual a |Erro|Alternar o sinal"_s));

    // After four squares "1E+16" is on the display, after five "1E+32".
    onBoth("a digit appended to an exponent within range", u"1 0 x²*4 1"_s, u"1E+161"_s,
           squares.mid(0, 2 + 2 * 4) + said(u"Um"_s));
    // The digit lands in the exponent: "1E+32" becomes "1E+320", which is too large. In the row
    // above, "1E+16" becomes "1E+161", which is not.
    onBoth("a digit appended to an exponent beyond range", u"1 0 x²*5 0"_s, u"Erro"_s,
           squares.mid(0, 2 + 2 * 5) + said(u"zero"_s));

    // 308 nines are just below 1E+308. One more makes nearly 1E+309, past the limit, although that
    // key still says "Nove".
    const QStringList nines = times(u"Nove"_s, 309);
    onBoth("a whole number of 308 digits is in range", u"9*308"_s, QString(308, u'9'), nines.mid(1));
    onBoth("its 309th digit is beyond range", u"9*309"_s, u"Erro"_s, nines);

    const QString big = u"1 0*308"_s; // 1E+308
    const QStringList bigSaid = said(u"Um"_s) + times(u"zero"_s, 308);
    onBoth("Celsius to Fahrenheit beyond range", big + u" C->F"_s, u"Erro"_s, bigSaid);
    // The exact answer, about 5.6E+307, would fit in a double. Erro is expected all the same,
    // because a step before the last one overflows; rearranging the formula could change this row.
    onBoth("Fahrenheit to Celsius overflows on the way", big + u" F->C"_s, u"Erro"_s, bigSaid);
    onBoth("Fahrenheit to Celsius beyond range below", big + u" +/- F->C"_s, u"Erro"_s,
           bigSaid + said(u"Alternar o sinal"_s));
    // The sign key rewrites the 309 typed digits in exponent notation, and that form still reads
    // back finite.
    onBoth("1E+308 itself is in range", big + u" +/-"_s, u"-1E+308"_s,
           bigSaid + said(u"Alternar o sinal"_s));

    const QString total = u"1 0 x²*8 x 1 0*100"_s; // 1E+256 times 1E+100
    const QStringList totalSaid = squares + said(u"Vezes|Um"_s) + times(u"zero"_s, 100);
    onBoth("a result past the largest double at equals", total + u" ="_s, u"Erro"_s,
           totalSaid + said(u"Igual a |Erro"_s));
    // 1E+256 and the multiplication survive the failed equals, so a smaller second operand gives
    // 1E+256 x 2.
    onBoth("C after it keeps the first operand and the multiplication", total + u" = C 2 ="_s,
           u"2E+256"_s, totalSaid + said(u"Igual a |Erro|Limpou o último|Dois|Igual a | 2E+256"_s));
    onBoth("a running total past the largest double at an operator", total + u" +"_s, u"Erro"_s,
           totalSaid + said(u"Mais"_s));
    // The plus that met the overflow does not replace the multiplication: adding 2 would have left
    // 1E+256, while the expected 2E+256 comes from multiplying.
    onBoth("C after it keeps the running total", total + u" + C 2 ="_s, u"2E+256"_s,
           totalSaid + said(u"Mais|Limpou o último|Dois|Igual a | 2E+256"_s));

    // The largest double, typed out: written with 15 digits it is 1.79769313486232E+308, which is
    // beyond the range and would read back as infinite, with either separator.
    const QString largest = u"1 7 9 7 6 9 3 1 3 4 8 6 2 3 1 5 7 0*292 +/-"_s;
    // Seventeen digits and 292 zeros make 309 digits, a finite number as typed. The digits
    // therefore speak as usual, and the display turns to Erro only at the sign key, which rewrites
    // the number.
    QStringList largestSaid = said(
            u"Um|Sete|Nove|Sete|Seis|Nove|Três|Um|Três|Quatro|Oito|Seis|Dois|Três|Um|Cinco|Sete"_s);
    largestSaid << times(u"zero"_s, 292) << u"Alternar o sinal"_s;
    onBoth("the largest double's written form would read back as infinite", largest, u"Erro"_s,
           largestSaid);
}

// Every key after a result reads the display, where the result stands with the regional
// separator; the point key adds "." to it. Either is the decimal point, whichever comes first.
void TestEngine::shownResultsReadBackWhole_data()
{
    addColumns();
    // On a "," system the display reads "0,25" when the multiplication key takes it. A reader that
    // stopped at the comma would take 0 and end with 0 instead of 0,5.
    onEither("a quarter times 2", u"1 ÷ 4 = x 2 ="_s, u"0,5"_s,
             said(u"Um|Dividido por |Quatro|Igual a | .25|Vezes|Dois|Igual a | .5"_s));
    // What is shown has fifteen 3s after the separator. Adding 1 gives sixteen digits, and
    // rounding to 15 leaves fourteen 3s.
    onEither("a third plus 1", u"1 ÷ 3 = + 1 ="_s, u"1,33333333333333"_s,
             said(u"Um|Dividido por |Três|Igual a | .333333333333333|Mais|Um|Igual a | 1.33333333333333"_s));
    onEither("two and a half plus 1", u"5 ÷ 2 = + 1 ="_s, u"3,5"_s,
             said(u"Cinco|Dividido por |Dois|Igual a | 2.5|Mais|Um|Igual a | 3.5"_s));
    // The root is shown to 15 digits, its 15th a 0 and dropped; the square of what is shown is
    // 2.000000000000014 and is shown to 15 digits in turn.
    onEither("the square of the square root of 2", u"2 Raiz x²"_s, u"2,00000000000001"_s,
             said(u"Dois|Raiz quadrada de |2 é igual a 1,4142135623731"
                  u"| 1.4142135623731 ao quadrado| é igual a 2,00000000000001"_s));
    onEither("the square of a shown square", u"1 . 5 x² x²"_s, u"5,0625"_s,
             said(u"Um|Vírgula|Cinco| 1.5 ao quadrado| é igual a 2,25| 2.25 ao quadrado| é igual a 5,0625"_s));
    onEither("the square root of a shown quotient", u"9 ÷ 4 = Raiz"_s, u"1,5"_s,
             said(u"Nove|Dividido por |Quatro|Igual a | 2.25|Raiz quadrada de |2,25 é igual a 1,5"_s));
    // The second operator shows the total as 0,5 and equals reads it back from there: 0.5 + 0.5 =
    // 1.
    onEither("a fractional running total taken by equals", u"1 ÷ 2 + ="_s, u"1"_s,
             said(u"Um|Dividido por |Dois|Mais|Igual a | 1"_s));
    onEither("a shown fraction divided", u"1 ÷ 4 = ÷ 5 ="_s, u"0,05"_s,
             said(u"Um|Dividido por |Quatro|Igual a | .25|Dividido por |Cinco|Igual a | .05"_s));
    onEither("a fraction in exponent notation", u"1 . 5 x 1 0*16 = x 2 ="_s, u"3E+16"_s,
             said(u"Um|Vírgula|Cinco|Vezes|Um"_s) + times(u"zero"_s, 16)
                     + said(u"Igual a | 1.5E+16|Vezes|Dois|Igual a | 3E+16"_s));
    // 1 ÷ 400000 is 0.0000025, written with a two-digit exponent as 2.5E-06. Both the separator
    // and the negative exponent must be read back for 3 times that to be 7.5E-06.
    onEither("a small fraction in exponent notation", u"1 ÷ 4 0 0 0 0 0 = x 3 ="_s, u"7,5E-06"_s,
             said(u"Um|Dividido por |Quatro|zero|zero|zero|zero|zero|Igual a | 2.5E-06|Vezes|Três"
                  u"|Igual a | 7.5E-06"_s));
    onEither("sign change of a shown fraction, twice", u"1 ÷ 4 = +/- +/-"_s, u"0,25"_s,
             said(u"Um|Dividido por |Quatro|Igual a | .25|Alternar o sinal|Alternar o sinal"_s));
    onEither("a sign-changed fraction plus 1", u"1 ÷ 4 = +/- + 1 ="_s, u"0,75"_s,
             said(u"Um|Dividido por |Quatro|Igual a | .25|Alternar o sinal|Mais|Um|Igual a | .75"_s));
    onEither("sign change of a typed fraction, twice", u"2 . 5 +/- +/-"_s, u"2,5"_s,
             said(u"Dois|Vírgula|Cinco|Alternar o sinal|Alternar o sinal"_s));
    onEither("37 °C and back", u"3 7 C->F F->C"_s, u"37"_s, said(u"Três|Sete"_s));
    onEither("1.5 °C and back", u"1 . 5 C->F F->C"_s, u"1,5"_s, said(u"Um|Vírgula|Cinco"_s));
    // 0 °F is shown as -17,7777777777778, and that, not the exact ninth, goes back.
    onEither("0 °F and back", u"0 F->C C->F"_s, u"-4,2632564145606E-14"_s, said(u"zero"_s));
    // The 5 goes onto the shown "98,6", making 98.65, and 1 more gives 99.65.
    onEither("a digit appended to a shown fraction", u"3 7 C->F 5 + 1 ="_s, u"99,65"_s,
             said(u"Três|Sete|Cinco|Mais|Um|Igual a | 99.65"_s));
    // On a "," system the display becomes "98,6.5", with two different separators. Reading ends at
    // the second, so the sum is 98.6 + 1 and the 5 is lost.
    onEither("a point after a shown fraction is a second one and ends it", u"3 7 C->F . 5 + 1 ="_s,
             u"99,6"_s, said(u"Três|Sete|Vírgula|Cinco|Mais|Um|Igual a | 99.6"_s));
    onEither("digits after the second decimal point are not read", u"2 Raiz . 5 x²"_s,
             u"2,00000000000001"_s,
             said(u"Dois|Raiz quadrada de |2 é igual a 1,4142135623731|Vírgula|Cinco"
                  u"| 1.4142135623731 ao quadrado| é igual a 2,00000000000001"_s));
}

// In the error state the point leaves no trace on the display, so the register is the only place
// to see that the key was noted.
void TestEngine::pointInErrorStillCountsAsTyped()
{
    useSeparator(u"."_s);
    Engine engine;
    (void)pressAll(engine, u"8 ÷ 0 = ."_s);
    QCOMPARE(engine.display(), u"Erro"_s);
    QCOMPARE(engine.registers().PointTyped, qint16(1));
}

void TestEngine::reopeningShowsZeroAndKeepsTheCalculation()
{
    useSeparator(u"."_s);
    Engine engine;
    (void)pressAll(engine, u"7 +"_s);
    // Called between the 7 + and the 2: the display goes back to 0, but the first operand and the
    // addition stay, which is why 2 = then gives 9.
    engine.resetDisplay();
    QCOMPARE(engine.display(), u"0"_s);
    QCOMPARE(pressAll(engine, u"2 ="_s), said(u"Dois|Igual a | 9"_s));
    QCOMPARE(engine.display(), u"9"_s);
}

// Covers the two ways to overflow, a function key and equals. In both, the registers must keep
// their last finite values, since a later C carries on from them.
void TestEngine::outOfRangeValuesAreNeverStored()
{
    useSeparator(u"."_s);
    Engine engine;
    (void)pressAll(engine, u"1 0 x²*8"_s);
    // Taken after the eighth square, the last that fits, so the checks below compare with what the
    // register really held.
    const double lastSquare = engine.registers().Result;
    (void)pressAll(engine, u"x²"_s);
    QCOMPARE(engine.display(), u"Erro"_s);
    // The argument of the failed square is recorded, as it is itself finite; only its square is
    // held back.
    QCOMPARE(engine.registers().Argument, 1e256);
    QCOMPARE(engine.registers().Result, lastSquare);

    (void)pressAll(engine, u"C 1 0 x²*8 x 1 0*100 ="_s);
    QCOMPARE(engine.display(), u"Erro"_s);
    // These two values are what a new second operand needs after C. The failed product must not
    // have replaced the 1E+256, nor cleared the multiplication.
    QCOMPARE(engine.registers().Accumulator, 1e256);
    QCOMPARE(engine.registers().PendingOperation, Operation::Multiply);
    QCOMPARE(engine.registers().Result, lastSquare);
}

// Runs the tests under a core application object, without a graphical platform, so no display is
// needed.
QTEST_GUILESS_MAIN(TestEngine)
#include "test_engine.moc"
