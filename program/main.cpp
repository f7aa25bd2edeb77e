// SPDX-License-Identifier: GPL-3.0-or-later
// Bolachim: start-up. Sets up the application, the character's stage and the five screens, then
// loads and shows the addition screen.
#include "calculator/calculator.h"
#include "character/stage.h"
#include "core/funcoes.h"
#include "core/lifecycle.h"
#include "desktop/textcursor.h"
#include "drills/drills.h"
#include "screens/screens.h"
#include "startup/commandline.h"
#include "startup/desktopcheck.h"
#include "startup/singlestart.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>

#include <fontconfig/fontconfig.h>

#include <malloc.h>

namespace {

// Before the display is opened: whether there is one to open, and how Qt is to use it (the
// status to end with when there is none).
std::optional<int> prepareDisplay(int argc, char *argv[])
{
    // The first window's text needs the font configuration, which fontconfig reads from a few
    // dozen XML files: a third of the work done before that window can be shown. Read on a pooled
    // thread while Qt connects to the display, it is there when the window's widgets are built
    // (fontconfig reads it once per process, whichever thread asks first).
    QThreadPool::globalInstance()->start([] { FcInit(); });
    // Qt's painting splits each large fill into parts painted on the global pool's threads, up to
    // one thread per core, each kept for half a minute with its stack and memory arena. Here such
    // fills are few (the character's pictures, drawn once when it first appears): one thread
    // paints them as well.
    QThreadPool::globalInstance()->setMaxThreadCount(1);

    // Without a display Qt would abort in the application's constructor: the program says so
    // itself and ends. Windows are placed at fixed positions, which Wayland does not allow: X11
    // (XWayland) is preferred when both are there.
    if (const std::optional<int> status = checkWindowSystem(argc, argv))
        return *status;

    // The character's mouth and the balloon's words repaint small parts of their windows many
    // times a second. Handed to the X server through shared memory, each such repaint first waits
    // for the server to finish reading the one before (a round trip, and two threads woken);
    // sent over the connection, parts this small cost less. Set only when the user has not set it
    // (Qt reads any value of it as "no shared memory").
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    return std::nullopt;
}

void describeApplication()
{
    QApplication::setApplicationName(QStringLiteral("bolachim"));
    QApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("bolachim"));
    // The program decides when it ends (the farewell, or the last visible screen closed); the
    // character's own window never keeps it alive.
    QApplication::setQuitOnLastWindowClosed(false);
}

// Everything the child sees is Brazilian Portuguese, Qt's own buttons and dialogs included.
// Only the decimal separator follows the user's regional settings.
void installQtTranslation(QTranslator &translator)
{
    if (translator.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qt"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&translator);
}

// A character that cannot be loaded: the problem is shown, then the program ends with status 1.
speech::StageOptions stageOptions()
{
    return { .loadFailed = [](const speech::LoadFailure &failure) {
        QMessageBox::critical(nullptr, QString::fromUtf16(Funcoes::ProgramTitle), failure.message());
        endProgram(1);
    } };
}

} // namespace

int main(int argc, char *argv[])
{
    // A block of 64 KiB or more (a sentence's sound, a window's picture) is mapped for itself and
    // given back when freed. By default the C library raises that bound to the largest block
    // freed so far (up to 32 MiB), so that later sentences' sound was carved out of the threads'
    // heaps and left them larger for good: about 1.6 MB more after ten minutes at the calculator
    // and the practice screens.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);

    // --help and --version are answered before anything opens a display or a sound server.
    if (const std::optional<int> status = answerCommandLine(argc, argv))
        return *status;

    if (const std::optional<int> status = prepareDisplay(argc, argv))
        return *status;

    QApplication app(argc, argv);
    if (const std::optional<int> status = checkWindowSystemStarted())
        return *status;
    if (const std::optional<int> status = checkScreenDepth())
        return *status;
    describeApplication();
    // Started again while it runs for this user on this display (a double click on the menu
    // entry): the running program comes forward, and this start ends here.
    const StartPlace startPlace = claimStartPlace();
    if (startPlace.exitStatus)
        return *startPlace.exitStatus;
    QTranslator qtTranslator;
    installQtTranslation(qtTranslator);

    // At rest nothing but the character's blink wakes the program.
    TextCursorRest textCursorRest;

    speech::Stage stage(stageOptions());
    // When the character falls silent, what the C library keeps free for later is given back to
    // the system: start-up's drafts (the character's pictures, the character file as read, the
    // font set-up) and a sentence's work would otherwise stay with the program for the whole run.
    QObject::connect(&stage, &speech::Stage::utteranceFinished, &stage, [] { malloc_trim(0); });
    Screens screens;
    addPracticeScreens(screens, stage);
    addCalculatorScreen(screens, stage);
    if (startPlace.place)
        QObject::connect(startPlace.place.get(), &SingleStart::comeForwardAsked, &screens,
                         &Screens::bringForward);

    QTimer::singleShot(0, &screens, [&screens] { screens.show(QStringLiteral("frmSomar")); });
    // Once the first window is built, the font database is there to ask (asking earlier would
    // only read it sooner).
    QTimer::singleShot(0, &screens, [] { warnAboutFonts(); });
    return QApplication::exec();
}
