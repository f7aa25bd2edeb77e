// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping rectangles within a screen's available area (see screenarea.h).
#include "desktop/screenarea.h"

#include <QtGlobal>

// Clamps a box's corner to an area; the window version clamps the framed rectangle the same way,
// then steps back in to the client's corner.
QPoint keepWithin(const QRect &area, QSize size, QPoint at)
{
    // qMax comes last so that the left edge wins: 1000 wide in an 800 wide area starting at 0
    // gives -200, then 0.
    const int x = qMax(area.left(), qMin(at.x(), area.left() + area.width() - size.width()));
    const int y = qMax(area.top(), qMin(at.y(), area.top() + area.height() - size.height()));
    return { x, y };
}

QPoint keepWindowWithin(const QRect &area, QSize client, const QMargins &frame, QPoint clientAt)
{
    const QRect whole = QRect(clientAt, client).marginsAdded(frame);
    const QPoint frameAt = keepWithin(area, whole.size(), whole.topLeft());
    return frameAt + QPoint(frame.left(), frame.top());
}
