// Conversions between numbers and texts, shared by every screen.
//
// Three forms that deliberately do not agree with each other:
//  - NumberToText: what is shown and joined into sentences; 15 significant digits, the user's
//    regional decimal separator (QLocale().decimalPoint(), nothing else of the locale);
//  - SignedText: the spoken form; always ".", no "0" before the point, a blank for the sign;
//  - TextToNumber: reads the longest numeric prefix and knows only "." as a decimal point.
// All are pure functions of their arguments and of the default locale's decimal separator.
//
// Values outside the double range: TextToNumber of a text whose value overflows gives +/- infinity
// (and underflow gives 0). NumberToText and SignedText write an infinity as "Infinito" or
// "-Infinito" and a NaN as "NaN"; TextToNumber reads none of them back as a number (they give 0),
// and the calculator shows its error display before such a text is ever shown.
#pragma once

#include <QString>
#include <QtGlobal>

double TextToNumber(const QString &text);
QString NumberToText(double value);
QString SingleToText(float value);
QString SignedText(double value);
QString WholeNumberText(qint16 value);
bool NumberMatchesText(double value, const QString &text);
