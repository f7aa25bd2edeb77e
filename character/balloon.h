// SPDX-License-Identifier: GPL-3.0-or-later
// The speech balloon beside the character: shows the text being spoken, tidied for the eye
// (balloontext.h: line breaks, one blank for many), the part already said in full ink and the
// rest lighter yet easy to read, and goes away a moment after the voice ends. It stands on the
// side of the character that the stage's placement rules choose, its tail pointing at the head.
// A window of its own, frameless, transparent, never focused, transparent for the pointer and
// left alone by window managers; assistive technology sees it as a tool tip named after the text
// being said, which screen readers leave alone, and within it a notification that holds that
// text as one line: Orca speaks and brailles a notification each time it is shown, and the
// balloon shows it once for each sentence, a moment after the balloon comes up.
#pragma once

#include "character/placement.h"

#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace speech {

class BalloonAnnouncement;

class Balloon : public QWidget
{
    Q_OBJECT
public:
    // `character`: the character's window, which the balloon stands beside.
    explicit Balloon(QWidget *character = nullptr);
    ~Balloon() override;

    // Starts showing `text` next to `character` (screen pixels), nothing of it said yet.
    void say(const QString &text, const QRect &character, const StageLayout &layout);
    // The text up to `position` (in the screen's text) has been said.
    void reveal(qsizetype position);
    // The voice is done: all of it in full ink, and away after a moment.
    void finish();
    // Follows the character as it moves.
    void follow(const QRect &character, const StageLayout &layout);
    void dismiss();
    // Out of sight while the character is away (the child's windows are not on view); what it
    // shows and its time to go keep running.
    void setAway(bool away);
    // Up, away or not.
    bool isUp() const { return m_up; }
    BalloonSide side() const { return m_side; }

    // The room the widest balloon of `lines` lines takes above a character, its tail included.
    QSize room(int lines) const;

    QString text() const { return m_text; }
    qsizetype revealed() const { return m_revealed; }

    // How long the balloon stays after the voice ends.
    static constexpr int lingerMs = 1500;
    // How long after the balloon a sentence is told to assistive technology. A window that opens
    // with the sentence (the calculator's "Calculadora") sends a screen reader a flood of events,
    // and Orca, finding over 50 waiting as the window becomes active, drops the showing of
    // anything but the focus: the notification comes after that flood.
    static constexpr int announceDelayMs = 250;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void layOut();
    // Tells assistive technology the sentence, once, when the balloon is on view: a moment later
    // (announceDelayMs), or at once when the balloon says the next one first.
    void announce();
    void announceNow();
    bool characterOnView() const;
    void place(const QRect &character, const StageLayout &layout);
    QRectF bodyRect() const;
    QPainterPath outline() const;
    // Where the first line of text starts, in the window.
    QPointF textOrigin() const;
    QPixmap renderText(const QColor &color) const;
    void drawPaper(QPainter &p) const;

    QString m_text;
    QString m_shown; // m_text as the eye reads it (balloonShownText)
    qsizetype m_revealed = 0;
    std::unique_ptr<QTextLayout> m_layout;
    QSizeF m_textSize;
    BalloonSide m_side = BalloonSide::Above;
    QPoint m_tip; // where the tail ends, in the balloon's pixels
    bool m_up = false;
    bool m_away = false;
    // The balloon without its text, drawn once for each size and place: a new word repaints the
    // text around it alone.
    QPixmap m_paper;
    // The text in the waiting ink and in full ink, drawn once for each text.
    QPixmap m_waitingText, m_inkText;
    // The outline the window is shaped to now: its tail's end and size, and its side.
    QRect m_shapedAs;
    BalloonSide m_shapedSide = BalloonSide::Above;
    QTimer m_linger;
    BalloonAnnouncement *m_announcement = nullptr;
    bool m_announced = false;
    QString m_toAnnounce; // null: nothing waiting
    QTimer m_announceLater;
};

} // namespace speech
