// SPDX-License-Identifier: GPL-3.0-or-later
// Cases shared by the tests of the number/text conversions: the regional settings they run
// under and the values outside the double range.
#pragma once

#include <QList>
#include <QLocale>

#include <limits>

inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The regional settings the conversions run under: a "." system, a "," system, a "," system
// whose minus sign and grouping differ from ASCII ones, and one whose separator is not ASCII.
inline const QList<QLocale> &systems()
{
    static const QList<QLocale> all{
        QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::Portuguese, QLocale::Brazil),
        QLocale(QLocale::Swedish, QLocale::Sweden),
        QLocale(QLocale::Arabic, QLocale::Egypt),
    };
    return all;
}

// "." and "," systems only, for the rules that are about those two.
inline const QList<QLocale> &pointAndComma()
{
    static const QList<QLocale> two{ systems().at(0), systems().at(1) };
    return two;
}
