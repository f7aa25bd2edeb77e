#include "displaylabel.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
// No more characters than these ever fit the label; measuring only them keeps painting cheap
// however long the entry grows.
constexpr qsizetype MeasuredTail = 256;
} // namespace

QRect DisplayLabel::textRect() const
{
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

QString DisplayLabel::shownText() const
{
    // Beyond MeasuredTail characters the tail alone is far wider than the label, so eliding just
    // the tail still puts the ellipsis in front.
    const QString full = text();
    return fontMetrics().elidedText(full.size() > MeasuredTail ? full.right(MeasuredTail) : full,
                                    Qt::ElideLeft, textRect().width());
}

void DisplayLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(textRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}
