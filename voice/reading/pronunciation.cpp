// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/reading/pronunciation.h"

#include <QHash>

namespace speech {

namespace {

// A word in lower case, and how the voice is given it; "|" stands for the grapheme joiner.
struct Entry
{
    const char16_t *word;
    const char16_t *reading;
};

// The program's own words (its sentences and the numbers it reads) that espeak-ng gets wrong.
// tests/voice/test_vocabulary says every sentence of the program and checks the result.
constexpr Entry programWords[] = {
    // A consonant + r: a tap, not a trill.
    { u"três", u"t|rês" },
    { u"treze", u"t|reze" },
    { u"trinta", u"t|rinta" },
    { u"trezentos", u"t|rezentos" },
    { u"quatro", u"quat|ro" },
    { u"quatrocentos", u"quat|rocentos" },
    { u"trilhão", u"t|rilhão" },
    { u"trilhões", u"t|rilhões" },
    { u"quatrilhão", u"quat|rilhão" },
    { u"quatrilhões", u"quat|rilhões" },
    { u"quadrado", u"quad|rado" },
    { u"quadrada", u"quad|rada" },
    { u"subtração", u"subt|ração" },
    { u"criado", u"c|riado" },
    { u"brincar", u"b|rincar" },
    // An r that closes a syllable: no vowel after it.
    { u"vírgula", u"vír|gula" },
    { u"quatorze", u"quator|ze" },
    { u"alternar", u"alter|nar" },
    // A stressed o before m is nasal in Brazil; an l that closes a syllable is said as u.
    { u"soma", u"sõma" },
    { u"nome", u"nõme" },
    { u"último", u"úwtimo" },
};

// Common Brazilian names. Written without their accent, espeak-ng stresses them wrongly ("Julia"
// as ju-LI-a, "Luiza" in two syllables) or misses the "tch" of "Thiago"; the others have a
// consonant + r or a closing r, as above.
constexpr Entry names[] = {
    // Without their accent.
    { u"luiza", u"luíza" },
    { u"luisa", u"luísa" },
    { u"luis", u"luiz" },
    { u"julia", u"júlia" },
    { u"julio", u"júlio" },
    { u"heloisa", u"heloísa" },
    { u"cecilia", u"cecília" },
    { u"livia", u"lívia" },
    { u"lavinia", u"lavínia" },
    { u"emilia", u"emília" },
    { u"amelia", u"amélia" },
    { u"leticia", u"letícia" },
    { u"lucia", u"lúcia" },
    { u"claudia", u"cláudia" },
    { u"flavia", u"flávia" },
    { u"gloria", u"glória" },
    { u"vitoria", u"vitória" },
    { u"natalia", u"natália" },
    { u"nathalia", u"nathália" },
    { u"otavio", u"otávio" },
    { u"antonio", u"antônio" },
    { u"mauricio", u"maurício" },
    { u"vinicius", u"vinícius" },
    { u"benicio", u"benício" },
    { u"thais", u"thaís" },
    { u"kaua", u"kauã" },
    { u"thiago", u"tiago" },
    { u"patricia", u"pat|rícia" },
    { u"fabricio", u"fab|rício" },
    { u"marcia", u"már|cia" },
    { u"sergio", u"sér|gio" },
    // With a consonant + r or a closing r.
    { u"patrícia", u"pat|rícia" },
    { u"fabrício", u"fab|rício" },
    { u"márcia", u"már|cia" },
    { u"sérgio", u"sér|gio" },
    { u"pedro", u"ped|ro" },
    { u"gabriel", u"gab|riel" },
    { u"gabriela", u"gab|riela" },
    { u"beatriz", u"beat|riz" },
    { u"bruno", u"b|runo" },
    { u"bruna", u"b|runa" },
    { u"rodrigo", u"rod|rigo" },
    { u"cristina", u"c|ristina" },
    { u"adriana", u"ad|riana" },
    { u"andré", u"and|ré" },
    { u"arthur", u"ar|thur" },
    { u"artur", u"ar|tur" },
    { u"bernardo", u"ber|nar|do" },
    { u"eduardo", u"eduar|do" },
    { u"eduarda", u"eduar|da" },
    { u"guilherme", u"guilhér|me" },
    { u"carlos", u"car|los" },
    { u"carla", u"car|la" },
    { u"marcos", u"mar|cos" },
    { u"marcelo", u"mar|celo" },
};

const QHash<QString, QString> &readings()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        auto add = [&t](const Entry &e) {
            QString reading = QString::fromUtf16(e.reading);
            reading.replace(u'|', QChar(graphemeJoiner));
            t.insert(QString::fromUtf16(e.word), reading);
        };
        for (const Entry &e : programWords)
            add(e);
        for (const Entry &e : names)
            add(e);
        return t;
    }();
    return table;
}

bool isWordCharacter(QChar c)
{
    return c.isLetter() || c.isMark();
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

} // namespace

QString wordReading(QStringView word)
{
    const QString lower = word.toString().toLower();
    const bool capital = !word.isEmpty() && word.front().isUpper();
    const auto it = readings().constFind(lower);
    if (it == readings().constEnd()) {
        if (!allCapitals(word))
            return word.toString();
        QString name = lower;
        name[0] = name[0].toUpper();
        return name;
    }
    QString reading = *it;
    if (capital)
        reading[0] = reading[0].toUpper();
    return reading;
}

QString readWords(QStringView text)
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
        out += wordReading(text.sliced(i, end - i));
        i = end;
    }
    return out;
}

} // namespace speech
