// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/numtext.h"

#include <QLocale>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A finite, non-zero value rounded to `digits` significant digits.
struct Rounded
{
    bool negative;
    std::string mantissa; // the significant digits, without trailing zeros
    int exponent; // the power of ten of the first digit
};

// Rounds half away from zero, as on paper and on a pocket calculator: 1000000000000005 has 15
// digits 100000000000001, where printf (and std::to_chars) would round the exact tie to even.
Rounded roundToDigits(double value, int digits)
{
    // The exact decimal expansion of a double has at most 767 significant digits, so with 781
    // nothing is rounded here, and the digit after the kept ones decides alone. std::to_chars
    // never looks at the C library's locale, which QCoreApplication sets from the environment:
    // on a Brazilian system printf would write "2,5e+00".
    char buffer[800];
    const auto [end, error] =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 780);
    Q_ASSERT(error == std::errc());
    std::string_view s(buffer, std::size_t(end - buffer)); // [-]d.ddd…e(+|-)dd[d]
    Rounded r{ s.front() == '-', {}, 0 };
    if (r.negative)
        s.remove_prefix(1);
    const std::size_t e = s.find('e');
    std::from_chars(s.data() + e + 2, s.data() + s.size(), r.exponent);
    if (s[e + 1] == '-')
        r.exponent = -r.exponent;

    // s is "d.ddd…": digit k of the expansion stands at k + 1 for k >= 1.
    r.mantissa.assign(1, s.front());
    r.mantissa.append(s.substr(2, std::size_t(digits - 1)));
    if (s[std::size_t(digits) + 1] >= '5') {
        std::size_t i = r.mantissa.size();
        while (i > 0 && r.mantissa[i - 1] == '9')
            r.mantissa[--i] = '0';
        if (i == 0) {
            r.mantissa.insert(0, 1, '1'); // 9.99… became 10.0…
            r.mantissa.pop_back();
            ++r.exponent;
        } else {
            ++r.mantissa[i - 1];
        }
    }
    while (r.mantissa.size() > 1 && r.mantissa.back() == '0')
        r.mantissa.pop_back();
    return r;
}

// The general form with `digits` significant digits: fixed notation for decimal exponents from -4
// to digits - 1 (of the rounded value), exponent notation otherwise.
QString generalForm(double value, int digits, const QString &separator)
{
    if (std::isnan(value))
        return u"NaN"_s;
    if (std::isinf(value))
        return value < 0 ? u"-Infinito"_s : u"Infinito"_s;
    if (value == 0)
        return u"0"_s; // negative zero too

    const Rounded r = roundToDigits(value, digits);
    const QLatin1String m(r.mantissa.data(), qsizetype(r.mantissa.size()));
    const int exponent = r.exponent;

    QString out;
    out.reserve(digits + 12);
    if (r.negative)
        out += u'-';
    if (exponent >= -4 && exponent < digits) {
        if (exponent < 0) {
            out += u'0';
            out += separator;
            out += QString(-exponent - 1, u'0');
            out += m;
        } else {
            const qsizetype integerDigits = exponent + 1;
            if (m.size() <= integerDigits) {
                out += m;
                out += QString(integerDigits - m.size(), u'0');
            } else {
                out += m.left(integerDigits);
                out += separator;
                out += m.mid(integerDigits);
            }
        }
    } else {
        out += m.front();
        if (m.size() > 1) {
            out += separator;
            out += m.mid(1);
        }
        out += exponent < 0 ? "E-"_L1 : "E+"_L1;
        const int magnitude = std::abs(exponent);
        if (magnitude < 10)
            out += u'0';
        out += QString::number(magnitude);
    }
    return out;
}

