// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the desktop asks programs to keep still: GTK's "gtk-enable-animations" turned off
// (published by the desktop's settings daemon, which the window system's part reads, or in a GTK 3
// settings.ini), or BOLACHIM_REDUCED_MOTION set: "1" keeps the character still, "0" lets it move
// whatever the desktop says.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

// BOLACHIM_REDUCED_MOTION when set, else what the desktop's settings daemon publishes (`published`,
// read by the window system's part), else the GTK settings files; no wish is no reduced motion.
bool reducedMotionWanted(std::optional<bool> published = std::nullopt);
// What BOLACHIM_REDUCED_MOTION says, when it is set to "1" or "0".
std::optional<bool> reducedMotionByEnvironment();
// What the GTK 3 settings files say (the user's first, then the system's), when one says it.
std::optional<bool> reducedMotionByGtkSettings();
// The same, read from one settings.ini's text: nullopt when it does not set the key.
std::optional<bool> reducedMotionInGtkSettings(const QByteArray &ini);
// The GTK 3 settings files, in the order they count.
QStringList gtkSettingsFiles();
