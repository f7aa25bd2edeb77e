// SPDX-License-Identifier: GPL-3.0-or-later
// The text cursor blinks while the child types or clicks and for a while after, then stays lit,
// as it does on GNOME desktops: a blinking cursor repaints its box twice a second for as long as
// the program runs, and so keeps the whole program awake while nobody is there. Where the user's
// desktop does not blink the cursor at all, it never blinks.
#pragma once

#include <QObject>
#include <QTimer>

class TextCursorRest : public QObject
{
public:
    // Watches the whole application's input from now on; the cursor stops blinking
    // `blinkForMs` after the last key or click.
    explicit TextCursorRest(int blinkForMs = 10000, QObject *parent = nullptr);
    ~TextCursorRest() override;

    bool blinking() const { return m_blinking; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setBlinking(bool blinking);

    int m_flashMs;
    bool m_blinking = true;
    QTimer m_rest;
};
