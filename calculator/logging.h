// SPDX-License-Identifier: GPL-3.0-or-later
// Logging category of the calculator, off by default; enable it with
// QT_LOGGING_RULES="bolachim.calculator.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCalculator)
