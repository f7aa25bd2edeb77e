// SPDX-License-Identifier: GPL-3.0-or-later
#include "drills/rules/logging.h"

// The QtWarningMsg threshold silences qCDebug lines until logging rules enable them.
Q_LOGGING_CATEGORY(lcDrills, "bolachim.drills", QtWarningMsg)
