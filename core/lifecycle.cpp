// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/lifecycle.h"

#include "core/logging.h"
#include "core/pause.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace {

bool ending = false;
// Receives the request that stops the program's own event loop (endProgram).
QPointer<QObject> stopRequests;

} // namespace

bool programEnding()
{
    return ending;
}

void endProgram(int exitCode)
{
    if (ending)
        return;
    qCDebug(lcScreens) << "end" << exitCode;
    ending = true;
    endWaitingPauses();

    // The program's own event loop (and a modal dialog's) stops as soon as control is back in
    // it. QCoreApplication::exit() is posted rather than called here because it also marks the
    // thread so that no event loop can run any more, for good, which would leave nothing for
    // resetProgramEnding() to undo.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (!stopRequests)
        stopRequests = new QObject(app);
    QMetaObject::invokeMethod(
            stopRequests, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

void resetProgramEnding()
{
    ending = false;
    if (stopRequests)
        QCoreApplication::removePostedEvents(stopRequests);
}
