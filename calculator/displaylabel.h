// The calculator's display: a label that shows the end of a text too long for it.
#pragma once

#include <QLabel>

// A single-line label whose text, when it is wider than the label, is shown by its right end
// with an ellipsis in front, as a pocket calculator keeps its newest digits on view. text() is
// always the whole text, for the screen's rules and for assistive technology.
class DisplayLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The part of text() that is painted.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect() const;
};
