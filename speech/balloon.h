// The speech balloon beside the character: shows the text being spoken, tidied for the eye
// (balloontext.h: line breaks, one blank for many), the part already said in full ink and the
// rest faint, and goes away a moment after the voice ends. A window of its own with the same manners
// as the character's: frameless, transparent, never focused, transparent for the pointer.
#pragma once

#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace speech {

class Balloon : public QWidget
{
    Q_OBJECT
public:
    explicit Balloon(QWidget *parent = nullptr);
    ~Balloon() override;

    // Starts showing `text` next to `character` (screen pixels), nothing of it said yet.
    void say(const QString &text, const QRect &character);
    // The text up to `position` (in the screen's text) has been said.
    void reveal(qsizetype position);
    // The voice is done: all of it in full ink, and away after a moment.
    void finish();
    // Follows the character as it moves.
    void follow(const QRect &character);
    void dismiss();

    QString text() const { return m_text; }
    qsizetype revealed() const { return m_revealed; }

    // How long the balloon stays after the voice ends.
    static constexpr int lingerMs = 1500;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void layOut();
    void place(const QRect &character);
    QPainterPath outline() const;

    QString m_text;
    QString m_shown; // m_text as the eye reads it (BalloonShownText)
    qsizetype m_revealed = 0;
    std::unique_ptr<QTextLayout> m_layout;
    QSizeF m_textSize;
    bool m_tailUp = false; // below the character, the tail points up
    int m_tailX = 0;
    QTimer m_linger;
};

} // namespace speech
