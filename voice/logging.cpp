// SPDX-License-Identifier: GPL-3.0-or-later
// The logging category of the speaking character (see logging.h).
#include "voice/logging.h"

Q_LOGGING_CATEGORY(lcSpeech, "bolachim.speech", QtWarningMsg)
