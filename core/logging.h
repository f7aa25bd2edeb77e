// SPDX-License-Identifier: GPL-3.0-or-later
// Logging categories of the application shell. All are off by default; enable them with
// QT_LOGGING_RULES, e.g. "bolachim.screens.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcScreens)
Q_DECLARE_LOGGING_CATEGORY(lcPause)
