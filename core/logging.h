// SPDX-License-Identifier: GPL-3.0-or-later
// Logging categories of the application shell. All are off by default; enable them with
// QT_LOGGING_RULES, e.g. "bolachim.screens.debug=true".
#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcScreens)
Q_DECLARE_LOGGING_CATEGORY(lcPause)

// `text` as a JSON string literal, quotes included, as every log line writes a text the child or
// the program gave: no character of it can end the line, cut it (NUL) or reach the terminal as a
// control (C0 and C1 controls, DEL and the line and paragraph separators are written as JSON's
// escapes of four hexadecimal digits, CR and LF as \r and \n).
QString jsonString(const QString &text);
