// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/logging.h"

Q_LOGGING_CATEGORY(lcSpeech, "bolachim.speech", QtWarningMsg)
