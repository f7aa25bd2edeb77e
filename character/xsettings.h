// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop's settings daemon (GNOME's, Xfce's, MATE's) publishes to X11 programs through
// XSETTINGS: here, whether GTK's animations are on ("Gtk/EnableAnimations", which GNOME sets from
// its "enable-animations" setting).
#pragma once

#include <QByteArray>

#include <optional>

namespace speech {

// Whether the desktop asks for reduced motion through XSETTINGS (its animations off): nullopt
// when the window system is not X11, no settings daemon runs, or it does not publish the setting.
std::optional<bool> reducedMotionByXSettings();
// The same, read from the _XSETTINGS_SETTINGS property's bytes.
std::optional<bool> reducedMotionInXSettings(const QByteArray &property);

} // namespace speech
