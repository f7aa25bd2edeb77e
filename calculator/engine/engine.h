// SPDX-License-Identifier: GPL-3.0-or-later
// The calculator's engine: its registers, its display text and what every key does to them.
//
// One call per key. Each call changes the registers and the display text and returns what the key
// says, in order; the screen speaks those texts and shows the display. The display text is the
// entry itself: the digit and point keys edit it, and every other key reads its number from it
// with TextToNumber and writes results back with NumberToText; the point key appends ".", results
// show the regional separator, and both read back whole. Arithmetic runs left to right without
// precedence, in double precision.
//
// The one error display is "Erro": division by zero, the square root of a negative display, and a
// value that does not fit a display (a result beyond the double range, or a text the calculator
// would read back as infinite). Only the two clear keys leave it.
//
// QtCore only: the engine knows no widget, no speech and no screen.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

namespace calculator {

// The operation waiting for its second operand; the values are the calculator's operation codes.
enum class Operation : qint16 {
    None = 0, // nothing pending (also after the equals key)
    Add = 1,
    Subtract = 2,
    Multiply = 3,
    Divide = 4,
};

struct OperationKey
{
    Operation operation;
    QStringView glyph; // the key's caption
    QStringView word; // what the key says when pressed
};

// The four operator keys, in code order.
inline constexpr OperationKey OperationKeys[] = {
    { Operation::Add, u"+", u"Mais" },
    { Operation::Subtract, u"-", u"Menos" },
    { Operation::Multiply, u"x", u"Vezes" },
    { Operation::Divide, u"÷", u"Dividido por " },
};

// What each digit key says, by digit.
inline constexpr QStringView DigitWords[] = {
    u"zero", u"Um", u"Dois", u"Três", u"Quatro", u"Cinco", u"Seis", u"Sete", u"Oito", u"Nove",
};

// The calculator's registers. A register that was never set counts as 0 everywhere, so each starts
// at 0 (or None).
struct Registers
{
    double Accumulator = 0; // first operand and running total; waiting exactly when not 0
    double Operand = 0; // second operand, read from the display
    double Argument = 0; // what a one-operand function worked on last
    double Result = 0; // last value computed by an operator, equals, square or square root
    Operation PendingOperation = Operation::None;
    quint8 StartNewEntry = 0; // 1: the display shows a result; the next digit or point replaces it
    qint16 PointTyped = 0; // 1: the current entry has its decimal point
};

class Engine
{
public:
    const QString &display() const { return m_display; }
    const Registers &registers() const { return m_registers; }

    // The screen was built anew: the display reads "0" and every register keeps its value.
    void resetDisplay();

    // Each returns what the key says, in the order it is said.
    [[nodiscard]] QStringList digit(int digit); // 0 to 9
    [[nodiscard]] QStringList point();
    [[nodiscard]] QStringList clear(); // "C": the last entry
    [[nodiscard]] QStringList clearAll(); // "CE": everything but the pending operation
    [[nodiscard]] QStringList operatorKey(Operation operation); // Add to Divide
    [[nodiscard]] QStringList equals();
    [[nodiscard]] QStringList square();
    [[nodiscard]] QStringList squareRoot();
    [[nodiscard]] QStringList celsiusToFahrenheit(); // silent
    [[nodiscard]] QStringList fahrenheitToCelsius(); // silent
    [[nodiscard]] QStringList toggleSign();

private:
    // Result becomes the pending operation applied to Accumulator and Operand, or keeps its value
    // when nothing is pending. Returns false, leaving Result as it was, when the value does not fit
    // a display.
    bool ApplyPendingOperation();
    // Operand becomes the number on the display and the pending operation is applied. On a
    // division by zero, or a value that does not fit, the display shows "Erro" and it returns false.
    bool finishPendingOperation();
    // The display back to "0", and the registers of the entry and the last result to 0.
    void clearEntry();
    // Shows NumberToText(value), or "Erro" when the value does not fit; returns whether it fitted.
    bool showNumber(double value);
    bool isError() const;

    Registers m_registers;
    QString m_display = QStringLiteral("0");
};

} // namespace calculator
