// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers and signs written out as the voice reads them in Brazilian Portuguese (see
// numberreading.h).
#include "voice/reading/numberreading.h"

#include "voice/reading/pronunciation.h"

#include <QStringList>

#include <optional>

#include <array>

namespace speech {

namespace {

using namespace Qt::StringLiterals;

constexpr std::array<const char16_t *, 20> units = {
    u"zero",     u"um",     u"dois",      u"três",      u"quatro",  u"cinco",   u"seis",
    u"sete",     u"oito",   u"nove",      u"dez",       u"onze",    u"doze",    u"treze",
    u"quatorze", u"quinze", u"dezesseis", u"dezessete", u"dezoito", u"dezenove"
};
constexpr std::array<const char16_t *, 10> tens = { u"",         u"",         u"vinte",
                                                    u"trinta",   u"quarenta", u"cinquenta",
                                                    u"sessenta", u"setenta",  u"oitenta",
                                                    u"noventa" };
constexpr std::array<const char16_t *, 10> hundreds = {
    u"",           u"cento",      u"duzentos",   u"trezentos",  u"quatrocentos",
    u"quinhentos", u"seiscentos", u"setecentos", u"oitocentos", u"novecentos"
};
// Names of the groups of three digits: thousands, millions, ...
struct Scale
{
    const char16_t *one, *many;
};
constexpr std::array<Scale, 6> scales = { { { u"", u"" },
                                            { u"mil", u"mil" },
                                            { u"milhão", u"milhões" },
                                            { u"bilhão", u"bilhões" },
                                            { u"trilhão", u"trilhões" },
                                            { u"quatrilhão", u"quatrilhões" } } };
constexpr qsizetype maxGroupedDigits = 3 * qsizetype(scales.size());

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// 1 to 999.
QString below1000(int n)
{
    if (n == 100)
        return u"cem"_s;
    QStringList parts;
    if (n >= 100)
        parts << QString::fromUtf16(hundreds[n / 100]);
    const int rest = n % 100;
    if (rest >= 20) {
        parts << QString::fromUtf16(tens[rest / 10]);
        if (rest % 10)
            parts << QString::fromUtf16(units[rest % 10]);
    } else if (rest > 0) {
        parts << QString::fromUtf16(units[rest]);
    }
    return parts.join(u" e "_s);
}

// A whole number of at most maxGroupedDigits digits and no leading zero.
QString cardinal(QStringView digits)
{
    quint64 n = 0;
    for (QChar c : digits)
        n = n * 10 + quint64(c.unicode() - u'0');
    if (n == 0)
        return QString::fromUtf16(units[0]);

    // The groups of three digits that are not zero, highest first.
    struct Group
    {
        int value;
        QString words;
    };
    QList<Group> groups;
    for (int scale = 0; n > 0; ++scale, n /= 1000) {
        const int value = int(n % 1000);
        if (value == 0)
            continue;
        QString words;
        if (scale == 0)
            words = below1000(value);
        else if (scale == 1)
            words = value == 1 ? u"mil"_s : below1000(value) + u" mil"_s;
        else
            words = below1000(value) + u' '
                    + QString::fromUtf16(value == 1 ? scales[scale].one : scales[scale].many);
        groups.prepend({ value, words });
    }
    // "mil e cem", "um milhão e duzentos mil", but "mil cento e dez": the last group is joined
    // with "e" when it is below a hundred or a round number of hundreds.
    QString result = groups.first().words;
    for (qsizetype i = 1; i < groups.size(); ++i) {
        const bool last = i == groups.size() - 1;
        const int v = groups[i].value;
        result += (last && (v < 100 || v % 100 == 0)) ? u" e "_s : u" "_s;
        result += groups[i].words;
    }
    return result;
}

QString digitByDigit(QStringView digits)
{
    QStringList words;
    for (QChar c : digits)
        words << QString::fromUtf16(units[c.unicode() - u'0']);
    return words.join(u' ');
}

// After the comma: up to three digits are read as a number ("vinte e cinco"), with each leading
// zero said ("zero cinco"); longer fractions digit by digit, as one reads them off a display.
QString fractionWords(QStringView digits)
{
    if (digits.size() > 3)
        return digitByDigit(digits);
    return wholeNumberWords(digits);
}

struct NumberToken
{
    qsizetype end = 0; // one past the last character
    QChar sign; // '-', '+' or null
    QStringView whole, fraction, exponent;
    bool hasFraction = false;
    bool exponentNegative = false;
};

qsizetype digitsFrom(const QString &s, qsizetype i)
{
    while (i < s.size() && isAsciiDigit(s[i]))
        ++i;
    return i;
}

// Whether a number may start right after position `i - 1`: not glued to a word or another number.
bool standsFree(const QString &s, qsizetype i)
{
    return i == 0 || !(s[i - 1].isLetterOrNumber() || s[i - 1] == u'.' || s[i - 1] == u',');
}

// The number starting at `start`, if one does.
std::optional<NumberToken> numberAt(const QString &s, qsizetype start)
{
    NumberToken t;
    qsizetype i = start;
    if ((s[i] == u'-' || s[i] == u'+' || s[i] == u'\u2212') && standsFree(s, i)) {
        t.sign = s[i] == u'+' ? u'+' : u'-';
        ++i;
    }
    const qsizetype wholeEnd = digitsFrom(s, i);
    t.whole = QStringView(s).mid(i, wholeEnd - i);
    i = wholeEnd;
    // A decimal separator counts only with a digit after it; "." or "," before any digit only for
    // a number that stands free (" .5", "-.25").
    if (i + 1 < s.size() && (s[i] == u'.' || s[i] == u',') && isAsciiDigit(s[i + 1])
        && (!t.whole.isEmpty() || (s[i] == u'.' && (t.sign.isNull() ? standsFree(s, i) : true)))) {
        const qsizetype fracEnd = digitsFrom(s, i + 1);
        t.fraction = QStringView(s).mid(i + 1, fracEnd - i - 1);
        t.hasFraction = true;
        i = fracEnd;
    }
    if (t.whole.isEmpty() && !t.hasFraction)
        return std::nullopt;
    // Scientific notation as the calculator writes it: "1E+16", "2.5E-05".
    if (i < s.size() && (s[i] == u'E' || s[i] == u'e')) {
        qsizetype j = i + 1;
        bool negative = false;
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) {
            negative = s[j] == u'-';
            ++j;
        }
        const qsizetype expEnd = digitsFrom(s, j);
        if (expEnd > j && (expEnd == s.size() || !s[expEnd].isLetter())) {
            t.exponent = QStringView(s).mid(j, expEnd - j);
            t.exponentNegative = negative;
            i = expEnd;
        }
    }
    t.end = i;
    return t;
}

QString numberWords(const NumberToken &t)
{
    QStringList words;
    if (t.sign == u'-')
        words << u"menos"_s;
    else if (t.sign == u'+')
        words << u"mais"_s;
    words << (t.whole.isEmpty() ? QString::fromUtf16(units[0]) : wholeNumberWords(t.whole));
    if (t.hasFraction)
        words << u"vírgula"_s << fractionWords(t.fraction);
    if (!t.exponent.isEmpty()) {
        words << u"vezes dez elevado a"_s;
        if (t.exponentNegative)
            words << u"menos"_s;
        qsizetype firstSignificant = 0;
        while (firstSignificant < t.exponent.size() - 1 && t.exponent[firstSignificant] == u'0')
            ++firstSignificant;
        words << wholeNumberWords(t.exponent.mid(firstSignificant));
    }
    return words.join(u' ');
}

bool wordAt(const QString &s, qsizetype i, QStringView word)
{
    return QStringView(s).mid(i).startsWith(word) && standsFree(s, i)
            && (i + word.size() == s.size() || !s[i + word.size()].isLetterOrNumber());
}

} // namespace

