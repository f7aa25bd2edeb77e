// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions between numbers and texts, shared by every screen.
//
// Two written forms and one reading:
//  - NumberToText: what is shown and joined into sentences; 15 significant digits (rounded from
//    the exact value, an exact half away from zero as on paper), fixed notation for decimal
//    exponents from -4 to 14 and "1,5E+16" / "1E-05" otherwise, the user's regional decimal
//    separator (QLocale().decimalPoint(), nothing else of the locale), "0" for -0;
//  - SignedText: the spoken form; the same digits, always ".", no "0" before the point, and a
//    leading blank where a "-" would stand ("Quanto é  7 mais  3 ?");
//  - TextToNumber: reads the longest numeric prefix, with "." or the regional separator as the
//    decimal point (the first of either; a second one ends the number), and ignores blanks, tabs
//    and line feeds anywhere (" 1 6" reads 16, "" reads 0). So whatever NumberToText writes reads
//    back to its 15 digits on every system, and so does the calculator's display, whose point key
//    always appends "."; on a "." system a comma ends the number ("2,5" reads 2 there).
// All are pure functions of their arguments and of the default locale's decimal separator; none
// depends on the C library's locale, which QCoreApplication sets from the environment.
//
// Values outside the double range:
//  - TextToNumber of a text whose value overflows gives +/- infinity, one that underflows gives
//    0 (with its sign); the exponent may have any number of digits. Texts of any length are read
//    in linear time, correctly rounded to the nearest double.
//  - NumberToText (and SingleToText) write an infinity as "Infinito" / "-Infinito" and a NaN as
//    "NaN"; SignedText gives " Infinito", "-Infinito" and " NaN". None of these reads back as a
//    number: TextToNumber gives 0 for each. The calculator turns such results into its error
//    display before they are ever shown.
//  - Texts no screen can produce are read by the same rule: radix prefixes ("&H1F", "0x1F"),
//    other Unicode digits and blanks, grouping ("1.000,5" reads 1 on every system) and a
//    separator other than "." and the regional one all end the number.
#pragma once

#include <QString>
#include <QtGlobal>

double TextToNumber(const QString &text);
QString NumberToText(double value);
// As NumberToText with 7 significant digits (exponent notation from 1E+07 on).
QString SingleToText(float value);
QString SignedText(double value);
// The decimal digits with "-" when negative, whatever the locale: -5 → "-5".
QString wholeNumberText(qint16 value);
// True only if `text` is, character for character, NumberToText(value).
bool NumberMatchesText(double value, const QString &text);
