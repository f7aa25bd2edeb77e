// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into the program under test (LD_PRELOAD), this stands in for the person in front of the
// screen: each message box the program shows is answered with its default button, after its title
// and text have been written to the file named by BOLACHIM_TEST_MESSAGEBOX_LOG (a blank line after
// each). Every window that comes on view is listed, one line each (its class and title), in
// BOLACHIM_TEST_WINDOW_LOG. For tests only; the program knows nothing of it.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

void appendLine(const char *variable, const QByteArray &line)
{
    QFile log(qEnvironmentVariable(variable));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(line + '\n');
}

void answer(QMessageBox *box)
{
    appendLine("BOLACHIM_TEST_MESSAGEBOX_LOG",
               box->windowTitle().toUtf8() + '\n' + box->text().toUtf8() + '\n');
    QAbstractButton *button = box->defaultButton();
    if (!button)
        button = box->escapeButton();
    if (button)
        button->click();
    else
        box->accept();
}

class WindowWatch final : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow())
                appendLine("BOLACHIM_TEST_WINDOW_LOG",
                           QByteArray(widget->metaObject()->className()) + ' '
                                   + widget->windowTitle().toUtf8());
        }
        return false;
    }
};

void answerMessageBoxes()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!qEnvironmentVariableIsEmpty("BOLACHIM_TEST_WINDOW_LOG"))
        app->installEventFilter(new WindowWatch(app));
    auto *watch = new QTimer(app);
    watch->setInterval(20);
    QObject::connect(watch, &QTimer::timeout, watch, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && !box->property("answered").toBool()) {
            box->setProperty("answered", true);
            answer(box);
        }
    });
    // Started once the application's event loop turns: it is still being built here.
    QMetaObject::invokeMethod(watch, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(answerMessageBoxes)
