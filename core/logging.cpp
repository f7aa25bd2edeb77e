// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/logging.h"

// Defines both categories so that warnings show while qCDebug stays silent.
Q_LOGGING_CATEGORY(lcScreens, "bolachim.screens", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPause, "bolachim.pause", QtWarningMsg)
