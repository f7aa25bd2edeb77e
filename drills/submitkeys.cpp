// SPDX-License-Identifier: GPL-3.0-or-later
#include "drills/submitkeys.h"

#include "drills/rules/logging.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace drills {

namespace {

// A key that SubmitKeys posted, with the control that must have the focus for it to act.
class QueuedKey final : public QKeyEvent
{
public:
    QueuedKey(Type type, int key, const QString &text, quint64 batch, QWidget *meantFor)
        : QKeyEvent(type, key, Qt::NoModifier, text), batch(batch), meantFor(meantFor)
    {
    }
    const quint64 batch;
    QWidget *const meantFor;
};

} // namespace

SubmitKeys::SubmitKeys(QLineEdit *answer, QPushButton *check)
    : QObject(answer), m_answer(answer), m_check(check)
{
}

void SubmitKeys::queue()
{
    // Keys reach a shown window through the window system's window; before it is shown the box
    // itself takes them.
    QObject *target = m_answer->window()->windowHandle();
    if (!target)
        target = m_answer;
    target->installEventFilter(this); // once: installing again only moves it to the front
    const quint64 batch = ++m_lastBatch;
    const auto post = [target, batch](int key, const QString &text, QWidget *meantFor) {
        QCoreApplication::postEvent(target, new QueuedKey(QEvent::KeyPress, key, text, batch, meantFor));
        QCoreApplication::postEvent(target,
                                    new QueuedKey(QEvent::KeyRelease, key, text, batch, meantFor));
    };
    post(Qt::Key_Tab, u"\t"_s, m_answer);
    post(Qt::Key_Return, u"\r"_s, m_check);
}

bool SubmitKeys::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto *key = dynamic_cast<const QueuedKey *>(event);
    if (!key)
        return false;
    // A window that has left the screen takes no input at all; the screens' own filter drops it.
    QWidget *window = m_answer->window();
    if (!window->isVisible())
        return false;
    if (key->batch == m_dropped)
        return true;
    QWidget *focus = window->focusWidget();
    if (key->type() == QEvent::KeyPress && focus != key->meantFor) {
        dropAndPress(key->batch, focus);
        return true;
    }
    return false;
}

void SubmitKeys::dropAndPress(quint64 batch, QWidget *focus)
{
    m_dropped = batch;
    qCDebug(lcDrills).noquote() << m_answer->window()->objectName()
                                << "queued Tab and Enter dropped: the focus is on"
                                << (focus ? focus->objectName() : u"nothing"_s);
    if (m_check)
        m_check->click();
}

} // namespace drills
