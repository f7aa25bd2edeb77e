/*
 * Defines the drills' log category.
 */
#include "logging.h"

// Debug output stays off unless logging rules enable it.
Q_LOGGING_CATEGORY(lcDrills, "bolachim.drills", QtWarningMsg)
