// SPDX-License-Identifier: GPL-3.0-or-later
// bolachim_nameaccents: writes, at build time, the table of accented first names that the voice
// restores when a name is typed without its accents (voice/reading/pronunciation.h). It reads the
// Brazilian Portuguese Hunspell dictionary (Debian's hunspell-pt-br: VERO, by Raimundo Santos
// Moura, LGPL-3 or MPL) and keeps its proper nouns (entries with a capital first letter and the
// rest small, place names "Vitória-BA" as "Vitória", and the feminine forms its F and D suffixes
// make: "Otávio/F" gives "Otávia") that are written with an accent or a cedilla. Each is filed
// under its spelling without them ("otavia"); a spelling is kept only when exactly one name is
// filed under it and the dictionary has no word spelled that way ("pais" is a word: "País" is
// not restored), and none ends in ã or õ. Output: a C++ source with one sorted string of "key<TAB>Name<LF>" lines.
//   bolachim_nameaccents pt_BR.dic pt_BR.aff out.cpp
#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringDecoder>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

struct Suffix
{
    QString strip, add;
    QRegularExpression condition;
};

QString readUtf8(const char *path, bool *ok)
{
    QFile f(QString::fromLocal8Bit(path));
    *ok = f.open(QIODevice::ReadOnly);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(f.readAll());
    *ok = *ok && !utf8.hasError();
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// The feminine singular suffixes of the flags F and D ("Otávio/F" → "Otávia").
QHash<QChar, QList<Suffix>> feminineSuffixes(const QString &aff)
{
    QHash<QChar, QList<Suffix>> out;
    for (QStringView line : QStringView(aff).split(u'\n')) {
        const QList<QStringView> f = line.split(u' ', Qt::SkipEmptyParts);
        if (f.size() < 5 || f[0] != u"SFX" || (f[1] != u"F" && f[1] != u"D"))
            continue;
        const QString add = f[3] == u"0" ? QString() : f[3].toString();
        if (add.endsWith(u's'))
            continue; // plurals
        out[f[1].front()].append({ f[2] == u"0" ? QString() : f[2].toString(), add,
                                   QRegularExpression(f[4].toString() + u'$') });
    }
    return out;
}

QString withoutAccents(const QString &word)
{
    QString out = word.normalized(QString::NormalizationForm_D);
    out.removeIf([](QChar c) { return c.isMark(); });
    return out.toLower();
}

bool isName(const QString &w)
{
    if (w.size() < 3 || !w.front().isUpper())
        return false;
    for (qsizetype i = 1; i < w.size(); ++i)
        if (!w[i].isLetter() || !w[i].isLower())
            return false;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bolachim_nameaccents pt_BR.dic pt_BR.aff out.cpp\n");
        return 2;
    }
    bool okDic = false, okAff = false;
    const QString dic = readUtf8(argv[1], &okDic), aff = readUtf8(argv[2], &okAff);
    if (!okDic || !okAff) {
        std::fprintf(stderr, "bolachim_nameaccents: cannot read %s or %s as UTF-8\n", argv[1], argv[2]);
        return 1;
    }
    const QHash<QChar, QList<Suffix>> suffixes = feminineSuffixes(aff);
    static const QRegularExpression place(u"^(.+)-[A-Z]{2}$"_s);

    QSet<QString> spelled; // every entry's spelling, in small letters
    QMap<QString, QSet<QString>> filed; // spelling without accents → names with them
    const QList<QStringView> lines = QStringView(dic).split(u'\n');
    for (qsizetype l = 1; l < lines.size(); ++l) {
        const QStringView entry = lines[l].trimmed();
        const qsizetype slash = entry.indexOf(u'/');
        QString word = (slash < 0 ? entry : entry.first(slash)).toString();
        const QStringView flags = slash < 0 ? QStringView() : entry.sliced(slash + 1);
        if (word.isEmpty())
            continue;
        if (const QRegularExpressionMatch m = place.match(word); m.hasMatch())
            word = m.captured(1);
        spelled.insert(word.toLower());
        if (!isName(word))
            continue;
        QStringList forms{ word };
        for (QChar flag : flags)
            for (const Suffix &s : suffixes.value(flag))
                if (word.endsWith(s.strip) && s.condition.match(word).hasMatch())
                    forms << word.chopped(s.strip.size()) + s.add;
        for (const QString &form : std::as_const(forms)) {
            // A final ã or õ is left out: the dictionary's are places, Tupi names above all
            // ("Itaporã"), and "Joana" would become "Joanã".
            if (form.endsWith(u'ã') || form.endsWith(u'õ'))
                continue;
            const QString key = withoutAccents(form);
            if (key != form.toLower())
                filed[key].insert(form);
        }
    }

    QByteArray table;
    int count = 0;
    for (auto it = filed.cbegin(); it != filed.cend(); ++it) {
        if (it->size() != 1 || spelled.contains(it.key()))
            continue;
        table += it.key().toUtf8() + '\t' + it->begin()->toUtf8() + '\n';
        ++count;
    }

    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "bolachim_nameaccents: cannot write %s\n", argv[3]);
        return 1;
    }
    out.write("// Made by bolachim_nameaccents from the Brazilian Portuguese Hunspell dictionary\n"
              "// (VERO, Raimundo Santos Moura, LGPL-3 or MPL). Do not edit.\n"
              "namespace speech::nameaccents {\n"
              "extern const char table[];\n"
              "extern const unsigned long tableSize;\n"
              "const char table[] =\n");
    // A string literal in lines of escaped bytes, each name line on its own source line.
    for (const QByteArray &line : table.split('\n')) {
        if (line.isEmpty())
            continue;
        QByteArray escaped;
        for (char c : line + '\n')
            escaped += (c == '\t') ? QByteArray("\\t")
                    : (c == '\n')  ? QByteArray("\\n")
                    : (uchar(c) >= 0x80 || c == '"' || c == '\\')
                    ? QByteArray("\\") + QByteArray::number(uchar(c), 8).rightJustified(3, '0')
                    : QByteArray(1, c);
        out.write("    \"" + escaped + "\"\n");
    }
    out.write("    \"\";\nconst unsigned long tableSize = sizeof table - 1;\n} // namespace "
              "speech::nameaccents\n");
    std::fprintf(stderr, "bolachim_nameaccents: %d names, %lld bytes\n", count,
                 qlonglong(table.size()));
    return 0;
}
