// SPDX-License-Identifier: GPL-3.0-or-later
// The practice problems without any window: drawing rules, answers, and what the character says.
#include "core/clock.h"
#include "core/numtext.h"
#include "drills/rules/problems.h"

#include <QLocale>
#include <QMap>
#include <QTest>

#include <utility>

using namespace drills;
using namespace Qt::StringLiterals;

// Exercises the drawing, judging and wording of arithmetic problems without opening a window.
// Draws go through drawProblem, which writes operands into recording boxes that the tests then
// inspect; answers and sentences are checked by calling the rule functions directly with table
// rows. A single frozen clock is installed for the whole run and removed at the end, and the
// default locale is put back to pt_BR before every test row. Expected results come from literals
// or from a separate statement of the pair rules, so the checks don't lean on the code they test.
Q_DECLARE_METATYPE(drills::Operation)

namespace {

// Operand boxes that keep what is written, as a screen's text boxes do, and count the writes.
class RecordingBoxes final : public ProblemBoxes
{
public:
    void setFirstText(const QString &text) override
    {
        first = text;
        ++firstWrites;
    }
    void setSecondText(const QString &text) override
    {
        second = text;
        ++secondWrites;
    }
    void clearAnswer() override
    {
        answer.clear();
        ++answerClears;
    }
    QString firstText() const override { return first; }
    QString secondText() const override { return second; }

    // The answer starts non-empty so that finding it empty after a draw proves clearAnswer()
    // really ran.
    QString first, second, answer = u"typed before"_s;
    int firstWrites = 0, secondWrites = 0, answerClears = 0;
};

// The rules as a teacher states them, written independently of the program's table.
bool teacherAccepts(Operation op, int a, int b)
{
    switch (op) {
    case Operation::Addition:
    case Operation::Multiplication: return true;
    case Operation::Subtraction: return a >= b;
    // A zero remainder means a whole quotient: 8 % 4 is 0 and passes, 7 % 2 is 1 and fails, and 2
    // % 4 is 2, so a smaller dividend fails too.
    case Operation::Division: return a % b == 0;
    }
    // Reached only by a value outside the four cases. With no default label, compilers can warn
    // when a new Operation is left out of the switch.
    return false;
}

} // namespace

class TestProblems : public QObject
{
    Q_OBJECT

    ManualClock frozenClock{ 10 * 3600 };

private Q_SLOTS:
    void initTestCase()
    {
        // A clock that never moves: every re-seed of a repeated draw sees the same reading.
        setCurrentClock(&frozenClock);
    }
    // The installed pointer refers to a member of this object, so it is withdrawn before the
    // object is destroyed.
    void cleanupTestCase() { setCurrentClock(nullptr); }
    // QtTest calls this before each data row, which undoes the locale that answers() may have left
    // behind.
    void init() { QLocale::setDefault(QLocale(u"pt_BR"_s)); }

