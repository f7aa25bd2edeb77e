// SPDX-License-Identifier: GPL-3.0-or-later
// bench_names: how the character says children's names, against espeak-ng alone. Each file given
// holds one name a line as a child's family typed it, a tab, the spelling (or spellings, "|"
// between them) that espeak-ng reads as a Brazilian says the name, and a tab and the kind of fault
// the name shows. For each name it prints the phonemes of the name as typed given to espeak-ng
// alone, of the program's reading of it (voice/reading/numberreading.h, then the taps of
// voice/synthesizer.h), and whether each is the Brazilian one: the phonemes of a Brazilian
// spelling, with its taps. Secondary stress is not compared. Exits 1 when the program says a name
// wrongly that espeak-ng alone says right.
//   bench_names bench/names/heldout.txt bench/names/seen.txt
#include "characterfile/characterfile.h"
#include "voice/reading/numberreading.h"
#include "voice/reading/pronunciation.h"
#include "voice/synthesizer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Phonemes as compared: without the secondary stress marks, and with the faults of the r that the
// taps mend (tests/voice/test_vocabulary checks those) taken as mended, so that a name is judged
// by its other sounds; and a final unstressed i the same whether it is written e ("Calebe": y) or
// i (i).
QString compared(QString phonemes)
{
    phonemes.remove(u',');
    phonemes.remove(u'%');
    static const QRegularExpression trill(u"(?<=[^aeiouAEIOU&@6yjw;. ])\\.R"_s);
    phonemes.replace(trill, u".*"_s);
    static const QRegularExpression vowelAfterR(u"(?<=[*rR])\\.@-"_s);
    phonemes.remove(vowelAfterR);
    // A final unstressed i, written e or i.
    if (phonemes.endsWith(u".y"_s))
        phonemes.back() = u'i';
    phonemes.replace(u".y "_s, u".i "_s);
    return phonemes;
}

struct Tally
{
    int names = 0, alone = 0, program = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    speech::Synthesizer voice;
    QString reason;
    if (!voice.initialize(&reason) || !voice.setLanguage(u"pt-br"_s)) {
        std::fprintf(stderr, "bench_names: espeak-ng cannot speak Brazilian Portuguese here: %s\n",
                     qPrintable(reason));
        return 2;
    }
    const speech::CharacterFileResult file =
            speech::readCharacterFile(speech::builtInCharacterFolder() + u"/Snapper.acs"_s);
    if (const speech::CharacterArt *snapper = file.ok() ? file.file.find(u"Snapper"_s) : nullptr)
        voice.setStyle(snapper->voice);

    bool worse = false;
    QList<qint64> readingNs; // each name's reading, asked of the voice the first time
    for (const QString &path : QCoreApplication::arguments().mid(1)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "bench_names: cannot read %s\n", qPrintable(path));
            return 2;
        }
        out << "\n## " << path << "\n\n"
            << "| name | Brazilian | espeak-ng alone | | program | |\n|---|---|---|---|---|---|\n";
        Tally total;
        QMap<QString, Tally> byKind;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        for (const QString &line : lines) {
            if (line.startsWith(u'#') || line.trimmed().isEmpty())
                continue;
            const QStringList fields = line.split(u'\t');
            const QString typed = fields.value(0), kind = fields.value(2, u"?"_s);
            QStringList wanted, wantedShown;
            for (const QString &spelling : fields.value(1).split(u'|')) {
                wantedShown << voice.phonemes(voice.withTaps(spelling));
                wanted << compared(wantedShown.last());
            }
            const QString alone = voice.phonemes(typed);
            QElapsedTimer clock;
            clock.start();
            const QString reading = voice.withTaps(speech::readAloud(typed).text);
            readingNs << clock.nsecsElapsed();
            const QString program = voice.phonemes(reading);
            const bool aloneRight = wanted.contains(compared(alone));
            const bool programRight = wanted.contains(compared(program));
            worse = worse || (aloneRight && !programRight);
            for (Tally *t : { &total, &byKind[kind] }) {
                ++t->names;
                t->alone += aloneRight;
                t->program += programRight;
            }
            auto mark = [](bool right) { return right ? u"right"_s : u"**wrong**"_s; };
            QString shown = reading;
            shown.remove(QChar(speech::graphemeJoiner));
            out << "| " << typed << " | " << fields.value(1) << " `" << wantedShown.join(u"` `"_s)
                << "` | `" << alone << "` | " << mark(aloneRight) << " | " << shown << " `"
                << program << "` | " << mark(programRight) << " |\n";
        }
        out << "\n| kind | names | espeak-ng alone | program |\n|---|---|---|---|\n";
        for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
            out << "| " << it.key() << " | " << it->names << " | " << it->alone << " | "
                << it->program << " |\n";
        out << "| **all** | " << total.names << " | " << total.alone << " | " << total.program << " |\n";
    }
    // What it costs: the reading of a name the voice has not met (every step asked of it, as the
    // greeting does once), and a look-up in the dictionary's table.
    std::sort(readingNs.begin(), readingNs.end());
    QElapsedTimer clock;
    clock.start();
    int found = 0;
    const QStringList keys{ u"antonia"_s, u"zzzz"_s, u"lourenco"_s, u"pedro"_s };
    for (int i = 0; i < 100000; ++i)
        found += !speech::accentedName(keys[i % keys.size()]).isEmpty();
    const double lookupNs = double(clock.nsecsElapsed()) / 100000;
    out << "\n| figure | value |\n|---|---|\n"
        << "| a name's reading, the first time (median of " << readingNs.size() << ") | "
        << QString::number(double(readingNs.value(readingNs.size() / 2)) / 1e6, 'f', 2)
        << " ms |\n| the slowest | "
        << QString::number(double(readingNs.isEmpty() ? 0 : readingNs.last()) / 1e6, 'f', 2)
        << " ms |\n| a look-up in the dictionary's table | " << QString::number(lookupNs, 'f', 0)
        << " ns (" << found / 1000 << " thousand found) |\n";
    out.flush();
    return worse ? 1 : 0;
}
