// SPDX-License-Identifier: GPL-3.0-or-later
// The character's window (CharacterWindow): the character alone on the desktop, drawn from its SVG
// layers on a transparent background. Frameless, above other windows, never focused, not in the
// task bar, and never a reason for the program to stay open. Only the character's body takes the
// pointer: the child can drag it aside or click it; everywhere else a click goes to what lies
// below. It appears with a short animation, glides when moved, blinks now and then, shows the
// mouth shape it is given, plays gestures (gestureplayer.h) and lives at rest (restinglife.h).
#pragma once

#include "character/characteroutline.h"
#include "character/characterpicture.h"
#include "character/gestureplayer.h"
#include "character/restinglife.h"
#include "characterfile/characterfile.h"

#include <QBitmap>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace speech {

class CharacterWindow : public QWidget
{
    Q_OBJECT
public:
    // Room around the character's art for the appearing and walking animations.
    static constexpr int margin = 14;

    explicit CharacterWindow(QWidget *parent = nullptr);
    ~CharacterWindow() override;

    void setArt(std::shared_ptr<const CharacterFile> file, const CharacterArt *art);
    const CharacterArt *art() const { return m_art; }

    // On screen, or appearing.
    bool isOnStage() const { return m_onStage; }
    void appear();
    void disappear();
    // Where the character's art goes (its top-left corner, screen pixels); glides there when on
    // stage and `glide` is true, goes there at once otherwise.
    void moveCharacter(QPoint topLeft, bool glide = true);
    // The character's art on the screen now (moving while it glides).
    QRect characterRect() const;
    // Room kept in this window above the art (and around it, as wide as `room`) for the balloon,
    // where the balloon cannot be placed on the desktop by itself (Wayland): a popup of this
    // window, it shows whole only inside it, since the window system keeps this window on the
    // screen but not what lies beyond it. The art stays where it stands.
    void setBalloonRoom(QSize room);
    QSize balloonRoom() const { return m_balloonRoom; }

    void setMouth(Viseme viseme);
    Viseme mouth() const { return m_mouth; }

    // Plays the gesture `name` of the character (nothing when it has none): with a sentence until
    // endGesture(), or alone. A sentence with no gesture of its own ends one played alone.
    void playGesture(const QString &name, bool withSentence);
    void endGesture() { m_gestures.end(); }
    const GesturePlayer &gestures() const { return m_gestures; }
    // Where the window the child is using lies on the screen, for the character's glances.
    void setWindowInUse(std::function<QRect()> windowInUse)
    {
        m_windowInUse = std::move(windowInUse);
    }
    // Where the window system places every window (Wayland), the character's window is a popup of
    // `host`, the child's window on view: it opens where it is placed relative to that window,
    // stays above it, never takes the keyboard, and leaves the screen with it (hidden, minimised).
    // Given another window, it opens again beside that one. Elsewhere it stands on its own, and
    // this does nothing.
    void standBeside(QWidget *host);
    // The window it is a popup of, while that window is there (Wayland).
    QWidget *host() const { return m_host; }

    // Out of sight while the child's windows are not on view; on stage all the same, so that it
    // comes back as it was.
    void setAway(bool away);
    bool isAway() const { return m_away; }

    // (Its own popups, the balloon, close before it: a window system that places every window
    // allows closing only the topmost popup.)
    void setVisible(bool visible) override;

Q_SIGNALS:
    void characterMoved();
    // The child pressed the character and let go without moving it.
    void clicked();
    // The child dragged the character and let it go with its art at `topLeft`.
    void dropped(QPoint topLeft);
    // Someone closed the window, or another program took it off the screen: it is off stage now.
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    using Eyes = CharacterPicture::Eyes;

    void renderLayers();
    QTransform frameTransform() const;
    QTransform frameTransform(qreal scale) const;
    // Repaints `artArea` (art pixels) alone when the character stands still, all of it otherwise.
    void updateArt(const QRect &artArea);
    void updateMask();
    // Where the art's top-left corner lies in the window.
    QPoint artOrigin() const;
    // The window's size for the art and the balloon's room, the art's top-left at `artTopLeft`.
    void fitToArt(QPoint artTopLeft);
    void scheduleBlink();
    void blinkStep();
    void setEyes(Eyes eyes);
    void goOffStage();
    void gestureChanged(const GestureFrame *before);
    QPoint gestureOffset() const;
    // -1 when the window in use lies left of the character, 1 right of it, 0 when there is none.
    int sideOfWindowInUse() const;
    // Opens the window again where it now is, its popups (the balloon) with it: the window system
    // places a popup when it opens and moves no open one (Wayland).
    void reopen();

    std::shared_ptr<const CharacterFile> m_file;
    const CharacterArt *m_art = nullptr;
    CharacterPicture m_picture;

    QPointer<QWidget> m_host;
    QSize m_balloonRoom{ 0, 0 };
    bool m_onStage = false;
    bool m_away = false;
    // A press on the body: where the pointer and the window were, and whether it became a drag.
    std::optional<QPointF> m_pressAt;
    QPoint m_pressWindowAt;
    bool m_dragging = false;
    Viseme m_mouth = Viseme::Rest;
    Eyes m_eyesShown = Eyes::Open;

    QVariantAnimation m_appear; // 0 → 1 appearing, 1 → 0 leaving
    QVariantAnimation m_glide; // 0 → 1 along the way
    QPoint m_glideFrom, m_glideTo;
    qreal m_waddleSteps = 0;
    qreal m_scale = 1, m_opacity = 1, m_tilt = 0;

    QTimer m_blinkTimer;
    int m_blinksLeft = 0;

    GesturePlayer m_gestures;
    RestingLife m_life;
    CharacterOutline m_outline;
    std::function<QRect()> m_windowInUse;
};

} // namespace speech
