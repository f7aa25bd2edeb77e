// SPDX-License-Identifier: GPL-3.0-or-later
// Text colours for labels on fixed backgrounds (see contrast.h).
#include "desktop/contrast.h"

#include <QPalette>
#include <QWidget>

#include <cmath>

namespace {

// Undoes the sRGB curve for one channel from 0 to 1, since luminance can only be summed from
// linear values.
double channel(double value)
{
    // sRGB to linear light.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black and
    // white give 1.05 / 0.05 = 21.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor readableTextOn(const QColor &background)
{
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    // Pure red has luminance 0.2126: black reaches about 5.25 and white about 4, so black is
    // chosen. A tie also goes to black.
    return contrastRatio(background, black) >= contrastRatio(background, white) ? black : white;
}

void setTextColourOn(QWidget *widget, const QColor &background)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::All, widget->foregroundRole(), readableTextOn(background));
    widget->setPalette(p);
}
