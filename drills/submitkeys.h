// SPDX-License-Identifier: GPL-3.0-or-later
// The Tab and Enter that Enter in a practice screen's answer box queues, and the rule that they
// can press nothing but that screen's own check button.
//
// The keys are posted, like keys the child typed, and are handled after the Enter in the box by
// whatever has the focus by then. A click that lands in between (Enter, and at once a click on an
// operand box) would hand them to another control: the Tab to the next one in the order, the Enter
// to press that one ("Sair" on the addition screen). So each key acts only where it was queued
// for: the Tab in the answer box, the Enter on the check button. Where the focus has moved, that
// key and the ones still waiting are dropped, and the check button is pressed in their place: the
// child's Enter was an answer.
#pragma once

#include <QObject>
#include <QPointer>

class QLineEdit;
class QPushButton;

namespace drills {

class SubmitKeys final : public QObject
{
public:
    // Lives as long as the answer box, which must be in the same window as the check button.
    SubmitKeys(QLineEdit *answer, QPushButton *check);

    // Posts Tab then Enter (each pressed and released) to the answer box's window.
    void queue();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dropAndPress(quint64 batch, QWidget *focus);

    QLineEdit *m_answer;
    QPointer<QPushButton> m_check;
    quint64 m_lastBatch = 0;
    quint64 m_dropped = 0; // keys of this batch that are still to come are dropped
};

} // namespace drills
