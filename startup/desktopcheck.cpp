// SPDX-License-Identifier: GPL-3.0-or-later
// The checks of the desktop before and after the application object is made: the window system and
// the fonts.
#include "startup/desktopcheck.h"

#include "core/logging.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QList>
#include <QScreen>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Always starts, and shows nothing: Qt gets it last, so that the program can tell the user itself.
constexpr QByteArrayView lastResort = "offscreen";

// What the program asked Qt for: whether the last resort is really the user's own choice.
bool offscreenRequested = false;

// The family the forms are drawn in, and where Debian gets it.
constexpr auto screenFamily = "DejaVu Sans"_L1;
constexpr auto fontPackage = "fonts-dejavu-core"_L1;

// The value of a Qt option given on the command line ("-platform xcb", "--display=:1").
QByteArray qtOption(int argc, char *argv[], QByteArrayView option)
{
    for (int i = 1; i < argc; ++i) {
        QByteArrayView arg(argv[i]);
        if (arg.startsWith("--"))
            arg = arg.sliced(1);
        if (arg == option && i + 1 < argc)
            return QByteArray(argv[i + 1]);
        if (arg.startsWith(option) && arg.size() > option.size() && arg[option.size()] == '=')
            return arg.sliced(option.size() + 1).toByteArray();
    }
    return {};
}

} // namespace

WindowSystem windowSystemOf(QByteArrayView platform)
{
    const qsizetype colon = platform.indexOf(':');
    const QByteArrayView name = colon < 0 ? platform : platform.first(colon);
    if (name == "xcb")
        return WindowSystem::X11;
    if (name.startsWith("wayland"))
        return WindowSystem::Wayland;
    return WindowSystem::Other;
}

QByteArray reachablePlatforms(QByteArrayView requested, const std::function<bool(WindowSystem)> &reachable)
{
    const QByteArray list =
            requested.trimmed().isEmpty() ? QByteArray("xcb;wayland") : requested.toByteArray();
    QList<QByteArray> kept;
    for (const QByteArray &entry : list.split(';')) {
        const QByteArray platform = entry.trimmed();
        if (!platform.isEmpty() && reachable(windowSystemOf(platform)))
            kept.append(platform);
    }
    return kept.join(';');
}

namespace {

// Whether a server listens on the Unix socket at `path` (in the abstract namespace, with `abstract`).
bool socketTakesConnection(QByteArrayView path, bool abstract)
{
    sockaddr_un address{};
    const size_t offset = abstract ? 1 : 0;
    if (size_t(path.size()) + offset >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + offset, path.data(), size_t(path.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(path.size())
                                  + (abstract ? 0 : 1));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0;
    close(fd);
    return ok;
}

} // namespace

bool x11Reachable(const QByteArray &display)
{
    // Only the server's socket is tried, not a whole X connection: Qt opens its own right after,
    // and the program checks after start what Qt got. A display on another host (TCP, a forwarded
    // one) is left to Qt alone.
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    const qsizetype colon = name.lastIndexOf(':');
    if (colon < 0)
        return false;
    QByteArrayView host = QByteArrayView(name).first(colon);
    if (host.startsWith("unix/"))
        host = host.sliced(5);
    if (!host.isEmpty() && host != "unix")
        return true;
    QByteArrayView number = QByteArrayView(name).sliced(colon + 1);
    if (const qsizetype dot = number.indexOf('.'); dot >= 0)
        number = number.first(dot);
    if (number.isEmpty())
        return false;
    const QByteArray path = "/tmp/.X11-unix/X" + number.toByteArray();
    return socketTakesConnection(path, true) || socketTakesConnection(path, false);
}

bool waylandReachable()
{
    // A socket handed over by whoever started the program is its compositor.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return true;
    QByteArray path = qgetenv("WAYLAND_DISPLAY");
    if (path.isEmpty())
        path = "wayland-0";
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + path;
    }
    return socketTakesConnection(path, false);
}

QByteArray noDisplayMessage()
{
    return u"Bolachim precisa de uma área de trabalho gráfica (nenhum display encontrado).\n"
           u"Bolachim needs a graphical desktop: no display found.\n"_s.toUtf8();
}

std::optional<int> checkWindowSystem(int argc, char *argv[])
{
    const QByteArray display = qtOption(argc, argv, "-display");
    const auto reachable = [&display](WindowSystem system) {
        switch (system) {
        case WindowSystem::X11: return x11Reachable(display);
        case WindowSystem::Wayland: return waylandReachable();
        case WindowSystem::Other: return true;
        }
        return true;
    };
    // A platform named on the command line wins over the environment, as it does for Qt.
    const QByteArray onCommandLine = qtOption(argc, argv, "-platform");
    const QByteArray requested = onCommandLine.isEmpty() ? qgetenv("QT_QPA_PLATFORM") : onCommandLine;
    const QByteArray platforms = reachablePlatforms(requested, reachable);
    if (platforms.isEmpty()) {
        std::fputs(noDisplayMessage().constData(), stderr);
        return 1;
    }
    if (onCommandLine.isEmpty()) {
        for (const QByteArray &p : platforms.split(';'))
            offscreenRequested = offscreenRequested || p.startsWith(lastResort.toByteArray());
        qputenv("QT_QPA_PLATFORM",
                offscreenRequested ? platforms : platforms + ';' + lastResort.toByteArray());
    } else {
        offscreenRequested = true; // left to Qt as the user gave it
    }
    return std::nullopt;
}

std::optional<int> checkWindowSystemStarted()
{
    if (offscreenRequested || QGuiApplication::platformName() != QLatin1StringView(lastResort))
        return std::nullopt;
    std::fputs(noDisplayMessage().constData(), stderr);
    return 1;
}

QByteArray shallowDisplayMessage(int depth)
{
    return u"Bolachim precisa de uma tela com milhares de cores ou mais (ao menos %2 bits por "
           u"pixel); esta tem %1.\n"
           u"Bolachim needs a display with thousands of colours or more (at least %2 bits per "
           u"pixel); this one has %1.\n"_s.arg(depth)
                   .arg(fewestDrawableBits)
                   .toUtf8();
}

std::optional<int> checkScreenDepth()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || screen->depth() >= fewestDrawableBits)
        return std::nullopt;
    std::fputs(shallowDisplayMessage(screen->depth()).constData(), stderr);
    return 1;
}

QString fontWarning(const QString &drawnIn)
{
    if (drawnIn.isEmpty())
        return u"no usable font: every text is drawn as boxes (install the package %1)"_s.arg(fontPackage);
    if (drawnIn.compare(screenFamily, Qt::CaseInsensitive) != 0)
        return u"the %1 font is missing, texts are drawn in %2 (install the package %3)"_s.arg(
                screenFamily, drawnIn, fontPackage);
    return {};
}

void warnAboutFonts()
{
    // Without any font fontconfig still names its generic families (Sans Serif, …), so what is
    // asked is the family a text of the screens really gets.
    const QString drawnIn = QFontInfo(QFont(screenFamily)).family();
    if (const QString warning = fontWarning(drawnIn); !warning.isEmpty())
        qCWarning(lcScreens).noquote() << warning;
}
