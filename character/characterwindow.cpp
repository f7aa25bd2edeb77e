// SPDX-License-Identifier: GPL-3.0-or-later
// The character's window: its art drawn from the character file's layers, the mouth and the blink,
// dragging, and coming and going on the desktop.
#include "character/characterwindow.h"

#include "character/windowsystem.h"
#include "character/xsettings.h"
#include "desktop/motion.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QCoreApplication>
#include <QWindow>
#include <QtMath>

#include <utility>

namespace speech {

using namespace Qt::StringLiterals;

namespace {

// A blink: the eyes closed for a moment, then open again; two small repaints.
constexpr int blinkClosedMs = 130;

// Whether the character's body (not the room around it) is drawn at `point` of the window.
bool onBody(const QPixmap &body, const QTransform &frame, QPointF point, QPoint origin)
{
    if (body.isNull())
        return false;
    const QPointF art = frame.inverted().map(point) - QPointF(origin);
    const QPoint pixel = (art * body.devicePixelRatio()).toPoint();
    const QImage image = body.toImage();
    return image.valid(pixel) && qAlpha(image.pixel(pixel)) > 12;
}

} // namespace

CharacterWindow::CharacterWindow(QWidget *parent)
    : QWidget(parent, stageWindowFlagsHere())
    , m_gestures([this](const GestureFrame *before) { gestureChanged(before); })
    , m_life(
              m_gestures, [this] { return sideOfWindowInUse(); },
              [this](const QList<const GestureArt *> &gestures) {
                  renderLayers();
                  for (const GestureArt *g : gestures)
                      if (g && m_picture.isRendered())
                          m_picture.prepare(*g);
              })
{
    setObjectName(QStringLiteral("characterWindow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);

    m_appear.setDuration(420);
    connect(&m_appear, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal t = v.toReal();
        m_scale = 0.25 + 0.75 * t;
        m_opacity = qBound(0.0, t * 1.6, 1.0);
        updateMask();
        update();
    });
    connect(&m_appear, &QVariantAnimation::finished, this, [this] {
        if (!m_onStage)
            hide();
        m_scale = m_onStage ? 1 : 0;
        updateMask();
        update();
    });

    m_glide.setStartValue(0.0);
    m_glide.setEndValue(1.0);
    m_glide.setEasingCurve(QEasingCurve::InOutSine);
    connect(&m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal t = v.toReal();
        move(m_glideFrom + (m_glideTo - m_glideFrom) * t);
        // A little waddle on the way: the body rocks from foot to foot.
        m_tilt = 5.0 * qSin(t * M_PI * 2 * m_waddleSteps) * qSin(t * M_PI);
        updateMask();
        update();
    });
    connect(&m_glide, &QVariantAnimation::finished, this, [this] {
        m_tilt = 0;
        updateMask();
        update();
    });

    m_blinkTimer.setSingleShot(true);
    connect(&m_blinkTimer, &QTimer::timeout, this, &CharacterWindow::blinkStep);

    const bool still = reducedMotionWanted(reducedMotionByXSettings());
    m_gestures.setStill(still);
    m_life.setStill(still);

    watchWindowLoss(this, [this](bool destroyed) {
        if (destroyed) {
            // Its window is gone for good: a new one is made when it comes back on stage.
            destroy();
            clearMask();
        }
        goOffStage();
        hide();
    });
}

CharacterWindow::~CharacterWindow() = default;

void CharacterWindow::setArt(std::shared_ptr<const CharacterFile> file, const CharacterArt *art)
{
    if (art == m_art)
        return;
    m_gestures.end();
    m_file = std::move(file);
    m_life.setArt(art);
    setWindowTitle(art->name);
    const QPoint artTopLeft = pos() + artOrigin();
    m_art = art;
    fitToArt(artTopLeft);
    m_picture.clear();
    updateMask();
    update();
}

void CharacterWindow::renderLayers()
{
    if (m_art)
        m_picture.render(*m_art, devicePixelRatioF());
}

// Appearing grows the character from its feet; walking rocks it around its feet.
QTransform CharacterWindow::frameTransform() const
{
    return frameTransform(m_scale);
}

QTransform CharacterWindow::frameTransform(qreal scale) const
{
    if (!m_art)
        return {};
    const QPointF feet =
            QPointF(artOrigin()) + QPointF(m_art->size.width() / 2.0, m_art->size.height());
    QTransform t;
    t.translate(gestureOffset().x(), gestureOffset().y());
    t.translate(feet.x(), feet.y());
    t.rotate(m_tilt);
    t.scale(scale, scale);
    t.translate(-feet.x(), -feet.y());
    return t;
}

void CharacterWindow::paintEvent(QPaintEvent *)
{
    if (!m_art)
        return;
    renderLayers();
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setOpacity(m_opacity);
    p.setTransform(frameTransform());
    const QPoint origin = artOrigin();
    m_picture.paint(p, QRect(origin, m_art->size), m_mouth, m_eyesShown, m_gestures.frame());
}

void CharacterWindow::updateArt(const QRect &artArea)
{
    // Appearing or walking, the whole frame moves.
    if (m_scale != 1 || m_tilt != 0 || m_opacity != 1 || artArea.isEmpty() || !m_picture.isRendered())
        update();
    else
        update(artArea.translated(artOrigin() + gestureOffset()));
}

// A mask cut to the character's outline: only the body takes the pointer, and without a
// compositing window manager (where a translucent window shows black where it is transparent) the
// window stays clean.
void CharacterWindow::updateMask()
{
    if (!m_art || !windowSystemShapesInput())
        return;
    renderLayers();
    const GestureFrame *frame = m_gestures.frame();
    // Standing still, a pose's outline is kept: gestures come back to the same few.
    std::optional<QString> keep;
    if (m_scale == 1 && m_tilt == 0)
        keep = frame ? u"%1 %2 %3"_s.arg(frame->pose).arg(frame->offset.x()).arg(frame->offset.y())
                     : QString();
    // The outline stays whole while the character grows into it or shrinks away: marco's
    // compositor (MATE) keeps drawing the window within the first outline it saw while a modal
    // box is open, so an outline that grew from a quarter of the art left a 25x30 px blob there.
    shapeStageWindow(this,
                     m_outline.outline(size(), frameTransform(1), QRect(artOrigin(), m_art->size),
                                       m_picture.body(frame), m_scale > 0.01, keep));
}

void CharacterWindow::appear()
{
    if (!m_art)
        return;
    if (m_onStage && m_appear.state() != QAbstractAnimation::Running) {
        raiseStageWindow(this);
        return;
    }
    m_onStage = true;
    m_appear.stop();
    m_appear.setStartValue(m_scale < 1 && isVisible() ? m_scale : 0.0);
    m_appear.setEndValue(1.0);
    m_appear.setEasingCurve(QEasingCurve::OutBack);
    m_scale = 0.25;
    m_opacity = 0;
    m_eyesShown = Eyes::Open;
    m_blinksLeft = 0;
    updateMask();
    if (!m_away) {
        show();
        raiseStageWindow(this);
    }
    m_appear.start();
    scheduleBlink();
    m_life.start();
}

void CharacterWindow::disappear()
{
    if (!m_onStage)
        return;
    m_onStage = false;
    m_blinkTimer.stop();
    m_life.stop();
    m_gestures.end();
    m_glide.stop();
    m_appear.stop();
    m_appear.setStartValue(1.0);
    m_appear.setEndValue(0.0);
    m_appear.setEasingCurve(QEasingCurve::InBack);
    m_appear.start();
}

void CharacterWindow::moveCharacter(QPoint topLeft, bool glide)
{
    const QPoint target = topLeft - artOrigin();
    m_glide.stop();
    m_tilt = 0;
    // Just appearing: appear right there instead of walking off from where it was.
    const bool appearing =
            m_appear.state() == QAbstractAnimation::Running && m_appear.currentTime() < 120;
    // A popup of the child's window (Wayland) opens again at its new place, without gliding there.
    if (windowSystemPlacesWindows()) {
        if (target == pos())
            return;
        move(target);
        reopen();
        return;
    }
    if (!glide || !m_onStage || !isVisible() || appearing) {
        move(target);
        return;
    }
    m_glideFrom = pos();
    m_glideTo = target;
    const qreal distance = QLineF(m_glideFrom, m_glideTo).length();
    if (distance < 1)
        return;
    m_glide.setDuration(int(qBound(300.0, distance * 1.6, 1200.0)));
    m_waddleSteps = qMax(1.0, qRound(distance / 70.0) * 1.0);
    m_glide.start();
}

QRect CharacterWindow::characterRect() const
{
    if (!m_art)
        return {};
    return QRect(pos() + artOrigin(), m_art->size);
}

QPoint CharacterWindow::artOrigin() const
{
    const int artWidth = m_art ? m_art->size.width() : 0;
    const int left = qMax(margin, (m_balloonRoom.width() - artWidth) / 2);
    return { left, margin + m_balloonRoom.height() };
}

void CharacterWindow::fitToArt(QPoint artTopLeft)
{
    if (!m_art)
        return;
    const QPoint origin = artOrigin();
    m_outline.clear();
    resize(qMax(m_art->size.width() + 2 * margin, m_balloonRoom.width()),
           m_art->size.height() + origin.y() + margin);
    if (!windowSystemPlacesWindows())
        move(artTopLeft - origin);
}

void CharacterWindow::setBalloonRoom(QSize room)
{
    room = room.expandedTo(QSize(0, 0)); // (an empty QSize() is -1 × -1)
    if (room == m_balloonRoom)
        return;
    const QPoint artTopLeft = pos() + artOrigin();
    m_balloonRoom = room;
    fitToArt(artTopLeft);
    updateMask();
    update();
}

void CharacterWindow::standBeside(QWidget *host)
{
    if (!windowSystemPlacesWindows() || !host || host == m_host)
        return;
    m_host = host;
    if (!windowHandle())
        create();
    host->winId(); // (its window must be there to be the popup's parent)
    windowHandle()->setTransientParent(host->windowHandle());
    reopen();
}

namespace {
// The popups of `window` on view.
QList<QWidget *> popupsOf(const QWidget *window)
{
    QList<QWidget *> popups;
    const QList<QWidget *> children = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *c : children) {
        if (c->isWindow() && c->isVisible())
            popups.append(c);
    }
    return popups;
}
} // namespace