// A character that TextToNumber skips wherever it stands.
bool ignorable(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The text as TextToNumber reads it: a character at a time, blanks skipped wherever they stand.
class Cursor
{
public:
    explicit Cursor(const QString &text) : m_p(text.constData()), m_end(m_p + text.size()) { }
    // The next character that counts, or 0 at the end of the text (U+0000 ends the number too).
    char16_t peek()
    {
        while (m_p < m_end && ignorable(m_p->unicode()))
            ++m_p;
        return m_p < m_end ? m_p->unicode() : u'\0';
    }
    // Steps over the character peek() gave, and gives the next one.
    char16_t next()
    {
        ++m_p;
        return peek();
    }
    // Steps over `s` when the text goes on with it (after any blanks).
    bool skip(const QString &s)
    {
        peek();
        if (s.isEmpty() || !QStringView(m_p, m_end).startsWith(s))
            return false;
        m_p += s.size();
        return true;
    }

private:
    const QChar *m_p;
    const QChar *const m_end;
};

// An optional sign: whether it is "-".
bool readSign(Cursor &in)
{
    const char16_t c = in.peek();
    if (c != u'+' && c != u'-')
        return false;
    in.next();
    return c == u'-';
}

// The digits of a number, its decimal point left out: the value is digits × 10^scale.
struct Digits
{
    // Only the first significant digits are kept. Every double, and every point halfway between
    // two doubles, is told apart from its neighbours within 768 significant digits, so past
    // those the rest of the digits only matter as "something non-zero follows", which one more
    // digit 1 stands for. The result is correctly rounded, and reading costs one pass over the
    // text whatever its length.
    static constexpr std::size_t kept = 800;

    std::string digits; // significant digits, no leading zeros
    qint64 scale = 0;
    bool any = false; // the text had a digit, a zero too
    bool droppedNonZero = false;

    void add(char16_t c, bool afterPoint)
    {
        any = true;
        if (digits.empty() && c == u'0') {
            if (afterPoint)
                --scale;
        } else if (digits.size() < kept) {
            digits += char(c);
            if (afterPoint)
                --scale;
        } else {
            if (!afterPoint)
                ++scale;
            droppedNonZero = droppedNonZero || c != u'0';
        }
    }

    // The magnitude with `exponent`: infinity on overflow, 0 on underflow.
    double value(qint64 exponent) &&
    {
        if (droppedNonZero) {
            digits += '1';
            --scale;
        }
        // |scale| is at most the text's length, so the sum cannot overflow; past +/-100000 the
        // value is infinite or zero anyway, and strtod gets a short exponent.
        const qint64 power = std::clamp(scale + exponent, qint64(-100'000), qint64(100'000));
        digits += 'e';
        digits += std::to_string(power);
        // There is no decimal point in `digits`, so the C library's locale cannot change the
        // reading. On overflow strtod gives HUGE_VAL, which is infinity.
        return std::strtod(digits.c_str(), nullptr);
    }
};

// The digits up to the first character that cannot go on the number, with the first "." or
// `separator` as the decimal point.
Digits readDigits(Cursor &in, const QString &separator)
{
    Digits d;
    d.digits.reserve(Digits::kept + 24);
    bool point = false;
    for (char16_t c = in.peek();;) {
        if (isDigit(c)) {
            d.add(c, point);
            c = in.next();
        } else if (!point && c == u'.') {
            point = true;
            c = in.next();
        } else if (!point && in.skip(separator)) {
            point = true;
            c = in.peek();
        } else {
            return d;
        }
    }
}

// An "E" counts only when digits follow it (after an optional sign); otherwise the number
// ended before it, and nothing after it matters any more.
qint64 readExponent(Cursor &in)
{
    // Far beyond any exponent that can still give a finite, non-zero double.
    constexpr qint64 exponentCap = 1'000'000'000;
    const char16_t c = in.peek();
    if (c != u'E' && c != u'e')
        return 0;
    in.next();
    const bool negative = readSign(in);
    qint64 exponent = 0;
    for (char16_t d = in.peek(); isDigit(d); d = in.next())
        exponent = std::min(exponent * 10 + (d - u'0'), exponentCap);
    return negative ? -exponent : exponent;
}

} // namespace

double TextToNumber(const QString &text)
{
    // The calculator shows its results with the regional separator and its point key appends
    // ".", so its display is read whole with either as the decimal point.
    const QString separator = QLocale().decimalPoint();
    Cursor in(text);
    const bool negative = readSign(in);
    Digits digits = readDigits(in, separator);
    if (!digits.any)
        return 0;
    const qint64 exponent = readExponent(in);
    if (digits.digits.empty())
        return negative ? -0.0 : 0.0;
    const double magnitude = std::move(digits).value(exponent);
    return negative ? -magnitude : magnitude;
}

QString NumberToText(double value)
{
    return generalForm(value, 15, QLocale().decimalPoint());
}

QString SingleToText(float value)
{
    return generalForm(double(value), 7, QLocale().decimalPoint());
}

QString SignedText(double value)
{
    QString text = generalForm(value, 15, u"."_s);
    if (text.startsWith("0."_L1))
        text.remove(0, 1);
    else if (text.startsWith("-0."_L1))
        text.remove(1, 1);
    if (!text.startsWith(u'-'))
        text.prepend(u' ');
    return text;
}

QString wholeNumberText(qint16 value)
{
    return QString::number(value);
}

bool NumberMatchesText(double value, const QString &text)
{
    return NumberToText(value) == text;
}
