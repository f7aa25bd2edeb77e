// SPDX-License-Identifier: GPL-3.0-or-later
// How the voice says single words: the program's own words and children's names (see
// pronunciation.h).
#include "voice/reading/pronunciation.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

namespace speech {

using namespace Qt::StringLiterals;

namespace {

// A word in lower case, and how the voice is given it; "|" stands for the grapheme joiner.
struct Entry
{
    const char16_t *word;
    const char16_t *reading;
};

// The words whose sound no rule can know: in the program's own words, a stressed o before m is
// nasal in Brazil, and an l that closes a syllable is said as u; in a few names, every place the
// voice could be given a joiner for the closing r changes another sound too ("Már|cia" has an
// "i" of its own, where the voice says "Már-sja"), and the joiner is kept as the lesser fault.
// tests/voice/test_vocabulary says every sentence of the program and every common name.
constexpr Entry programWords[] = {
    { u"soma", u"sõma" },      { u"nome", u"nõme" },      { u"último", u"úwtimo" },
    { u"márcia", u"már|cia" }, { u"sérgio", u"sér|gio" }, { u"bárbara", u"bár|bara" },
};

// The names data is small; anything much larger is not it.
constexpr qsizetype namesAtMost = 256 * 1024;

bool isWordCharacter(QChar c)
{
    return c.isLetter() || c.isMark();
}

bool allLetters(QStringView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), isWordCharacter) && s.front().isLetter();
}

// Two or more letters, none of them small.
bool allCapitals(QStringView word)
{
    int letters = 0;
    for (QChar c : word) {
        if (!c.isLetter())
            continue;
        if (!c.isUpper())
            return false;
        ++letters;
    }
    return letters >= 2;
}

const QList<Name> &names()
{
    static const QList<Name> list = [] {
        QFile file(u":/bolachim/reading/names.txt"_s);
        QList<Name> out;
        if (file.size() > namesAtMost || !file.open(QIODevice::ReadOnly))
            return out;
        const QByteArray data = file.read(namesAtMost + 1);
        const QHash<QString, QString> table = parseNames(data);
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            out.append({ it.key(), it.value() });
        std::sort(out.begin(), out.end(),
                  [](const Name &a, const Name &b) { return a.name < b.name; });
        return out;
    }();
    return list;
}

// The names data's other spellings, by name in lower case.
const QHash<QString, QString> &nameReadings()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const Name &n : names())
            if (n.reading.compare(n.name, Qt::CaseInsensitive) != 0)
                t.insert(n.name, n.reading);
        return t;
    }();
    return table;
}

const QHash<QString, QString> &wordReadings()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const Entry &e : programWords)
            t.insert(QString::fromUtf16(e.word),
                     QString::fromUtf16(e.reading).replace(u'|', QChar(graphemeJoiner)));
        return t;
    }();
    return table;
}

// The phonemes of a word or sentence, as Synthesizer::phonemes writes them, one by one; " " between words.
QStringList phonemeList(QStringView phonemes)
{
    QStringList out;
    for (QStringView word : phonemes.split(u' ', Qt::SkipEmptyParts)) {
        if (!out.isEmpty())
            out << u" "_s;
        for (QStringView p : word.split(u'.', Qt::SkipEmptyParts))
            out << p.toString();
    }
    return out;
}

// A phoneme without its stress mark.
QStringView bare(QStringView p)
{
    while (!p.isEmpty() && (p.front() == u'\'' || p.front() == u',' || p.front() == u'%'))
        p = p.sliced(1);
    return p;
}

bool isVowelOrGlide(QStringView p)
{
    return !p.isEmpty() && QStringView(u"aeiouAEIOU&@6yjw;").contains(p.front());
}