void CharacterWindow::reopen()
{
    if (!isVisible())
        return;
    const QList<QWidget *> popups = popupsOf(this);
    hide();
    show();
    for (QWidget *c : popups)
        c->show();
}

void CharacterWindow::setVisible(bool visible)
{
    if (!visible && windowSystemPlacesWindows()) {
        for (QWidget *c : popupsOf(this))
            c->hide();
    }
    QWidget::setVisible(visible);
}

void CharacterWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    Q_EMIT characterMoved();
}

void CharacterWindow::setAway(bool away)
{
    if (away == m_away)
        return;
    m_away = away;
    if (away) {
        m_pressAt.reset();
        m_dragging = false;
        m_life.stop();
        hide();
    } else if (m_onStage || m_appear.state() == QAbstractAnimation::Running) {
        show();
        raiseStageWindow(this);
        m_life.start();
    }
}

void CharacterWindow::mousePressEvent(QMouseEvent *event)
{
    renderLayers();
    if (event->button() != Qt::LeftButton || !m_onStage
        || !onBody(m_picture.body(m_gestures.frame()), frameTransform(), event->position(),
                   artOrigin())) {
        event->ignore();
        return;
    }
    m_pressAt = event->globalPosition();
    m_pressWindowAt = pos();
    m_dragging = false;
}

void CharacterWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF moved = event->globalPosition() - *m_pressAt;
    if (!m_dragging && moved.manhattanLength() < QApplication::startDragDistance())
        return;
    if (!m_dragging) {
        m_dragging = true;
        m_glide.stop();
        m_tilt = 0;
    }
    // A popup (Wayland) moves only when it opens again: there it goes where it is let go.
    if (!windowSystemPlacesWindows())
        move(m_pressWindowAt + moved.toPoint());
}

void CharacterWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressAt || event->button() != Qt::LeftButton)
        return;
    const QPoint moved = (event->globalPosition() - *m_pressAt).toPoint();
    m_pressAt.reset();
    if (std::exchange(m_dragging, false))
        Q_EMIT dropped(characterRect().topLeft() + (windowSystemPlacesWindows() ? moved : QPoint()));
    else
        Q_EMIT clicked();
}

// Window managers leave this window alone, but a close can still come (from the window system or
// the program): the character goes off stage, and the next Show or Speak brings it back.
void CharacterWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    goOffStage();
}

void CharacterWindow::goOffStage()
{
    const bool wasOnStage = std::exchange(m_onStage, false);
    m_pressAt.reset();
    m_dragging = false;
    m_blinkTimer.stop();
    m_life.stop();
    m_gestures.end();
    m_glide.stop();
    m_appear.stop();
    m_scale = 0;
    if (wasOnStage)
        Q_EMIT closed();
}