QString wholeNumberWords(QStringView digits)
{
    if (digits.isEmpty())
        return {};
    qsizetype zeros = 0;
    while (zeros < digits.size() && digits[zeros] == u'0')
        ++zeros;
    if (zeros > 0 && digits.size() > 1) {
        QString rest = wholeNumberWords(digits.mid(zeros));
        QString leading = digitByDigit(digits.first(zeros));
        return rest.isEmpty() ? leading : leading + u' ' + rest;
    }
    if (digits.size() > maxGroupedDigits)
        return digitByDigit(digits);
    return cardinal(digits);
}

namespace {

// The numbers of `text` in words, and with `pronounce` every word as the voice should be given it.
Reading reading(const QString &text, bool pronounce)
{
    Reading r;
    r.sourceSize = text.size();
    r.text.reserve(text.size() * 2);
    qsizetype i = 0;
    auto replace = [&](qsizetype end, QString words) {
        // Keep a replaced number apart from a word glued to it ("x2" → "x dois").
        if (i > 0 && text[i - 1].isLetter())
            words.prepend(u' ');
        if (end < text.size() && text[end].isLetter())
            words.append(u' ');
        r.spans.append({ i, end - i, r.text.size(), words.size() });
        r.text += words;
        i = end;
    };
    while (i < text.size()) {
        const QChar c = text[i];
        if (isAsciiDigit(c) || c == u'.' || c == u'-' || c == u'+' || c == u'\u2212') {
            if (auto number = numberAt(text, i)) {
                const QString words = numberWords(*number);
                replace(number->end, pronounce ? readWords(words) : words);
                continue;
            }
            if (c != u'.' && text.size() > i + 1 && wordAt(text, i + 1, u"Infinito")
                && standsFree(text, i)) {
                replace(i + 1, c == u'+' ? u"mais"_s : u"menos"_s);
                continue;
            }
        } else if (c == u'N' && wordAt(text, i, u"NaN")) {
            replace(i + 3, u"não é um número"_s);
            continue;
        } else if (pronounce && c.isLetter()) {
            qsizetype end = i + 1;
            while (end < text.size() && (text[end].isLetter() || text[end].isMark()))
                ++end;
            const QStringView word = QStringView(text).sliced(i, end - i);
            if (const QString said = wordReading(word); said != word)
                replace(end, said);
            else
                r.text += word;
            i = end;
            continue;
        }
        r.text += c;
        ++i;
    }
    return r;
}

} // namespace

Reading readAloud(const QString &text)
{
    return reading(text, true);
}

Reading readNumbers(const QString &text)
{
    return reading(text, false);
}

qsizetype Reading::sourceEnd(qsizetype voicePosition) const
{
    qsizetype offset = 0; // how much longer the voice text is than the source, so far
    for (const Span &s : spans) {
        if (voicePosition <= s.voiceStart)
            break;
        if (voicePosition < s.voiceStart + s.voiceLength)
            return s.sourceStart + s.sourceLength;
        offset = (s.voiceStart + s.voiceLength) - (s.sourceStart + s.sourceLength);
    }
    return qBound<qsizetype>(0, voicePosition - offset, sourceSize);
}

} // namespace speech
