// SPDX-License-Identifier: GPL-3.0-or-later
// Presses calculator keys named as on the keypad ("7", ".", "+", "÷", "x²", "Raiz", "C->F", ...),
// for tests that drive the engine directly.
#pragma once

#include "calculator/engine/engine.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace calctest {

// Every key of the engine, by its caption ("&" left out).
inline const QStringList AllKeys =
        QStringLiteral("0 1 2 3 4 5 6 7 8 9 . C CE + - x ÷ = x² Raiz C->F F->C +/-").split(u' ');

// Presses one key; returns what it said.
inline QStringList press(calculator::Engine &engine, const QString &key)
{
    using calculator::Engine;
    if (key.size() == 1 && key[0] >= u'0' && key[0] <= u'9')
        return engine.digit(key[0].unicode() - u'0');
    for (const calculator::OperationKey &op : calculator::OperationKeys) {
        if (key == op.glyph)
            return engine.operatorKey(op.operation);
    }
    if (key == u".")
        return engine.point();
    if (key == u"C")
        return engine.clear();
    if (key == u"CE")
        return engine.clearAll();
    if (key == u"=")
        return engine.equals();
    if (key == u"x²")
        return engine.square();
    if (key == u"Raiz")
        return engine.squareRoot();
    if (key == u"C->F")
        return engine.celsiusToFahrenheit();
    if (key == u"F->C")
        return engine.fahrenheitToCelsius();
    if (key == u"+/-")
        return engine.toggleSign();
    qFatal("no calculator key %s", qPrintable(key));
}

// "1 0*3 x²*2" is "1", "0", "0", "0", "x²", "x²": keys separated by blanks, "*n" repeats a key.
inline QStringList keySequence(const QString &text)
{
    static const QRegularExpression repeated(QStringLiteral("^(.+)\\*(\\d+)$"));
    QStringList keys;
    for (const QString &token : text.split(u' ', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = repeated.match(token);
        if (m.hasMatch()) {
            for (int i = m.captured(2).toInt(); i > 0; --i)
                keys << m.captured(1);
        } else {
            keys << token;
        }
    }
    return keys;
}

// Presses every key of the sequence; returns everything said, in order.
inline QStringList pressAll(calculator::Engine &engine, const QString &sequence)
{
    QStringList spoken;
    for (const QString &key : keySequence(sequence))
        spoken << press(engine, key);
    return spoken;
}

} // namespace calctest
