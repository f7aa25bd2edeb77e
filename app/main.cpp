// SPDX-License-Identifier: GPL-3.0-or-later
// Bolachim: start-up. Sets up the application, the character's stage and the five screens, then
// loads and shows the addition screen.
#include "calculator.h"
#include "commandline.h"
#include "desktop.h"
#include "drills.h"
#include "funcoes.h"
#include "screens.h"
#include "textcursor.h"
#include "agent.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>

#include <fontconfig/fontconfig.h>

int main(int argc, char *argv[])
{
    // --help and --version are answered before anything opens a display or a sound server.
    if (const std::optional<int> status = AnswerCommandLine(argc, argv))
        return *status;

    // The first window's text needs the font configuration, which fontconfig reads from a few
    // dozen XML files: a third of the work done before that window can be shown. Read on a pooled
    // thread while Qt connects to the display, it is there when the window's widgets are built
    // (fontconfig reads it once per process, whichever thread asks first).
    QThreadPool::globalInstance()->start([] { FcInit(); });

    // Without a display Qt would abort in the application's constructor: the program says so
    // itself and ends. Windows are placed at fixed positions, which Wayland does not allow: X11
    // (XWayland) is preferred when both are there.
    if (const std::optional<int> status = CheckWindowSystem(argc, argv))
        return *status;

    QApplication app(argc, argv);
    if (const std::optional<int> status = CheckWindowSystemStarted())
        return *status;
    QApplication::setApplicationName(QStringLiteral("bolachim"));
    QApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("bolachim"));
    // The program decides when it ends (the farewell, or the last visible screen closed); the
    // character's own window never keeps it alive.
    QApplication::setQuitOnLastWindowClosed(false);

    // Everything the child sees is Brazilian Portuguese, Qt's own buttons and dialogs included.
    // Only the decimal separator follows the user's regional settings.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qt"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    // At rest nothing but the character's blink wakes the program.
    TextCursorRest textCursorRest;

    speech::Stage stage;
    Screens screens;
    AddPracticeScreens(screens, stage);
    AddCalculatorScreen(screens, stage);

    QTimer::singleShot(0, &screens, [&screens] { screens.show(QStringLiteral("frmSomar")); });
    // Once the first window is built, the font database is there to ask (asking earlier would
    // only read it sooner).
    QTimer::singleShot(0, &screens, [] { WarnAboutFonts(); });
    return QApplication::exec();
}
