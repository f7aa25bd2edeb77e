// SPDX-License-Identifier: GPL-3.0-or-later
#include "calculator/engine/engine.h"

#include "core/numtext.h"

#include <QLatin1Char>
#include <QtGlobal>

#include <cmath>

using namespace Qt::StringLiterals;

namespace calculator {

namespace {

const QString ErrorText = u"Erro"_s;

// A value fits a display when it is finite and the text written for it reads back as a finite
// number. The second half matters next to the largest double: 1.7976931348623157E+308 is written
// with 15 digits as "1.79769313486232E+308" ("1,79769313486232E+308" on a "," system), which is
// beyond the range and reads back as infinite.
bool fitsDisplay(double value)
{
    return std::isfinite(value) && std::isfinite(TextToNumber(NumberToText(value)));
}

QStringView operationWord(Operation operation)
{
    for (const OperationKey &key : OperationKeys) {
        if (key.operation == operation)
            return key.word;
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace

bool Engine::isError() const
{
    return m_display == ErrorText;
}

bool Engine::showNumber(double value)
{
    if (!fitsDisplay(value)) {
        m_display = ErrorText;
        return false;
    }
    m_display = NumberToText(value);
    return true;
}

void Engine::resetDisplay()
{
    m_display = u"0"_s;
}

QStringList Engine::digit(int digit)
{
    Q_ASSERT(digit >= 0 && digit <= 9);
    Registers &r = m_registers;
    QStringList spoken{ DigitWords[digit].toString() };
    if (isError())
        return spoken;
    const QString digitText = wholeNumberText(qint16(digit));
    if (m_display != u"0" && r.StartNewEntry != 1) {
        m_display += digitText;
        // The only way typing can leave the range: digits appended to a long whole number or to
        // the exponent of a result ("1E+308" and a "0").
        if (!std::isfinite(TextToNumber(m_display)))
            m_display = ErrorText;
    } else {
        m_display = digitText;
        r.StartNewEntry = 0;
    }
    return spoken;
}

QStringList Engine::point()
{
    Registers &r = m_registers;
    if (!isError() && r.PointTyped == 0) {
        // Always ".", whatever the regional separator: TextToNumber reads both, and a result
        // shown with "," that gets a "." has its second decimal point, which ends the number.
        if (r.StartNewEntry == 1) {
            m_display = u"."_s;
            r.StartNewEntry = 0;
        } else {
            m_display += QLatin1Char('.');
        }
    }
    r.PointTyped = 1; // also in the error state
    return { u"Vírgula"_s };
}

void Engine::clearEntry()
{
    Registers &r = m_registers;
    m_display = u"0"_s;
    r.Operand = 0;
    r.PointTyped = 0;
    r.StartNewEntry = 0;
    r.Result = 0;
}

QStringList Engine::clear()
{
    clearEntry();
    return { u"Limpou o último"_s };
}

QStringList Engine::clearAll()
{
    clearEntry();
    m_registers.Accumulator = 0;
    return { u"Limpou tudo"_s };
}

bool Engine::ApplyPendingOperation()
{
    const Registers &r = m_registers;
    double value = r.Result;
    switch (r.PendingOperation) {
    case Operation::Add: value = r.Accumulator + r.Operand; break;
    case Operation::Subtract: value = r.Accumulator - r.Operand; break;
    case Operation::Multiply: value = r.Accumulator * r.Operand; break;
    case Operation::Divide: value = r.Accumulator / r.Operand; break;
    case Operation::None: break;
    }
    if (!fitsDisplay(value))
        return false;
    m_registers.Result = value;
    return true;
}

bool Engine::finishPendingOperation()
{
    Registers &r = m_registers;
    r.Operand = TextToNumber(m_display);
    if ((r.PendingOperation == Operation::Divide && r.Operand == 0) || !ApplyPendingOperation()) {
        m_display = ErrorText;
        return false;
    }
    return true;
}

QStringList Engine::operatorKey(Operation operation)
{
    Q_ASSERT(operation != Operation::None);
    Registers &r = m_registers;
    QStringList spoken{ operationWord(operation).toString() };
    if (isError())
        return spoken;
    if (m_display.isEmpty()) {
        // Pressed right after another operator key: it replaces the waiting operation.
        r.PendingOperation = operation;
        return spoken;
    }
    if (r.Accumulator == 0) {
        // No first operand yet (a running total of exactly 0 counts as none).
        r.Accumulator = TextToNumber(m_display);
        r.PendingOperation = operation;
        m_display.clear();
        r.PointTyped = 0;
        return spoken;
    }
    // Chaining: finish the waiting operation, show the running total, wait with this one.
    if (!finishPendingOperation())
        return spoken;
    r.Accumulator = r.Result;
    m_display = NumberToText(r.Result);
    r.PendingOperation = operation;
    r.PointTyped = 0;
    r.StartNewEntry = 1;
    return spoken;
}

QStringList Engine::equals()
{
    Registers &r = m_registers;
    QStringList spoken{ u"Igual a "_s };
    // A division by zero, now or before: the child hears what the display shows.
    if (isError() || !finishPendingOperation())
        return spoken << ErrorText;
    spoken << SignedText(r.Result);
    m_display = NumberToText(r.Result);
    r.Accumulator = 0;
    r.Operand = 0;
    r.PendingOperation = Operation::None;
    r.StartNewEntry = 1;
    r.PointTyped = 0;
    return spoken;
}

QStringList Engine::square()
{
    Registers &r = m_registers;
    if (isError())
        return {};
    r.Argument = TextToNumber(m_display);
    const double square = r.Argument * r.Argument;
    QStringList spoken{ SignedText(r.Argument) + u" ao quadrado"_s };
    if (!showNumber(square))
        return spoken;
    r.Result = square;
    spoken << u" é igual a "_s + m_display;
    return spoken;
}

QStringList Engine::squareRoot()
{
    Registers &r = m_registers;
    QStringList spoken{ u"Raiz quadrada de "_s };
    if (isError())
        return spoken;
    if (m_display.startsWith(u'-')) {
        m_display = ErrorText;
        return spoken;
    }
    r.Argument = TextToNumber(m_display);
    const double root = std::sqrt(r.Argument);
    if (!showNumber(root))
        return spoken;
    r.Result = root;
    spoken << NumberToText(r.Argument) + u" é igual a "_s + m_display;
    return spoken;
}

QStringList Engine::celsiusToFahrenheit()
{
    Registers &r = m_registers;
    if (isError())
        return {};
    r.Argument = TextToNumber(m_display);
    constexpr double k = 9.0 / 5.0;
    showNumber(r.Argument * k + 32);
    return {};
}

QStringList Engine::fahrenheitToCelsius()
{
    Registers &r = m_registers;
    if (isError())
        return {};
    r.Argument = TextToNumber(m_display);
    showNumber(5 * (r.Argument - 32) / 9);
    return {};
}

QStringList Engine::toggleSign()
{
    Registers &r = m_registers;
    QStringList spoken{ u"Alternar o sinal"_s };
    if (isError())
        return spoken;
    r.Argument = -TextToNumber(m_display);
    showNumber(r.Argument); // negative zero is written "0"
    return spoken;
}

} // namespace calculator
