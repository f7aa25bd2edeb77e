// SPDX-License-Identifier: GPL-3.0-or-later
// The calculator's display: a label that shows every result whole, in a smaller font when it has
// to, and the end of a typed entry too long for it.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QString>

#include <optional>
#include <vector>

// The smallest font the display uses: 16 pixels (12 pt at 96 dots per inch), the size of a
// children's book's small print. Every text a result can be (up to 22 characters, as
// "-1.23456789012346E-308"; the widest, with "E+", as "-1.79769313486231E+308") fits the display
// whole at that size in DejaVu Sans, with a few pixels to spare; the display's own size is 24.
inline constexpr int DisplayFloorPixels = 16;

// How a text is shown in a width (pixels): in the largest font from `font` down to the floor in
// which the whole text fits; a text that does not fit even at the floor shows, at the floor, its
// end with an ellipsis in front, as a pocket calculator keeps its newest digits on view. No widget
// is needed for this.
struct DisplayFit
{
    QFont font;
    QString shown;
};
DisplayFit fitDisplayText(const QString &text, const QFont &font, int width);

// The display's fonts at each size from the floor up, with their metrics, made once for a font:
// a fit then asks Qt's font database for nothing.
class DisplayFonts
{
public:
    DisplayFit fit(const QString &text, const QFont &font, int width);

private:
    struct Size
    {
        QFont font;
        QFontMetricsF metrics;
    };
    const Size &at(int pixels);

    QFont m_font;
    int m_largest = 0;
    std::vector<std::optional<Size>> m_sizes; // by pixels - DisplayFloorPixels
};

// A single-line label whose text is painted as fitDisplayText gives it. text() is always the
// whole text, for the screen's rules and for assistive technology.
class DisplayLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The part of text() that is painted, and the font it is painted in.
    QString shownText() const { return fit().shown; }
    QFont shownFont() const { return fit().font; }
    // Where the text is painted.
    QRect textRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const DisplayFit &fit() const;

    // The last fit, and what it was made for: painting the same text again measures nothing.
    mutable DisplayFonts m_fonts;
    mutable DisplayFit m_fit;
    mutable QString m_fitText;
    mutable QFont m_fitFont;
    mutable int m_fitWidth = -1;
};