void CharacterWindow::setMouth(Viseme viseme)
{
    if (viseme == m_mouth)
        return;
    m_mouth = viseme;
    updateArt(m_picture.mouthArea());
}

void CharacterWindow::setEyes(Eyes eyes)
{
    if (eyes == m_eyesShown)
        return;
    m_eyesShown = eyes;
    updateArt(m_picture.eyesArea());
}

void CharacterWindow::playGesture(const QString &name, bool withSentence)
{
    const auto it =
            m_art ? m_art->gestures.constFind(name) : QHash<QString, GestureArt>::const_iterator();
    if (m_art && it != m_art->gestures.constEnd() && m_onStage)
        m_gestures.play(name, &*it, withSentence);
    else if (withSentence && !m_gestures.withSentence())
        m_gestures.end();
}

QPoint CharacterWindow::gestureOffset() const
{
    const GestureFrame *frame = m_gestures.frame();
    return frame ? frame->offset : QPoint();
}

// A new frame repaints what it changes: the parts of the art where the poses and the looks differ,
// or the whole window, cut to the new outline, when the drawing moves or its outline changes.
void CharacterWindow::gestureChanged(const GestureFrame *before)
{
    if (!m_art || !m_picture.isRendered()) {
        update();
        return;
    }
    const GestureFrame *after = m_gestures.frame();
    const QPoint from = before ? before->offset : QPoint();
    if (from != gestureOffset() || m_picture.outlineChanges(before, after)) {
        updateMask();
        // The art where it was and where it is now; the rest of the window stays empty.
        const QRect art(artOrigin(), m_art->size);
        if (m_scale == 1 && m_tilt == 0)
            update(art.translated(from) | art.translated(gestureOffset()));
        else
            update();
        return;
    }
    const QRect area = m_picture.changedArea(before, after);
    if (!area.isEmpty())
        updateArt(area);
}

int CharacterWindow::sideOfWindowInUse() const
{
    const QRect inUse = m_windowInUse ? m_windowInUse() : QRect();
    if (inUse.isEmpty())
        return 0;
    return inUse.center().x() < characterRect().center().x() ? -1 : 1;
}

void CharacterWindow::scheduleBlink()
{
    if (!m_onStage)
        return;
    m_blinkTimer.start(QRandomGenerator::global()->bounded(2200, 5600));
}

void CharacterWindow::blinkStep()
{
    // Now and then a double blink.
    if (m_eyesShown == Eyes::Open && m_blinksLeft == 0)
        m_blinksLeft = QRandomGenerator::global()->bounded(5) == 0 ? 2 : 1;
    if (m_eyesShown == Eyes::Open) {
        setEyes(Eyes::Closed);
        m_blinkTimer.start(blinkClosedMs);
        return;
    }
    setEyes(Eyes::Open);
    if (--m_blinksLeft > 0) {
        m_blinkTimer.start(120);
        return;
    }
    scheduleBlink();
}

} // namespace speech
