// SPDX-License-Identifier: GPL-3.0-or-later
// The practice problems: how each operation draws a pair of operands, what it accepts, what is the
// right result and what the character says about it.
//
// QtCore only, no widgets: a practice screen hands in its operand boxes through ProblemBoxes, so
// the drawing writes the digits into the real boxes and reads them back exactly as the screen shows
// them. Owns the one random generator of the practice screens (seeded once from the system's
// entropy source). Never speaks and never touches a window itself.
#pragma once

#include <QString>

#include <cstdint>
#include <random>

namespace drills {

enum class Operation { Addition, Subtraction, Multiplication, Division };

// The word spoken between the two operands: " mais ", " menos ", " vezes ", " dividido por ".
QString operationWord(Operation op);
// Whether a drawn pair may be asked. Subtraction never goes below zero; division only asks whole
// quotients and never divides by zero.
bool acceptsPair(Operation op, double first, double second);
// The right result, in double precision, first operand on the left.
double correctResult(Operation op, double first, double second);

// «Quanto é  7 mais  2 ?» (the spoken form of each number keeps a blank for its sign).
QString questionText(Operation op, double first, double second);
// Whether the typed answer is exactly the result as the screens write numbers: no blank, no sign,
// no leading zero, no decimal part.
bool answerIsRight(Operation op, double first, double second, const QString &answer);
// "Correto, parabéns!" CR LF «Realmente 7 mais 2 é 9».
QString praiseText(Operation op, double first, double second);
// «Não, o valor correto é 9».
QString correctionText(Operation op, double first, double second);

// Uniform, independent single-digit draws.
class ProblemGenerator
{
public:
    // Seeded once from std::random_device.
    ProblemGenerator();
    // A fixed seed, for reproducible tests.
    explicit ProblemGenerator(std::uint32_t seed);

    // Mixes a clock reading into the generator's state. The sequence goes on from where it was:
    // the same reading twice (a frozen clock, two draws in the same tick) never restarts it, so a
    // rejected pair is not drawn again just because the clock has not moved.
    void reseedFromClock(double secondsSinceMidnight);
    // A uniform value in [0, 1) in single precision (24 random bits).
    float unit();
    // Int(unit() * 9) + 1: a whole number from 1 to 9.
    int digit();

private:
    std::mt19937 m_engine;
};

// The operand boxes of a practice screen, as the drawing sees them.
class ProblemBoxes
{
public:
    virtual ~ProblemBoxes();
    virtual void setFirstText(const QString &text) = 0;
    virtual void setSecondText(const QString &text) = 0;
    virtual void clearAnswer() = 0;
    virtual QString firstText() const = 0;
    virtual QString secondText() const = 0;
};

struct Problem
{
    double first = 0;
    double second = 0;
    int draws = 0; // pairs drawn until one was accepted
};

// Draws pairs until one is accepted: each draw re-seeds from the clock, writes both digits into the
// boxes, empties the answer box and reads the operands back from the boxes' texts.
Problem drawProblem(Operation op, ProblemGenerator &generator, ProblemBoxes &boxes);

} // namespace drills
