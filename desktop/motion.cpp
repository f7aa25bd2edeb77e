// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's wish for reduced motion (see motion.h).
#include "desktop/motion.h"

#include "core/datafile.h"

#include <QDir>
#include <QList>

using namespace Qt::StringLiterals;

std::optional<bool> reducedMotionByEnvironment()
{
    // An unset variable reads as an empty array, which matches neither value below and so counts
    // as no wish.
    const QByteArray value = qgetenv("BOLACHIM_REDUCED_MOTION").trimmed();
    if (value == "1")
        return true;
    if (value == "0")
        return false;
    return std::nullopt;
}

std::optional<bool> reducedMotionInGtkSettings(const QByteArray &ini)
{
    // Stays empty until the key is found with a known value. There is no early return, so when the
    // key is repeated the last known value wins.
    std::optional<bool> reduced;
    bool inSettings = false;
    for (const QByteArray &raw : ini.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Each header switches this on or off, so the key counts only under [Settings]; the
            // same key before any header or in another section is ignored.
            inSettings = line == "[Settings]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inSettings || equals < 0 || line.left(equals).trimmed() != "gtk-enable-animations")
            continue;
        const QByteArray value = line.mid(equals + 1).trimmed().toLower();
        // The key says whether animations are on, so the answer is its opposite: "false" or "0"
        // means reduced motion. An unknown word leaves the earlier answer as it was.
        if (value == "false" || value == "0" || value == "no")
            reduced = true;
        else if (value == "true" || value == "1" || value == "yes")
            reduced = false;
    }
    return reduced;
}

QStringList gtkSettingsFiles()
{
    QStringList files;
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    // With neither XDG variable set, the list becomes .config/gtk-3.0 in the home folder, then
    // /etc/xdg/gtk-3.0, then /etc/gtk-3.0.
    if (home.isEmpty() && !QDir::homePath().isEmpty())
        home = QDir::homePath() + u"/.config"_s;
    if (!home.isEmpty())
        files.append(home + u"/gtk-3.0/settings.ini"_s);
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = u"/etc/xdg"_s;
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts))
        files.append(dir + u"/gtk-3.0/settings.ini"_s);
    files.append(u"/etc/gtk-3.0/settings.ini"_s);
    return files;
}

std::optional<bool> reducedMotionByGtkSettings()
{
    // A settings file is a few lines; anything far larger is not one.
    constexpr qint64 maxSize = 64 * 1024;
    for (const QString &path : gtkSettingsFiles()) {
        const DataFile file = readDataFile(path, maxSize);
        if (!file.ok())
            continue;
        // This tests whether the file answered, not what it said: a file that turns animations on
        // returns false here and ends the search, so later files cannot overrule it.
        if (const auto reduced = reducedMotionInGtkSettings(file.data))
            return reduced;
    }
    return std::nullopt;
}

bool reducedMotionWanted(std::optional<bool> published)
{
    // Here too "0" is an answer: it returns false at once, and neither the published value nor the
    // files are looked at.
    if (const auto byEnvironment = reducedMotionByEnvironment())
        return *byEnvironment;
    if (published)
        return *published;
    return reducedMotionByGtkSettings().value_or(false);
}
