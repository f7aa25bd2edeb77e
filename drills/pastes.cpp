// SPDX-License-Identifier: GPL-3.0-or-later
#include "drills/pastes.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace drills {

namespace {

// What `box` can still take in place of its selection.
QString fitting(const QLineEdit *box, const QString &text)
{
    const qsizetype room = box->maxLength() - box->text().size() + box->selectedText().size();
    return text.size() > room ? text.left(qMax<qsizetype>(room, 0)) : text;
}

void pasteFrom(QLineEdit *box, QClipboard::Mode mode)
{
    const QString text = QGuiApplication::clipboard()->text(mode);
    if (!text.isEmpty() || box->hasSelectedText())
        box->insert(fitting(box, text));
}

class PasteGuard : public QObject
{
public:
    explicit PasteGuard(QLineEdit *box) : QObject(box), m_box(box)
    {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // (The box is looked at only for the events below: it also passes on the events of its
        // own destruction. A read-only box is left to itself.)
        if (watched != m_box || m_resending)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste) && !m_box->isReadOnly()) {
                pasteFrom(m_box, QClipboard::Clipboard);
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton
                && QGuiApplication::clipboard()->supportsSelection() && !m_box->isReadOnly()) {
                m_box->deselect();
                pasteFrom(m_box, QClipboard::Selection);
                return true;
            }
            return false;
        case QEvent::ContextMenu:
            if (m_box->isReadOnly())
                return false;
            contextMenu(static_cast<QContextMenuEvent *>(event));
            return true;
        case QEvent::Drop: return !m_box->isReadOnly() && drop(static_cast<QDropEvent *>(event));
        default: return false;
        }
    }

private:
    // The box's own menu, its paste going through here. The menu's paste is known by the
    // shortcut it shows, as the box writes it after a tab.
    void contextMenu(QContextMenuEvent *event)
    {
        QMenu *menu = m_box->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QString shortcut =
                u'\t' + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
        for (QAction *action : menu->actions()) {
            if (!action->text().endsWith(shortcut))
                continue;
            action->disconnect(m_box);
            connect(action, &QAction::triggered, m_box,
                    [box = m_box] { pasteFrom(box, QClipboard::Clipboard); });
            break;
        }
        menu->popup(event->globalPos());
    }

    // A dropped text too long for the box is handed to it as a drop of the part that fits.
    bool drop(QDropEvent *event)
    {
        const QMimeData *data = event->mimeData();
        if (!data || !data->hasText())
            return false;
        const QString text = data->text();
        const QString fits = fitting(m_box, text);
        if (fits.size() == text.size())
            return false;
        QMimeData shorter;
        shorter.setText(fits);
        QDropEvent copy(event->position(), event->possibleActions(), &shorter, event->buttons(),
                        event->modifiers(), event->type());
        copy.setDropAction(event->dropAction());
        m_resending = true;
        QCoreApplication::sendEvent(m_box, &copy);
        m_resending = false;
        event->setDropAction(copy.dropAction());
        event->setAccepted(copy.isAccepted());
        return true;
    }

    QLineEdit *m_box;
    bool m_resending = false;
};

} // namespace

void keepPastesWithinLength(QLineEdit *box)
{
    new PasteGuard(box);
}

} // namespace drills