// The phonemes as they should be: every trilled r after a consonant a tap, no vowel after a
// closing r. `faults` counts what was mended.
QStringList mended(const QStringList &heard, int *faults)
{
    QStringList out;
    for (const QString &p : heard) {
        const QStringView b = bare(p);
        const QStringView before = out.isEmpty() ? QStringView() : bare(out.last());
        if (b == u"R" && !before.isEmpty() && before != u" " && !isVowelOrGlide(before)) {
            out << p.chopped(1) + u'*';
            ++*faults;
        } else if (b == u"@-" && (before == u"*" || before == u"r" || before == u"R")) {
            ++*faults;
        } else {
            out << p;
        }
    }
    return out;
}

bool isTapConsonant(QChar c)
{
    return QStringView(u"bcdfgkptv").contains(c.toLower());
}

bool isConsonant(QChar c)
{
    return c.isLetter() && !QStringView(u"aeiouyáéíóúâêôãõàü").contains(c.toLower());
}

// Where a joiner can mend an r: before the r of a consonant + r, after a closing r. Indexes into
// `word` before which the joiner goes.
QList<qsizetype> tapPoints(QStringView word)
{
    QList<qsizetype> points;
    for (qsizetype i = 1; i < word.size(); ++i) {
        if (word[i].toLower() != u'r')
            continue;
        if (isTapConsonant(word[i - 1]))
            points << i;
        else if (i + 1 < word.size() && isConsonant(word[i + 1]) && word[i + 1].toLower() != u'r'
                 && word[i - 1].toLower() != u'r')
            points << i + 1;
    }
    return points;
}

QString withJoiners(QString word, QList<qsizetype> points)
{
    std::sort(points.begin(), points.end(), std::greater<>());
    for (qsizetype at : points)
        word.insert(at, QChar(graphemeJoiner));
    return word;
}

// The accented vowel that says the vowel phoneme `p`, with the letter it accents; none for others.
struct Accent
{
    char16_t plain = 0, accented = 0;
};
Accent accentFor(QStringView p)
{
    if (p.size() != 1)
        return {};
    switch (p.front().unicode()) {
    case u'E': return { u'e', u'é' };
    case u'e': return { u'e', u'ê' };
    case u'O': return { u'o', u'ó' };
    case u'o': return { u'o', u'ô' };
    case u'a': return { u'a', u'á' };
    case u'i': return { u'i', u'í' };
    case u'u': return { u'u', u'ú' };
    default: return {};
    }
}

} // namespace

QHash<QString, QString> parseNames(const QByteArray &data, QString *error)
{
    QHash<QString, QString> table;
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return QHash<QString, QString>();
    };
    if (data.size() > namesAtMost)
        return fail(u"larger than %1 bytes"_s.arg(namesAtMost));
    if (data.contains('\0'))
        return fail(u"not text"_s);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(data);
    if (utf8.hasError())
        return fail(u"not UTF-8 text"_s);
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (const qsizetype hash = line.indexOf(u'#'); hash >= 0)
            line = line.first(hash);
        const QList<QStringView> fields = line.trimmed().split(u'\t', Qt::SkipEmptyParts);
        if (fields.isEmpty() || fields.size() > 2)
            continue;
        const QStringView name = fields.front().trimmed();
        const QStringView reading = fields.back().trimmed();
        if (!allLetters(name) || !allLetters(reading))
            continue;
        table.insert(name.toString().toLower(), reading.toString());
    }
    if (table.isEmpty())
        return fail(u"no names"_s);
    return table;
}

QList<Name> commonNames()
{
    return names();
}

QString nameFromList(const QString &name)
{
    if (const auto it = nameReadings().constFind(name); it != nameReadings().constEnd())
        return *it;
    const auto it = std::lower_bound(names().cbegin(), names().cend(), name,
                                     [](const Name &n, const QString &s) { return n.name < s; });
    return it != names().cend() && it->name == name ? it->reading : QString();
}

