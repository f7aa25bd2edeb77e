// SPDX-License-Identifier: GPL-3.0-or-later
#include "drills/rules/problems.h"

#include "core/clock.h"
#include "core/numtext.h"
#include "drills/rules/logging.h"

#include <array>
#include <bit>
#include <cmath>

using namespace Qt::StringLiterals;

namespace drills {

namespace {

// Keeps each operation's word, arithmetic and acceptance test in one table row, from which the
// question, the verdict and the replies are all derived. drawProblem() reseeds, draws two digits,
// passes them through the boxes and repeats until the row's test accepts the pair. The generator's
// engine carries its state from one draw to the next; the text and judging functions keep none.
struct Rule
{
    Operation op;
    const char16_t *word;
    double (*result)(double, double);
    bool (*accepts)(double, double);
};

bool always(double, double)
{
    return true;
}

// The tests run in this order, and the remainder is only formed once the divisor is known to be
// non-zero.
bool wholeQuotient(double first, double second)
{
    // Also turns away 0 and 5, whose remainder would be 0.
    if (first < second)
        return false;
    if (second == 0)
        return false;
    // 8 and 4 leave 0 and pass; 8 and 3 leave 2 and are rejected.
    return std::fmod(first, second) == 0;
}

// rule() indexes this table by enum value, so the rows must stay in the order of Operation.
constexpr std::array<Rule, 4> rules{ {
        { Operation::Addition, u" mais ", [](double a, double b) { return a + b; }, always },
        { Operation::Subtraction, u" menos ", [](double a, double b) { return a - b; },
          [](double a, double b) { return a >= b; } },
        { Operation::Multiplication, u" vezes ", [](double a, double b) { return a * b; }, always },
        { Operation::Division, u" dividido por ", [](double a, double b) { return a / b; }, wholeQuotient },
} };

const Rule &rule(Operation op)
{
    return rules[static_cast<std::size_t>(op)];
}

} // namespace

QString operationWord(Operation op)
{
    return QString::fromUtf16(rule(op).word);
}

bool acceptsPair(Operation op, double first, double second)
{
    return rule(op).accepts(first, second);
}

// Checks nothing itself: for a pair that acceptsPair() refuses, division can give a fraction or
// infinity.
double correctResult(Operation op, double first, double second)
{
    return rule(op).result(first, second);
}

QString questionText(Operation op, double first, double second)
{
    return u"Quanto é "_s + SignedText(first) + operationWord(op) + SignedText(second) + u" ?"_s;
}

bool answerIsRight(Operation op, double first, double second, const QString &answer)
{
    return NumberMatchesText(correctResult(op, first, second), answer);
}

QString praiseText(Operation op, double first, double second)
{
    return u"Correto, parabéns!\r\nRealmente "_s + NumberToText(first) + operationWord(op)
            + NumberToText(second) + u" é "_s + NumberToText(correctResult(op, first, second));
}

QString correctionText(Operation op, double first, double second)
{
    return u"Não, o valor correto é "_s + NumberToText(correctResult(op, first, second));
}

ProblemGenerator::ProblemGenerator()
{
    std::random_device device;
    // Eight words are mixed into the whole engine state; a single 32-bit seed could start at most
    // 2^32 different sequences.
    std::seed_seq seed{ device(), device(), device(), device(),
                        device(), device(), device(), device() };
    m_engine.seed(seed);
}

ProblemGenerator::ProblemGenerator(std::uint32_t seed) : m_engine(seed) { }

void ProblemGenerator::reseedFromClock(double secondsSinceMidnight)
{
    // The new state comes from the old one and the clock together, never from the clock alone.
    const auto clock = std::bit_cast<std::uint64_t>(secondsSinceMidnight);
    // Eight words drawn from the engine carry the old state over; the last two hold the halves of
    // the clock's 64-bit pattern, so even its lowest bits count.
    std::array<std::uint32_t, 10> words{};
    for (std::size_t i = 0; i < 8; ++i)
        words[i] = std::uint32_t(m_engine());
    words[8] = std::uint32_t(clock);
    words[9] = std::uint32_t(clock >> 32);
    std::seed_seq seed(words.begin(), words.end());
    m_engine.seed(seed);
}

float ProblemGenerator::unit()
{
    // 24 bits: every value is exact in single precision and below 1.
    return float(m_engine() >> 8) * 0x1p-24f;
}

int ProblemGenerator::digit()
{
    // The product stays below 9, so truncation gives 0 to 8: 0.5 becomes 4.5, then 4, and the
    // digit is 5.
    return int(double(unit()) * 9) + 1;
}

ProblemBoxes::~ProblemBoxes() = default;

// The number of draws has no limit. Of the 81 digit pairs, 45 pass for subtraction and 23 for
// division, so few are needed while the boxes return the digits written.
Problem drawProblem(Operation op, ProblemGenerator &generator, ProblemBoxes &boxes)
{
    Problem p;
    do {
        ++p.draws;
        generator.reseedFromClock(currentClock().secondsSinceMidnight());
        boxes.setFirstText(SingleToText(float(generator.digit())));
        boxes.setSecondText(SingleToText(float(generator.digit())));
        boxes.clearAnswer();
        p.first = TextToNumber(boxes.firstText());
        p.second = TextToNumber(boxes.secondText());
        if (!acceptsPair(op, p.first, p.second))
            qCDebug(lcDrills) << "rejected" << p.first << p.second;
    } while (!acceptsPair(op, p.first, p.second));
    return p;
}

} // namespace drills
