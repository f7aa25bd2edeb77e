// SPDX-License-Identifier: GPL-3.0-or-later
// Random key sequences through the calculator engine, checking what must hold after every key:
// the display is "Erro", empty, or a number that reads back finite; no register holds an infinity;
// the clear keys leave "Erro" and nothing else does; every key says its own word first.
//
// A failure names the seed; BOLACHIM_CALCULATOR_SEED=<seed> replays the same run.
#include "calculator/engine/engine.h"
#include "core/numtext.h"
#include "tests/calculator/keys.h"

#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using calctest::press;
using calctest::pressAll;
using calculator::Engine;

namespace {

constexpr int Sequences = 100'000;

struct WeightedKey
{
    QString key;
    int weight;
};

// Mostly digits, with every other key common enough to meet every state.
const QList<WeightedKey> EverydayKeys = [] {
    QList<WeightedKey> keys;
    for (int d = 0; d <= 9; ++d)
        keys.append({ QString::number(d), 4 });
    keys.append({ u"."_s, 5 });
    for (const QString &k : { u"+"_s, u"-"_s, u"x"_s, u"÷"_s })
        keys.append({ k, 5 });
    keys.append({ u"="_s, 7 });
    keys.append({ u"C"_s, 2 });
    keys.append({ u"CE"_s, 2 });
    keys.append({ u"x²"_s, 5 });
    keys.append({ u"Raiz"_s, 3 });
    keys.append({ u"C->F"_s, 2 });
    keys.append({ u"F->C"_s, 2 });
    keys.append({ u"+/-"_s, 3 });
    return keys;
}();

// Few digits, many squares and products: these sequences reach the ends of the double range.
const QList<WeightedKey> HugeNumberKeys = {
    { u"9"_s, 4 },    { u"0"_s, 4 },   { u"1"_s, 1 }, { u"."_s, 1 }, { u"x²"_s, 12 },
    { u"x"_s, 5 },    { u"+"_s, 2 },   { u"÷"_s, 2 }, { u"="_s, 4 }, { u"C->F"_s, 3 },
    { u"F->C"_s, 3 }, { u"+/-"_s, 2 }, { u"C"_s, 1 },
};

QString pick(QRandomGenerator &rng, const QList<WeightedKey> &keys)
{
    int total = 0;
    for (const WeightedKey &k : keys)
        total += k.weight;
    int r = int(rng.bounded(total));
    for (const WeightedKey &k : keys) {
        if (r < k.weight)
            return k.key;
        r -= k.weight;
    }
    Q_UNREACHABLE();
    return {};
}

// What each key says first; the square key's first words depend on the display, and the
// temperature keys say nothing.
const QHash<QString, QString> FirstWords = {
    { u"0"_s, u"zero"_s },
    { u"1"_s, u"Um"_s },
    { u"2"_s, u"Dois"_s },
    { u"3"_s, u"Três"_s },
    { u"4"_s, u"Quatro"_s },
    { u"5"_s, u"Cinco"_s },
    { u"6"_s, u"Seis"_s },
    { u"7"_s, u"Sete"_s },
    { u"8"_s, u"Oito"_s },
    { u"9"_s, u"Nove"_s },
    { u"."_s, u"Vírgula"_s },
    { u"C"_s, u"Limpou o último"_s },
    { u"CE"_s, u"Limpou tudo"_s },
    { u"+"_s, u"Mais"_s },
    { u"-"_s, u"Menos"_s },
    { u"x"_s, u"Vezes"_s },
    { u"÷"_s, u"Dividido por "_s },
    { u"="_s, u"Igual a "_s },
    { u"Raiz"_s, u"Raiz quadrada de "_s },
    { u"+/-"_s, u"Alternar o sinal"_s },
};

// Why the key just pressed broke an invariant, or an empty text.
QString violation(const QString &key, const QString &before, const Engine &engine,
                  const QStringList &spoken)
{
    const QString &display = engine.display();
    const bool error = display == u"Erro";
    const auto numberCharacter = [](QChar c) {
        return c.isDigit() || QStringView(u".,E+-").contains(c);
    };
    if (!error && !std::all_of(display.cbegin(), display.cend(), numberCharacter))
        return u"the display is neither Erro nor made of a number's characters"_s;
    if (!error && !std::isfinite(TextToNumber(display)))
        return u"the display reads back as infinite"_s;
    const calculator::Registers &r = engine.registers();
    for (double value : { r.Accumulator, r.Operand, r.Argument, r.Result }) {
        if (!std::isfinite(value))
            return u"a register holds %1"_s.arg(value);
    }
    const bool clearKey = key == u"C" || key == u"CE";
    if (clearKey && display != u"0")
        return u"a clear key did not leave 0"_s;
    if (before == u"Erro" && !clearKey && !error)
        return u"a key other than C and CE left Erro"_s;
    for (const QString &text : spoken) {
        if (text.contains(u"Inf") || text.contains(u"NaN"))
            return u"a key said an infinity or a NaN"_s;
    }
    if (const auto word = FirstWords.constFind(key); word != FirstWords.cend()) {
        if (spoken.value(0) != *word)
            return u"the key did not say its own word first"_s;
    } else if (key == u"x²") {
        if (before == u"Erro" ? !spoken.isEmpty() : !spoken.value(0).endsWith(u" ao quadrado"))
            return u"the square key did not announce its argument"_s;
    } else if (!spoken.isEmpty()) {
        return u"a temperature key spoke"_s;
    }
    if (key == u"=" && before != u"Erro" && !error
        && (spoken.size() != 2 || spoken[1] != SignedText(r.Result) || display != NumberToText(r.Result)))
        return u"equals did not say and show the same result"_s;
    return {};
}

// The keys of a sequence, with runs of one key written "key*count".
QString describe(const QStringList &keys)
{
    QStringList out;
    for (qsizetype i = 0; i < keys.size();) {
        qsizetype j = i;
        while (j < keys.size() && keys[j] == keys[i])
            ++j;
        out << (j - i > 1 ? u"%1*%2"_s.arg(keys[i]).arg(j - i) : keys[i]);
        i = j;
    }
    return out.join(u' ');
}

} // namespace

