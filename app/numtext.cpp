/*
 * Turns numbers into text and text into numbers without going through the locale's full number
 * formatting. The writers for double and float share one routine, which takes rounded digits and
 * an exponent from printf and lays them out itself, so they differ only in the number of
 * significant digits. The spoken form is then edited out of the displayed form. Reading goes the
 * other way: a cleaned ASCII copy of the numeric prefix is built first, and only that copy is
 * converted.
 */
#include "numtext.h"

#include <QLocale>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

// The general form with `digits` significant digits: fixed notation for decimal exponents from -4
// to digits - 1, exponent notation otherwise.
QString generalForm(double value, int digits)
{
    // NaN and the infinities must leave before the parsing below, since printf writes them without
    // the exponent part it searches for.
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinito") : QStringLiteral("Infinito");
    if (value == 0)
        return QStringLiteral("0"); // negative zero too

    // printf rounds correctly to the requested number of significant digits.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, value);
    const std::string s(buf);
    const bool negative = s[0] == '-';
    const std::size_t mantissaStart = negative ? 1 : 0;
    const std::size_t ePos = s.find('e');
    std::string mantissa;
    for (std::size_t i = mantissaStart; i < ePos; ++i) {
        if (s[i] != '.')
            mantissa += s[i];
    }
    // The exponent is read after rounding, so a carry is already in it: 999999999999999.9 at 15
    // digits has exponent 15, not 14, and takes exponent notation.
    const int exponent = std::atoi(s.c_str() + ePos + 1);
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();

    const QString separator = QLocale().decimalPoint();
    QString out;
    if (negative)
        out += QLatin1Char('-');

    if (exponent >= -4 && exponent < digits) {
        if (exponent < 0) {
            // Mantissa 5 with exponent -3 needs two zeros after the separator: 0, separator, 005.
            out += QLatin1Char('0') + separator + QString(-exponent - 1, QLatin1Char('0'))
                + QString::fromLatin1(mantissa);
        } else {
            const std::size_t intDigits = std::size_t(exponent) + 1;
            if (mantissa.size() <= intDigits) {
                // Trailing zeros removed earlier may belong to the whole part and are put back:
                // mantissa 12 with exponent 3 becomes 1200.
                out += QString::fromLatin1(mantissa) + QString(int(intDigits - mantissa.size()), QLatin1Char('0'));
            } else {
                out += QString::fromLatin1(mantissa.substr(0, intDigits)) + separator
                    + QString::fromLatin1(mantissa.substr(intDigits));
            }
        }
    } else {
        out += QLatin1Char(mantissa[0]);
        if (mantissa.size() > 1)
            out += separator + QString::fromLatin1(mantissa.substr(1));
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += QString::fromLatin1(exp);
    }
    return out;
}

// Other white space, such as a carriage return or a no-break space, is not skipped and so ends the
// number.
bool ignorable(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// Digits of other scripts are refused because accepted characters are narrowed to char.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

double TextToNumber(const QString &text)
{
    // Collect the numeric prefix as plain ASCII, dropping blanks, tabs and line feeds.
    std::string number;
    number.reserve(std::size_t(text.size()) + 1);
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skip = [&] {
        while (i < n && ignorable(text[i]))
            ++i;
    };

    skip();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        number += char(text[i].unicode());
        ++i;
    }
    bool anyDigit = false;
    bool point = false;
    for (;; ++i) {
        // Blanks are dropped between digits too, so "1 000" reads as 1000.
        skip();
        if (i >= n)
            break;
        const QChar c = text[i];
        if (isAsciiDigit(c)) {
            number += char(c.unicode());
            anyDigit = true;
        } else if (c == u'.' && !point) {
            number += '.';
            point = true;
        } else {
            // A second point stops the reading as a letter does: "1.2.3" gives 1.2.
            break;
        }
    }
    if (!anyDigit)
        return 0;

    // An exponent counts only when digits follow its "E" (and optional sign).
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        // The exponent is gathered apart, with its own index, so that an incomplete one leaves the
        // number untouched: "2e+" gives 2.
        qsizetype j = i + 1;
        std::string exponent = "e";
        while (j < n && ignorable(text[j]))
            ++j;
        if (j < n && (text[j] == u'+' || text[j] == u'-')) {
            exponent += char(text[j].unicode());
            ++j;
        }
        bool expDigit = false;
        for (;; ++j) {
            while (j < n && ignorable(text[j]))
                ++j;
            if (j >= n || !isAsciiDigit(text[j]))
                break;
            exponent += char(text[j].unicode());
            expDigit = true;
        }
        if (expDigit)
            number += exponent;
    }

    // Created once and kept for the whole process; with it the point is the decimal sign whatever
    // locale the program runs in.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(number.c_str(), nullptr, cLocale);
}

QString NumberToText(double value)
{
    return generalForm(value, 15);
}

QString SingleToText(float value)
{
    // Seven digits hide the noise of widening: 0.1f would show as 0.100000001490116 with fifteen.
    return generalForm(double(value), 7);
}

QString SignedText(double value)
{
    QString text = NumberToText(value);
    const QString separator = QLocale().decimalPoint();
    // The separator must become a point before the leading zero is looked for, as the tests below
    // match only "0." and "-0.".
    if (separator != u'.') {
        const qsizetype at = text.indexOf(separator);
        if (at >= 0)
            text.replace(at, separator.size(), QLatin1Char('.'));
    }
    if (text.startsWith(u"0."))
        text.remove(0, 1);
    else if (text.startsWith(u"-0."))
        text.remove(1, 1);
    // A text without a minus gets the blank, so 0.5 ends as " .5" and -0.5 as "-.5".
    if (!text.startsWith(u'-'))
        text.prepend(QLatin1Char(' '));
    return text;
}

QString WholeNumberText(qint16 value)
{
    return QString::number(value);
}

bool NumberMatchesText(double value, const QString &text)
{
    // Compares the written form, not the value: "02" does not match 2.
    return NumberToText(value) == text;
}
