// SPDX-License-Identifier: GPL-3.0-or-later
// How the voice says single words: the program's own words, children's names, names nobody
// listed (foreign spellings, the stress of foreign endings, the dictionary's accents, each asked of
// the voice) and the taps (see pronunciation.h).
#include "voice/reading/pronunciation.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace speech {

namespace nameaccents {
// Made at build time from the Brazilian Portuguese dictionary (voice/reading/nameaccents.cpp):
// sorted lines of "spelling without accents<TAB>Name with them<LF>", in UTF-8.
extern const char table[];
extern const unsigned long tableSize;
} // namespace nameaccents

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

// Names nobody listed.

// A vowel letter; y too, which is an i in names.
bool isVowel(QChar c)
{
    return QStringView(u"aeiouyáéíóúâêôãõàü").contains(c.toLower());
}

bool hasAccent(QStringView word)
{
    return std::any_of(word.begin(), word.end(),
                       [](QChar c) { return QStringView(u"áéíóúâêôãõàüç").contains(c.toLower()); });
}

// The vowel groups of a spelling, as [start, end) indexes, one a syllable as far as the stress
// goes: the u of "qu" and "gu" before e or i is no vowel.
QList<std::pair<qsizetype, qsizetype>> vowelGroups(QStringView w)
{
    QList<std::pair<qsizetype, qsizetype>> groups;
    for (qsizetype i = 0; i < w.size();) {
        const bool silentU = w[i] == u'u' && i > 0 && (w[i - 1] == u'q' || w[i - 1] == u'g')
                && i + 1 < w.size() && QStringView(u"eiéí").contains(w[i + 1]);
        if (!isVowel(w[i]) || silentU) {
            ++i;
            continue;
        }
        // An accented i or u beside another vowel is a syllable of its own ("Fa-bí-o-la"), and so
        // is a diphthong before a vowel ("Brai-an").
        const auto alone = [](QChar c) { return c == u'í' || c == u'ú'; };
        qsizetype end = i + 1;
        while (end < w.size() && isVowel(w[end]) && !alone(w[end]) && !alone(w[i]))
            ++end;
        if (end - i > 2)
            end = i + 2;
        groups.append({ i, end });
        i = end;
    }
    return groups;
}

// `w` (small letters, no accent) with the accent that stresses its `fromEnd`th vowel group
// (1 = the last): on its a, e or o if it has one, else its first vowel; a circumflex before m or n,
// where Brazilians close the vowel, an acute elsewhere. `w` itself when it has too few groups or
// that group has no vowel to accent.
QString stressed(const QString &w, int fromEnd)
{
    const auto groups = vowelGroups(w);
    if (fromEnd < 1 || groups.size() < fromEnd)
        return w;
    const auto [start, end] = groups[groups.size() - fromEnd];
    qsizetype at = start;
    for (qsizetype i = start; i < end; ++i) {
        if (QStringView(u"aeo").contains(w[i])) {
            at = i;
            break;
        }
    }
    const bool nasal = at + 1 < w.size() && (w[at + 1] == u'm' || w[at + 1] == u'n');
    static constexpr char16_t plain[] = u"aeoiu", acute[] = u"áéóíú", circumflex[] = u"âêôíú";
    const qsizetype k = QStringView(plain).indexOf(w[at]);
    if (k < 0)
        return w; // a y, or a vowel already accented
    QString out = w;
    out[at] = QChar(nasal ? circumflex[k] : acute[k]);
    return out;
}

// Which vowel group, from the end, an accent stresses (2 for "antônia"); 0 when the spelling
// marks none.
int accentedGroup(QStringView w)
{
    const auto groups = vowelGroups(w);
    for (qsizetype g = groups.size(); g-- > 0;)
        for (qsizetype i = groups[g].first; i < groups[g].second; ++i)
            if (QStringView(u"áéíóúâêôãõ").contains(w[i]))
                return int(groups.size() - g);
    return 0;
}

// The stressed syllable of one word's phonemes counted from the end (1 = the last), and how many
// syllables it has; 0 and 0 when it is not one word.
struct Syllables
{
    int stress = 0, count = 0;
    QString vowel; // the stressed one
};
Syllables syllablesOf(QStringView phonemes)
{
    Syllables s;
    if (phonemes.contains(u' '))
        return s;
    int stressedAt = -1;
    for (QStringView p : phonemes.split(u'.', Qt::SkipEmptyParts)) {
        const bool mark = p.startsWith(u'\'');
        p = bare(p);
        if (p.isEmpty() || !QStringView(u"aeiouAEIOU&6y").contains(p.front()))
            continue;
        if (mark) {
            stressedAt = s.count;
            s.vowel = p.toString();
        }
        ++s.count;
    }
    s.stress = stressedAt < 0 ? 0 : s.count - stressedAt;
    return s;
}

