// SPDX-License-Identifier: GPL-3.0-or-later
// Logging category of the practice screens ("bolachim.drills"): problems drawn, answers judged
// (`frmSomar answer "<answer>" right|wrong`, the answer as typed, as a JSON string), checks dropped
// during a feedback pause, queued Tab and Enter dropped, credits picture look-ups. Off by default.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDrills)