class TestEngineRandom : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }
    void randomSequencesKeepTheInvariants();
    void veryLongEntriesStillCompute_data();
    void veryLongEntriesStillCompute();
};

void TestEngineRandom::randomSequencesKeepTheInvariants()
{
    const quint32 seed = qEnvironmentVariableIsSet("BOLACHIM_CALCULATOR_SEED")
            ? quint32(qEnvironmentVariable("BOLACHIM_CALCULATOR_SEED").toUInt())
            : QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    const QLocale pointSystem(QLocale::English, QLocale::UnitedStates);
    const QLocale commaSystem(QLocale::Portuguese, QLocale::Brazil);

    for (int sequence = 0; sequence < Sequences; ++sequence) {
        const bool comma = rng.bounded(2) == 1;
        QLocale::setDefault(comma ? commaSystem : pointSystem);
        const bool huge = rng.bounded(8) == 0;
        const QList<WeightedKey> &keys = huge ? HugeNumberKeys : EverydayKeys;
        Engine engine;
        QStringList pressed;
        const int length = 1 + int(rng.bounded(40));
        for (int step = 0; step < length; ++step) {
            QStringList next;
            if (huge && step == 0 && rng.bounded(16) == 0) {
                // A number from 1E+300 to beyond the range, typed out.
                next << QString::number(1 + rng.bounded(9));
                for (int n = 300 + int(rng.bounded(10)); n > 0; --n)
                    next << u"0"_s;
            } else if (rng.bounded(20000) == 0) {
                // Now and then a long entry: one digit pressed hundreds or thousands of times,
                // half of the time after a point.
                if (rng.bounded(2) == 0)
                    next << u"."_s;
                const QString digit = QString::number(rng.bounded(10));
                for (int n = 200 + int(rng.bounded(1800)); n > 0; --n)
                    next << digit;
            } else {
                next << pick(rng, keys);
            }
            for (const QString &key : next) {
                const QString before = engine.display();
                const QStringList spoken = press(engine, key);
                pressed << key;
                const QString why = violation(key, before, engine, spoken);
                if (!why.isEmpty()) {
                    QFAIL(qPrintable(u"%1 (seed %2, sequence %3, \"%4\" system)\nkeys: %5\ndisplay: %6\nsaid: %7"_s
                                             .arg(why)
                                             .arg(seed)
                                             .arg(sequence)
                                             .arg(comma ? u","_s : u"."_s)
                                             .arg(describe(pressed), engine.display().left(400),
                                                  spoken.join(u'|'))));
                }
            }
        }
    }
}

// Entries far longer than the display, which the keys still read in full.
void TestEngineRandom::veryLongEntriesStillCompute_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("display");
    QTest::newRow("ten thousand threes after the point, times 3") << u". 3*10000 x 3 ="_s << u"1"_s;
    QTest::newRow("ten thousand digits after a second point are ignored")
            << u"1 C->F . 9*10000 x 2 ="_s << u"67.6"_s;
    QTest::newRow("a negative exponent ten thousand digits long reads 0")
            << u". 0 0 1 x² 0*10000 + 7 ="_s << u"7"_s;
}

void TestEngineRandom::veryLongEntriesStillCompute()
{
    QFETCH(QString, keys);
    QFETCH(QString, display);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Engine engine;
    (void)pressAll(engine, keys);
    QCOMPARE(engine.display(), display);
}

QTEST_GUILESS_MAIN(TestEngineRandom)
#include "test_engine_random.moc"