    void drawsEveryAcceptedPairAndNoOther_data()
    {
        QTest::addColumn<Operation>("op");
        QTest::addColumn<int>("pairs");
        QTest::newRow("addition asks all 81 pairs") << Operation::Addition << 81;
        // For a first operand a, the second may be 1 to a, giving 1 + 2 + ... + 9 = 45.
        QTest::newRow("subtraction asks the 45 pairs that do not go below zero")
                << Operation::Subtraction << 45;
        QTest::newRow("multiplication asks all 81 pairs") << Operation::Multiplication << 81;
        // Counts the divisors of each dividend from 1 to 9: 1 + 2 + 2 + 3 + 2 + 4 + 2 + 4 + 3 =
        // 23.
        QTest::newRow("division asks the 23 pairs with a whole quotient") << Operation::Division << 23;
    }
    // Also proves that a frozen clock does not trap the drawing on a rejected pair, and that the
    // operands are uniform and independent: every accepted pair comes about equally often.
    void drawsEveryAcceptedPairAndNoOther()
    {
        QFETCH(Operation, op);
        QFETCH(int, pairs);
        ProblemGenerator generator(20240607);
        // Scaling by the number of pairs keeps the expected count per pair at 400 for every
        // operation: 32400 draws for 81 pairs, 9200 for 23.
        const int draws = 400 * pairs;
        QMap<std::pair<int, int>, int> seen;
        for (int i = 0; i < draws; ++i) {
            RecordingBoxes boxes;
            const Problem p = drawProblem(op, generator, boxes);
            const int a = int(p.first), b = int(p.second);
            // Comparing the truncated ints with the original values rejects fractional operands.
            // This must come before teacherAccepts(), since a failed QVERIFY2 leaves the function
            // and so keeps a zero b away from the remainder.
            QVERIFY2(a >= 1 && a <= 9 && b >= 1 && b <= 9 && a == p.first && b == p.second,
                     qPrintable(u"%1 %2"_s.arg(p.first).arg(p.second)));
            QVERIFY2(teacherAccepts(op, a, b), qPrintable(u"%1 and %2 asked"_s.arg(a).arg(b)));
            // A new key starts at zero before the increment, so the map's size is the number of
            // distinct pairs.
            ++seen[{ a, b }];
        }
        // Every key has already passed teacherAccepts(), so reaching the full count means no
        // accepted pair is missing.
        QCOMPARE(seen.size(), pairs);
        // 400 expected per pair; the standard deviation is about 20.
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            // The limits lie about five standard deviations either side of 400, wide enough for
            // chance yet narrow enough to expose a favoured pair.
            QVERIFY2(it.value() > 300 && it.value() < 500,
                     qPrintable(u"%1 and %2 drawn %3 times"_s.arg(it.key().first)
                                        .arg(it.key().second)
                                        .arg(it.value())));
        }
    }

    // Each repeated draw goes through the whole procedure again, and the operands are what the
    // boxes show when read back.
    void everyDrawRewritesTheBoxesAndReadsThemBack()
    {
        ProblemGenerator generator(7);
        int repeated = 0;
        for (int i = 0; i < 200; ++i) {
            // Fresh boxes for each problem start the counters at zero, so they can be compared
            // directly with p.draws, the attempts this one problem took.
            RecordingBoxes boxes;
            const Problem p = drawProblem(Operation::Division, generator, boxes);
            QCOMPARE(boxes.firstWrites, p.draws);
            QCOMPARE(boxes.secondWrites, p.draws);
            QCOMPARE(boxes.answerClears, p.draws);
            QVERIFY(boxes.answer.isEmpty());
            QCOMPARE(boxes.first, SingleToText(float(p.first)));
            QCOMPARE(p.first, TextToNumber(boxes.first));
            QCOMPARE(p.second, TextToNumber(boxes.second));
            repeated += p.draws > 1;
        }
        // Of the 81 digit pairs 58 are rejected, so about 143 of 200 problems should need more
        // than one draw; 100 leaves ample room.
        QVERIFY(repeated > 100); // division rejects most pairs: the repeat path was taken
    }

    // The fault this catches: re-seeding that restarts from the clock alone gives the same pair
    // after every re-seed while the clock stands still, so a rejected pair would come back forever.
    void reseedingWithTheSameClockGoesOn()
    {
        ProblemGenerator generator(99);
        int same = 0;
        for (int i = 0; i < 2000; ++i) {
            generator.reseedFromClock(1234.5);
            // Braced initialisation evaluates left to right, so the two digit() calls happen in a
            // fixed order and both pairs are built alike.
            const std::pair first{ generator.digit(), generator.digit() };
            generator.reseedFromClock(1234.5);
            const std::pair second{ generator.digit(), generator.digit() };
            same += first == second;
        }
        // Two independent pairs agree once in 81 times, so 2000 rounds give about 25 matches. A
        // restart from the clock alone would give 2000.
        QVERIFY2(same < 60, qPrintable(QString::number(same))); // about 25 by chance
    }

    void eachRunHasItsOwnSequence()
    {
        // Both generators are built without a seed while the clock stands still, so the clock
        // reading alone could not make them differ.
        ProblemGenerator a, b;
        QList<int> da, db;
        for (int i = 0; i < 24; ++i) {
            da << a.digit();
            db << b.digit();
        }
        QVERIFY(da != db);
    }

    void pairRules_data()
    {
        QTest::addColumn<Operation>("op");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("equal operands subtract to zero") << Operation::Subtraction << 5.0 << 5.0 << true;
        QTest::newRow("subtraction below zero is drawn again")
                << Operation::Subtraction << 4.0 << 5.0 << false;
        QTest::newRow("seven divided by one") << Operation::Division << 7.0 << 1.0 << true;
        QTest::newRow("division with a remainder is drawn again")
                << Operation::Division << 7.0 << 2.0 << false;
        QTest::newRow("smaller dividend is drawn again") << Operation::Division << 2.0 << 4.0 << false;
        // Drawn digits run from 1 to 9, so zero operands are reachable only by calling
        // acceptsPair() directly. In floating point 5 / 0 is infinite and 0 / 0 is not a number,
        // so neither may pass as a whole quotient.
        QTest::newRow("zero divisor is drawn again") << Operation::Division << 5.0 << 0.0 << false;
        QTest::newRow("zero by zero is drawn again") << Operation::Division << 0.0 << 0.0 << false;
    }
    void pairRules()
    {
        QFETCH(Operation, op);
        QFETCH(double, first);
        QFETCH(double, second);
        QFETCH(bool, accepted);
        QCOMPARE(acceptsPair(op, first, second), accepted);
    }

    void answers_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<Operation>("op");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("right");
        // Registers each case twice, once per locale, with the locale in the row name, as in
        // "plain digits are right (pt_BR)". The expected verdict is the same for both, so judging
        // must not depend on the locale.
        const auto add = [](const char *name, Operation op, double a, double b,
                            const QString &answer, bool right) {
            for (const QString &locale : { u"pt_BR"_s, u"en_US"_s })
                QTest::addRow("%s (%s)", name, qPrintable(locale))
                        << locale << op << a << b << answer << right;
        };
        add("plain digits are right", Operation::Addition, 7, 2, u"9"_s, true);
        add("blank before is wrong", Operation::Addition, 7, 2, u" 9"_s, false);
        add("blank after is wrong", Operation::Addition, 7, 2, u"9 "_s, false);
        add("leading zero is wrong", Operation::Addition, 7, 2, u"09"_s, false);
        add("plus sign is wrong", Operation::Addition, 7, 2, u"+9"_s, false);
        add("point decimal is wrong", Operation::Addition, 7, 2, u"9.0"_s, false);
        // The comma is the decimal separator in pt_BR and the point is in en_US, so "9,0" and
        // "9.0" each read as nine somewhere. Both are wrong because the written form counts, not
        // just the value.
        add("comma decimal is wrong", Operation::Addition, 7, 2, u"9,0"_s, false);
        add("empty answer is wrong", Operation::Addition, 7, 2, QString(), false);
        add("another number is wrong", Operation::Addition, 7, 2, u"8"_s, false);
        add("zero difference is 0", Operation::Subtraction, 5, 5, u"0"_s, true);
        add("minus zero is wrong", Operation::Subtraction, 5, 5, u"-0"_s, false);
        add("double zero is wrong", Operation::Subtraction, 5, 5, u"00"_s, false);
        add("nine times nine is 81", Operation::Multiplication, 9, 9, u"81"_s, true);
        add("quotient of seven by one", Operation::Division, 7, 1, u"7"_s, true);
        // 2/1 equals the quotient of 8 by 4, yet only the plain digit 2 would match.
        add("quotient written as a fraction is wrong", Operation::Division, 8, 4, u"2/1"_s, false);
    }
    void answers()
    {
        QFETCH(QString, locale);
        QFETCH(Operation, op);
        QFETCH(double, first);
        QFETCH(double, second);
        QFETCH(QString, answer);
        QFETCH(bool, right);
        // Must precede the call below: answerIsRight() gets no locale argument, so the default is
        // the only way to vary it.
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(answerIsRight(op, first, second, answer), right);
    }

    void spokenTexts_data()
    {
        QTest::addColumn<Operation>("op");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("praise");
        QTest::addColumn<QString>("correction");
        // Spacing is part of the expectation: the question has two spaces before each operand and
        // one before the question mark, while the praise uses single spaces and a \r\n line break.
        QTest::newRow("addition") << Operation::Addition << 7.0 << 2.0 << u"Quanto é  7 mais  2 ?"_s
                                  << u"Correto, parabéns!\r\nRealmente 7 mais 2 é 9"_s
                                  << u"Não, o valor correto é 9"_s;
        QTest::newRow("subtraction to zero")
                << Operation::Subtraction << 5.0 << 5.0 << u"Quanto é  5 menos  5 ?"_s
                << u"Correto, parabéns!\r\nRealmente 5 menos 5 é 0"_s << u"Não, o valor correto é 0"_s;
        QTest::newRow("multiplication")
                << Operation::Multiplication << 9.0 << 9.0 << u"Quanto é  9 vezes  9 ?"_s
                << u"Correto, parabéns!\r\nRealmente 9 vezes 9 é 81"_s
                << u"Não, o valor correto é 81"_s;
        QTest::newRow("division") << Operation::Division << 8.0 << 2.0
                                  << u"Quanto é  8 dividido por  2 ?"_s
                                  << u"Correto, parabéns!\r\nRealmente 8 dividido por 2 é 4"_s
                                  << u"Não, o valor correto é 4"_s;
    }
    void spokenTexts()
    {
        QFETCH(Operation, op);
        QFETCH(double, first);
        QFETCH(double, second);
        QFETCH(QString, question);
        QFETCH(QString, praise);
        QFETCH(QString, correction);
        // The three sentences share one row's operands, and the comparisons are exact. The first
        // mismatch ends the row, so later sentences go unchecked until it is mended.
        QCOMPARE(questionText(op, first, second), question);
        QCOMPARE(praiseText(op, first, second), praise);
        QCOMPARE(correctionText(op, first, second), correction);
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestProblems)
#include "test_problems.moc"
