// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/logging.h"

Q_LOGGING_CATEGORY(lcSpeech, "bolachim.speech", QtWarningMsg)
