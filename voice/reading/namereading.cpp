// SPDX-License-Identifier: GPL-3.0-or-later
// Names nobody listed: foreign spellings put into the spelling a Brazilian reads them with, the
// stress of foreign endings, and the accents of the dictionary's names, each asked of the voice
// (see pronunciation.h, nameReading).
#include "voice/reading/pronunciation.h"

#include <QRegularExpression>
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
// where Brazilians close the vowel, an acute elsewhere. `w` itself when it has too few groups.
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
        while (!p.isEmpty() && (p.front() == u'\'' || p.front() == u',' || p.front() == u'%'))
            p = p.sliced(1);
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
    for (QStringView p : phonemes.split(u'.', Qt::SkipEmptyParts)) {
        while (!p.isEmpty() && (p.front() == u'\'' || p.front() == u',' || p.front() == u'%'))
            p = p.sliced(1);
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

// Ends in a consonant Brazilians follow with an i (Caleb → Calebe, Asaph → Asafe, Ingrid).
const QRegularExpression &closingConsonant()
{
    static const QRegularExpression re(u"[aeiou][bdfgkpt]$"_s);
    return re;
}

} // namespace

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
    const bool foreignEnding = typed.endsWith(u"yn"_s)
            || (typed.endsWith(u"in"_s) && typed.contains(QRegularExpression(u"[kw]"_s)));
    // A word with an accent, or a name of the names data said as written, keeps its stress.
    const bool stressKnown = hasAccent(typed) || !listed(typed).isEmpty();

    auto spoken = [&](const QString &w) {
        QString s = w;
        if (capital)
            s[0] = s[0].toUpper();
        return s;
    };
    QString current = typed;
    QString heard = withoutSecondaryStress(phonemesOf(spoken(typed)));
    const QString heardFirst = heard;
    Syllables now = syllablesOf(heard);
    if (now.count == 0)
        return word;
    // The word as typed where the voice says the new spelling as it; the new spelling otherwise.
    auto result = [&] { return heard == heardFirst ? word : spoken(current); };
    // A step is kept when the voice says something else for it, with the stress where the step
    // puts it. A change of letters keeps the stress and the stressed vowel where the voice had
    // them, and one that the voice says as before is kept too, as it spells the name as the next
    // steps know it; a silent final h may move the stress to where the Portuguese spelling puts it;
    // a final i adds one syllable and keeps the stressed vowel.
    auto tryStep = [&](const Step &step) {
        if (step.spelling == current || step.spelling.isEmpty())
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
    // The stress of foreign endings.
    const int groups = int(vowelGroups(current).size());
    int stress = 0;
    if (groups >= 2 && foreignEnding)
        stress = groups; // Evelyn, Ketlyn, Kelvin: the first syllable
    else if (groups >= 3 && current.contains(QRegularExpression(u"(er|is|in|ing)[st]on$"_s)))
        stress = 3; // Anderson, Emerson, Everton, Wellington
    else if (groups >= 2 && current.contains(QRegularExpression(u"[^aeiou][st]on$"_s)))
        stress = 2; // Nelson, Edson, Milton, Gilson
    else if (groups >= 2 && current.endsWith(u"er"_s))
        stress = 2; // Cleber, Wagner, Walter
    else if (groups >= 2 && typed.contains(QRegularExpression(u"[aeo]ll(y|i|e)$"_s)))
        stress = 2; // Nicolly, Isabelly, Michelly
    else if (groups >= 2 && typed.contains(QRegularExpression(u"[ay]yan$|aian$"_s)))
        stress = 2; // Brayan
    if (stress)
        tryStep({ Step::Stress, stressed(current, stress), stress });
    return result();
}

} // namespace speech
