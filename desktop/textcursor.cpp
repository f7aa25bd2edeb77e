// SPDX-License-Identifier: GPL-3.0-or-later
// The text cursor that blinks while the child types and then rests (see textcursor.h).
#include "desktop/textcursor.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

TextCursorRest::TextCursorRest(int blinkForMs, QObject *parent)
    : QObject(parent), m_flashMs(QGuiApplication::styleHints()->cursorFlashTime())
{
    m_rest.setSingleShot(true);
    m_rest.setInterval(blinkForMs);
    connect(&m_rest, &QTimer::timeout, this, [this] { setBlinking(false); });
    if (m_flashMs > 0) {
        qApp->installEventFilter(this);
        m_rest.start();
    }
}

TextCursorRest::~TextCursorRest()
{
    setBlinking(true);
}

bool TextCursorRest::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::InputMethod:
        setBlinking(true);
        m_rest.start();
        break;
    default: break;
    }
    return false;
}

void TextCursorRest::setBlinking(bool blinking)
{
    if (blinking == m_blinking || m_flashMs <= 0)
        return;
    m_blinking = blinking;
    // Text boxes follow the style hint at once: 0 is a cursor that stays lit.
    QGuiApplication::styleHints()->setCursorFlashTime(blinking ? m_flashMs : 0);
}