// The consonants of one word's phonemes, in order; the glides, which go with the vowels, are
// left out.
QStringList consonantsOf(QStringView phonemes)
{
    QStringList out;
    for (QStringView word : phonemes.split(u'.', Qt::SkipEmptyParts)) {
        const QStringView p = bare(word);
        if (p.isEmpty() || QStringView(u"aeiouAEIOU&6y;@jw").contains(p.front()))
            continue;
        // The r as a trill, a tap or a closing r, and the n of a vowel made nasal, count alike.
        if (p == u"R" || p == u"*" || p == u"r")
            out << u"r"_s;
        else if (p == u"N")
            out << u"n"_s;
        else
            out << p.toString();
    }
    return out;
}

QString withoutSecondaryStress(QString phonemes)
{
    phonemes.remove(u',');
    phonemes.remove(u'%');
    return phonemes;
}

// One respelling step: what it makes of a spelling (small letters), and what the voice must then
// say for it to be kept.
struct Step
{
    enum Kind { Letters, FinalH, ClosingConsonant, Stress } kind;
    QString spelling;
    int stress = 0; // Stress: the stressed syllable from the end
};

QString replaced(QString w, const char16_t *pattern, const char16_t *with)
{
    w.replace(QRegularExpression(QString::fromUtf16(pattern)), QString::fromUtf16(with));
    return w;
}

// The spelling rules, in the order they are tried; each gives the spelling it makes of `w`.
// Foreign letters and letter pairs become the Portuguese letters Brazilians read them as:
constexpr std::pair<const char16_t *, const char16_t *> letterRules[] = {
    { u"ph", u"f" }, // Raphael, Stephanie, Asaph
    { u"th", u"t" }, // Mathias, Thierry, Jonathas
    { u"(?<=[rjkgdbw])h", u"" }, // Rhuan, Jhulia, Jhonatan: the h is silent
    { u"^h(?=[aeiouy])", u"" }, // Hyago, Hellen
    { u"ck", u"k" }, // Erick, Patrick
    { u"ct", u"t" }, // Victoria, Victor
    { u"([bcdfgklmnptvz])\\1", u"\\1" }, // Anna, Rebecca, Hellena: no consonant is long (rr, ss stay)
    { u"y", u"i" }, // Ravy, Maysa, Yasmim, Kayque
    { u"^w(?=[ei])", u"u" }, // Wesley, William, Wellington (Walter and Wagner have a v)
    { u"^chi(?=[aeo])", u"ki" }, // Chiara: the Italian ch
    { u"gh", u"g" }, // Ghiovanna
    { u"lle$", u"li" }, // Isabelle, Nicolle: the final e is an i
};

// Foreign endings and the syllable they are stressed on, counted from the end (0: the first
// syllable), in names of at least `syllables` syllables; `asTyped`: the ending as typed, before the
// letter steps. The evidence for each is in pronunciation.h (nameReading).
struct Ending
{
    const char16_t *pattern;
    int syllables, stress;
    bool asTyped;
};
constexpr Ending endings[] = {
    { u"yn$|^(?=.*[kw]).*in$", 2, 0, true }, // Evelyn, Ketlyn, Kelvin
    { u"(er|is|in|ing)[st]on$", 3, 3, false }, // Anderson, Emerson, Everton, Wellington
    { u"[^aeiou][st]on$", 2, 2, false }, // Nelson, Edson, Milton, Gilson
    { u"er$", 2, 2, false }, // Cleber, Wagner, Walter
    { u"[aeo]ll(y|i|e)$", 2, 2, true }, // Nicolly, Isabelly, Michelly
    { u"[ay]yan$|aian$", 2, 2, true }, // Brayan
};