QString wordReading(QStringView word)
{
    if (word.isEmpty())
        return {};
    QString reading = word.toString().toLower();
    bool changed = false;
    for (const QHash<QString, QString> *table : { &nameReadings(), &wordReadings() }) {
        if (const auto it = table->constFind(reading.toLower()); it != table->constEnd()) {
            reading = *it;
            changed = true;
        }
    }
    if (!changed && !allCapitals(word))
        return word.toString();
    const bool capital = word.front().isUpper();
    reading[0] = capital ? reading[0].toUpper() : reading[0].toLower();
    return reading;
}

QString readWords(QStringView text)
{
    return rereadWords(
            text, [](const QString &word) { return wordReading(word); }, nullptr);
}

QString rereadWords(QStringView text, const std::function<QString(const QString &)> &reading,
                    QList<qsizetype> *inserted, QList<qsizetype> *removed)
{
    QString out;
    out.reserve(text.size() + 8);
    qsizetype i = 0;
    while (i < text.size()) {
        if (!text[i].isLetter()) {
            out += text[i++];
            continue;
        }
        qsizetype end = i + 1;
        while (end < text.size() && isWordCharacter(text[end]))
            ++end;
        const QStringView word = text.sliced(i, end - i);
        const QString said = reading(word.toString());
        if (inserted || removed) {
            QList<qsizetype> added;
            qsizetype w = 0;
            for (qsizetype j = 0; j < said.size(); ++j) {
                if (said[j] == graphemeJoiner && (w >= word.size() || word[w] != graphemeJoiner))
                    added.append(out.size() + j);
                else
                    ++w;
            }
            // A new spelling of another length: its last letters count as put in, or the letters
            // it lacks as left out where it ends.
            for (qsizetype j = said.size(); j-- > 0 && w > word.size();) {
                if (said[j] != graphemeJoiner && !added.contains(out.size() + j)) {
                    added.append(out.size() + j);
                    --w;
                }
            }
            std::sort(added.begin(), added.end());
            if (inserted)
                *inserted += added;
            for (; removed && w < word.size(); ++w)
                removed->append(out.size() + said.size());
        }
        out += said;
        i = end;
    }
    return out;
}

bool mayNeedTaps(QStringView word)
{
    return !tapPoints(word).isEmpty();
}

QString tapReading(const QString &word, const WordPhonemes &phonemesOf)
{
    const QList<qsizetype> points = tapPoints(word);
    if (points.isEmpty())
        return word;
    int faults = 0;
    const QStringList wanted = mended(phonemeList(phonemesOf(word)), &faults);
    if (faults == 0)
        return word;
    const QString wantedText = wanted.join(u'.');
    auto right = [&](const QString &candidate, QStringList *heard = nullptr) {
        QStringList p = phonemeList(phonemesOf(candidate));
        const bool same = p.join(u'.') == wantedText;
        if (heard)
            *heard = std::move(p);
        return same;
    };

    QList<QList<qsizetype>> bases{ points };
    if (points.size() > 1)
        for (qsizetype p : points)
            bases.append(QList<qsizetype>{ p });
    for (const QList<qsizetype> &base : std::as_const(bases)) {
        QString candidate = withJoiners(word, base);
        QStringList heard;
        if (right(candidate, &heard))
            return candidate;
        // A vowel that changed with the joiners keeps its sound when written with its accent.
        const auto differ =
                std::mismatch(wanted.cbegin(), wanted.cend(), heard.cbegin(), heard.cend());
        if (differ.first == wanted.cend())
            continue;
        const Accent accent = accentFor(bare(*differ.first));
        if (!accent.plain)
            continue;
        for (qsizetype v = 0; v < word.size(); ++v) {
            if (word[v].toLower() != QChar(accent.plain))
                continue;
            QString accented = word;
            accented[v] = word[v].isUpper() ? QChar(accent.accented).toUpper() : QChar(accent.accented);
            QList<qsizetype> shifted = base;
            if (QString c = withJoiners(accented, shifted); right(c))
                return c;
            if (v > 0 && !base.contains(v)) {
                shifted.append(v);
                if (QString c = withJoiners(accented, shifted); right(c))
                    return c;
            }
        }
    }
    return word;
}

} // namespace speech