// Ends in a consonant Brazilians follow with an i (Caleb → Calebe, Asaph → Asafe, Ingrid).
const QRegularExpression &closingConsonant()
{
    static const QRegularExpression re(u"[aeiou][bdfgkpt]$"_s);
    return re;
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

QString accentedName(QStringView word)
{
    if (word.isEmpty() || hasAccent(word) || word.size() > 40)
        return {};
    const QByteArray key = word.toString().toLower().toUtf8();
    const char *table = nameaccents::table;
    const unsigned long size = nameaccents::tableSize;
    // Binary search over the sorted lines: from a byte in the middle, back to its line's start.
    unsigned long lo = 0, hi = size;
    while (lo < hi) {
        unsigned long mid = lo + (hi - lo) / 2;
        while (mid > lo && table[mid - 1] != '\n')
            --mid;
        const char *tab = static_cast<const char *>(std::memchr(table + mid, '\t', size - mid));
        const char *eol = static_cast<const char *>(std::memchr(table + mid, '\n', size - mid));
        if (!tab || !eol || tab > eol)
            return {};
        const QByteArrayView at(table + mid, tab - (table + mid));
        const int order = at.compare(key) < 0 ? -1 : (at == key ? 0 : 1);
        if (order == 0)
            return QString::fromUtf8(tab + 1, eol - tab - 1);
        if (order < 0)
            lo = (eol - table) + 1;
        else
            hi = mid;
    }
    return {};
}

QString nameReading(const QString &word, const WordPhonemes &phonemesOf,
                    const std::function<QString(const QString &)> &listed)
{
    if (word.size() < 2 || word.size() > 40 || !word.front().isLetter())
        return word;
    for (QChar c : word)
        if (!c.isLetter())
            return word;
    const bool capital = word.front().isUpper();
    const QString typed = word.toLower();
    // A word with an accent, or a name of the names data said as written, keeps its stress.
    const bool stressKnown = hasAccent(typed) || !listed(typed).isEmpty();

    auto spoken = [&](const QString &w) {
        QString s = w;
        if (capital)
            s[0] = s[0].toUpper();
        return s;
    };
    QString current = typed;
    // The voice is asked about the word itself only when a step has something to try.
    QString heard, heardFirst;
    Syllables now;
    bool asked = false;
    auto sayable = [&] {
        if (!asked) {
            asked = true;
            heard = heardFirst = withoutSecondaryStress(phonemesOf(spoken(typed)));
            now = syllablesOf(heard);
        }
        return now.count > 0;
    };
    // The word as typed where the voice says the new spelling as it; the new spelling otherwise.
    auto result = [&] { return !asked || heard == heardFirst ? word : spoken(current); };
    // A step is kept when the voice says something else for it, with the stress where the step
    // puts it. A change of letters keeps the stress and the stressed vowel where the voice had
    // them, and one that the voice says as before is kept too, as it spells the name as the next
    // steps know it; a silent final h may move the stress to where the Portuguese spelling puts it;
    // a final i adds one syllable and keeps the stressed vowel.
    auto tryStep = [&](const Step &step) {
        if (step.spelling == current || step.spelling.isEmpty() || !sayable())
            return false;
        const QString p = withoutSecondaryStress(phonemesOf(spoken(step.spelling)));
        const Syllables s = syllablesOf(p);
        bool keep = s.count > 0;
        switch (step.kind) {
        case Step::Letters:
            keep = keep && (p == heard || (s.stress == now.stress && s.vowel == now.vowel));
            break;
        case Step::FinalH: keep = keep && p != heard; break;
        case Step::ClosingConsonant:
            keep = keep && s.count == now.count + 1 && s.stress == now.stress + 1
                    && s.vowel.toLower() == now.vowel.toLower();
            break;
        case Step::Stress:
            keep = keep && p != heard && s.stress == step.stress
                    && consonantsOf(p) == consonantsOf(heard);
            break;
        }
        if (!keep)
            return false;
        current = step.spelling;
        heard = p;
        now = s;
        return true;
    };

    for (const auto &[pattern, with] : letterRules)
        tryStep({ Step::Letters, replaced(current, pattern, with) });
    if (current.endsWith(u'h') && current.size() > 2 && isVowel(current[current.size() - 2]))
        tryStep({ Step::FinalH, current.chopped(1) }); // Sarah, Mariah, Eloah, Hadassah
    if (closingConsonant().match(current).hasMatch())
        tryStep({ Step::ClosingConsonant, current + u'e' });

    if (stressKnown)
        return result();
    // A name the names data or the dictionary knows, in the spelling the steps made of it.
    if (current != typed) {
        if (const QString name = listed(current); !name.isEmpty() && name.toLower() != current) {
            const QString lower = name.toLower();
            const int at = accentedGroup(lower);
            if (tryStep({ at ? Step::Stress : Step::Letters, lower, at }))
                return result();
        }
    }
    if (const QString name = accentedName(current); !name.isEmpty()) {
        const QString lower = name.toLower();
        const int at = accentedGroup(lower);
        if (tryStep({ at ? Step::Stress : Step::Letters, lower, at }))
            return result();
    }
    // The stress of foreign endings: the first of them that the name has.
    const int groups = int(vowelGroups(current).size());
    for (const Ending &e : endings) {
        const QString &spelling = e.asTyped ? typed : current;
        if (groups < e.syllables
            || !spelling.contains(QRegularExpression(QString::fromUtf16(e.pattern))))
            continue;
        const int stress = e.stress ? e.stress : groups;
        tryStep({ Step::Stress, stressed(current, stress), stress });
        break;
    }
    return result();
}

} // namespace speech
