// SPDX-License-Identifier: GPL-3.0-or-later
// The speech balloon: its shape and tail, the words drawn as they are said, where it goes beside
// the character, and what it tells assistive technology.
#include "character/balloon.h"

#include "character/balloontext.h"
#include "character/windowsystem.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBitmap>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QGlyphRun>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLine>

#include <utility>

namespace speech {

// What the character says, for assistive technology: a notification without a name of its own
// (Orca speaks a notification's name before its text) holding one label with the sentence, made
// one line (announcedText: Orca speaks and brailles the label's text as it stands). Neither draws
// anything: the balloon shows the sentence to the eye. It is shown only by Balloon::say, once per
// sentence, and hidden whenever the balloon goes, so that the balloon coming back into view says
// nothing twice.
class BalloonAnnouncement : public QWidget
{
    Q_OBJECT
public:
    explicit BalloonAnnouncement(QWidget *balloon) : QWidget(balloon), m_text(new Text(this))
    {
        setObjectName(QStringLiteral("balloonAnnouncement"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 1, 1);
        m_text->setGeometry(0, 0, 1, 1);
        m_text->setTextFormat(Qt::PlainText);
        hide();
    }
    void announce(const QString &text)
    {
        hide();
        m_text->setText(text);
        show();
    }

private:
    class Text : public QLabel
    {
    public:
        using QLabel::QLabel;

    protected:
        void paintEvent(QPaintEvent *) override { }
    };
    Text *m_text;
};

namespace {
class AnnouncementAccessible : public QAccessibleWidget
{
public:
    explicit AnnouncementAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::Notification) { }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QString() : QAccessibleWidget::text(t);
    }
};
QAccessibleInterface *announcementAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1StringView(BalloonAnnouncement::staticMetaObject.className()) && object
        && object->isWidgetType())
        return new AnnouncementAccessible(static_cast<QWidget *>(object));
    return nullptr;
}
} // namespace

namespace {
constexpr int padding = 12;
constexpr int tailHeight = 18;
constexpr int radius = 14;
constexpr qreal border = 2.5;
constexpr int maxTextWidth = 250;
// Room around the text's pictures for what a glyph draws beyond its box.
constexpr int textMargin = 3;
// The largest balloon (pixels) kept as pictures: a few lines of text take a few hundred kB.
constexpr int largestCachedArea = 400 * 300;

const QColor paper(0xff, 0xfd, 0xf3);
// What has been said in near-black, what is still to come in a mid grey-green: lighter at a
// glance (3:1 between the two), yet a child reads it (4.9:1 on the paper; text wants 4.5:1).
const QColor ink(0x1f, 0x2a, 0x1f);
const QColor waitingInk(0x66, 0x73, 0x66);
const QColor edge(0x2f, 0x6b, 0x33);
} // namespace

namespace {
// Under Wayland a program cannot place its windows on the desktop: the compositor puts each
// top-level where it likes, and a balloon of its own would float far from the character. A tool
// tip of the character's window is a popup placed relative to it, so there the balloon is one.
bool tipOfCharacter(const QWidget *character)
{
    return character && windowSystemPlacesWindows();
}
Qt::WindowFlags balloonFlags(const QWidget *character)
{
    Qt::WindowFlags flags = stageWindowFlagsHere() | Qt::WindowTransparentForInput;
    if (tipOfCharacter(character))
        flags = (flags & ~Qt::WindowFlags(Qt::WindowType_Mask)) | Qt::ToolTip;
    return flags;
}
} // namespace

Balloon::Balloon(QWidget *character)
    : QWidget(tipOfCharacter(character) ? character : nullptr, balloonFlags(character))
{
    // (Before the first announcement is made: assistive technology keeps the first interface it
    // is given for a widget.)
    static const bool accessibleAnnouncement =
            (QAccessible::installFactory(announcementAccessible), true);
    Q_UNUSED(accessibleAnnouncement);
    m_announcement = new BalloonAnnouncement(this);
    setObjectName(QStringLiteral("speechBalloon"));
    // For tools that list windows; a screen reader reads the text being said instead.
    setWindowTitle(QStringLiteral("Balão"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setPixelSize(17);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    m_linger.setSingleShot(true);
    connect(&m_linger, &QTimer::timeout, this, &Balloon::dismiss);
    m_announceLater.setSingleShot(true);
    connect(&m_announceLater, &QTimer::timeout, this, &Balloon::announceNow);
    // Taken off the screen by another program: away until the next sentence, in a new window if
    // its window is gone.
    watchWindowLoss(this, [this](bool destroyed) {
        if (destroyed) {
            destroy();
            clearMask();
            m_shapedAs = {};
        }
        dismiss();
    });
}

Balloon::~Balloon() = default;

void Balloon::say(const QString &text, const QRect &character, const StageLayout &layout)
{
    m_linger.stop();
    announceNow(); // the sentence before is told first
    m_text = text;
    m_shown = balloonShownText(text); // same length: positions in the text stay valid
    m_revealed = 0;
    setAccessibleName(announcedText(text));
    layOut();
    place(character, layout);
    m_up = true;
    if (!m_away && characterOnView()) {
        show();
        raiseStageWindow(this);
    }
    m_announced = false;
    announce();
    update();
}

void Balloon::layOut()
{
    // The same words again (a calculator key said twice): the same lines and pictures.
    if (m_layout && m_layout->text() == m_shown)
        return;
    m_waitingText = m_inkText = QPixmap();
    m_layout = std::make_unique<QTextLayout>(m_shown, font());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    m_layout->setTextOption(option);
    // First with the widest line allowed, then again as narrow as the longest line, so that the
    // lines are centred in a balloon that fits them.
    for (int pass = 0; pass < 2; ++pass) {
        // (+1: the widest line must fit again, whatever rounding the layout does.)
        const qreal width = pass == 0 ? maxTextWidth : qMax<qreal>(24, m_textSize.width() + 1);
        m_layout->beginLayout();
        qreal y = 0, widest = 0;
        while (true) {
            QTextLine line = m_layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
            widest = qMax(widest, line.naturalTextWidth());
        }
        m_layout->endLayout();
        // The lines are centred within the line width: that is the width of the text.
        m_textSize = QSizeF(pass == 0 ? qCeil(widest) : width, qCeil(y));
    }
}

QSize Balloon::room(int lines) const
{
    const int textHeight = qCeil(QFontMetricsF(font()).height() * lines) + 1;
    return { maxTextWidth + 2 * padding + 4 + 2, textHeight + 2 * padding + 4 + tailHeight };
}

void Balloon::place(const QRect &character, const StageLayout &layout)
{
    const QSize body(int(m_textSize.width()) + 2 * padding + 4,
                     int(m_textSize.height()) + 2 * padding + 4);
    // A popup of the character's window shows whole only within that window, which keeps room
    // for it above the head: there it stays.
    StageLayout within;
    if (parentWidget())
        within.area = parentWidget()->geometry();
    const BalloonPlace at = placeBalloon(parentWidget() ? within : layout, character, body, tailHeight);
    // Another side or another tail is another picture, also when the size stays the same.
    if (at.side != m_side || at.tip != m_tip) {
        m_paper = QPixmap();
        update();
    }
    m_side = at.side;
    m_tip = at.tip;
    // A popup is placed relative to the character's window when it opens, and stays there.
    const bool reopen = parentWidget() && isVisible() && at.rect != geometry();
    if (reopen) {
        m_announcement->hide();
        hide();
    }
    setGeometry(at.rect);
    if (reopen)
        show();
    if (!windowSystemShapesInput())
        return;
    // The outline as the window's shape, for desktops without a compositing window manager; made
    // again only when the outline changes.
    const QRect shapedAs(m_tip, size());
    if (shapedAs == m_shapedAs && m_shapedSide == m_side)
        return;
    QImage shape(size(), QImage::Format_ARGB32);
    shape.fill(Qt::transparent);
    QPainter p(&shape);
    p.setPen(QPen(Qt::black, border + 2));
    p.setBrush(Qt::black);
    p.drawPath(outline());
    p.end();
    shapeStageWindow(this, QBitmap::fromImage(shape.createAlphaMask()));
    // (Where the shape goes to the window system's window, it takes once there is one.)
    if (windowSystemIsX11() || windowHandle()) {
        m_shapedAs = shapedAs;
        m_shapedSide = m_side;
    }
}

void Balloon::follow(const QRect &character, const StageLayout &layout)
{
    if (m_up)
        place(character, layout);
}

// The balloon's body: the whole window but the tail's strip on the side facing the character.
QRectF Balloon::bodyRect() const
{
    QRectF body(2, 2, width() - 4, height() - 4);
    switch (m_side) {
    case BalloonSide::Above: body.setBottom(body.bottom() - tailHeight); break;
    case BalloonSide::Below: body.setTop(body.top() + tailHeight); break;
    case BalloonSide::Left: body.setRight(body.right() - tailHeight); break;
    case BalloonSide::Right: body.setLeft(body.left() + tailHeight); break;
    }
    return body;
}

QPainterPath Balloon::outline() const
{
    const QRectF body = bodyRect();
    QPainterPath path;
    path.addRoundedRect(body, radius, radius);
    // The tail drawn once, in the frame of the side it leaves from: `along` the body's edge and
    // `out` of it towards the character.
    const bool vertical = m_side == BalloonSide::Above || m_side == BalloonSide::Below;
    const qreal base = vertical ? m_tip.x() + 4 : m_tip.y() + 4;
    const qreal reach = vertical
            ? qAbs(m_tip.y() - (m_side == BalloonSide::Above ? body.bottom() : body.top()))
            : qAbs(m_tip.x() - (m_side == BalloonSide::Left ? body.right() : body.left()));
    auto at = [&](qreal along, qreal out) -> QPointF {
        switch (m_side) {
        case BalloonSide::Above: return { base + along, body.bottom() + out };
        case BalloonSide::Below: return { base + along, body.top() - out };
        case BalloonSide::Left: return { body.right() + out, base + along };
        case BalloonSide::Right: return { body.left() - out, base + along };
        }
        return {};
    };
    QPainterPath tail;
    tail.moveTo(at(-12, -1));
    tail.quadTo(at(-4, tailHeight * 0.3), at(-4, reach));
    tail.quadTo(at(2, tailHeight * 0.5), at(11, -1));
    tail.closeSubpath();
    return path.united(tail);
}

void Balloon::reveal(qsizetype position)
{
    position = qBound<qsizetype>(0, position, m_text.size());
    if (position <= m_revealed)
        return;
    // Only the lines that hold the newly said words are drawn again.
    QRectF changed;
    if (m_layout) {
        for (int i = 0; i < m_layout->lineCount(); ++i) {
            const QTextLine line = m_layout->lineAt(i);
            if (line.textStart() < position && line.textStart() + line.textLength() > m_revealed)
                changed |= line.naturalTextRect();
        }
    }
    m_revealed = position;
    if (changed.isEmpty())
        update();
    else
        update(changed.translated(textOrigin()).toAlignedRect().adjusted(-2, -2, 2, 2));
}

QPointF Balloon::textOrigin() const
{
    const QRectF body = bodyRect();
    return QPointF(body.left() + (body.width() - m_textSize.width()) / 2.0, body.top() + padding);
}

void Balloon::finish()
{
    reveal(m_text.size());
    m_linger.start(lingerMs);
}

void Balloon::dismiss()
{
    m_linger.stop();
    m_up = false;
    // (Not told at the last moment: a screen reader reads the text of a notification still on
    // view.)
    m_announceLater.stop();
    m_toAnnounce.clear();
    m_announcement->hide();
    hide();
}

void Balloon::setAway(bool away)
{
    if (away == m_away)
        return;
    m_away = away;
    if (away) {
        // Not told yet: told when the balloon is back.
        if (m_announceLater.isActive()) {
            m_announceLater.stop();
            m_toAnnounce.clear();
            m_announced = false;
        }
        m_announcement->hide();
        hide();
    } else if (m_up && characterOnView()) {
        show();
        raiseStageWindow(this);
        announce(); // a sentence begun while away is told now
    }
}

// A popup of the character's window (Wayland) opens only on it: without it, the window system
// would take it for a window of its own.
bool Balloon::characterOnView() const
{
    return !parentWidget() || parentWidget()->isVisible();
}

void Balloon::announce()
{
    if (m_announced || m_away || !isVisible())
        return;
    m_announced = true;
    m_toAnnounce = announcedText(m_text);
    m_announceLater.start(announceDelayMs);
}

void Balloon::announceNow()
{
    m_announceLater.stop();
    if (!m_toAnnounce.isNull())
        m_announcement->announce(std::exchange(m_toAnnounce, QString()));
}

void Balloon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A balloon as long as a pasted page is drawn as it is: its pictures would take megabytes.
    if (width() * height() > largestCachedArea) {
        m_paper = m_waitingText = m_inkText = QPixmap();
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        drawPaper(p);
        if (m_layout) {
            QTextLayout::FormatRange said;
            said.start = 0;
            said.length = int(m_revealed);
            said.format.setForeground(ink);
            p.setPen(waitingInk);
            m_layout->draw(&p, textOrigin(), { said });
        }
        return;
    }
    const qreal ratio = devicePixelRatioF();
    if (m_paper.size() != size() * ratio) {
        m_paper = QPixmap(size() * ratio);
        m_paper.setDevicePixelRatio(ratio);
        m_paper.fill(Qt::transparent);
        QPainter pp(&m_paper);
        pp.setRenderHint(QPainter::Antialiasing);
        drawPaper(pp);
    }
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawPixmap(0, 0, m_paper);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    if (!m_layout)
        return;
    // The whole text in the waiting ink, and what has been said in full ink: each drawn once, at
    // its first showing, so that a new word costs copies of pixels only.
    const QPointF origin = textOrigin();
    if (m_waitingText.isNull()) {
        m_waitingText = renderText(waitingInk);
        m_inkText = renderText(ink);
    }
    const QPointF textAt = origin - QPointF(textMargin, textMargin);
    p.drawPixmap(textAt, m_waitingText);
    if (m_revealed > 0) {
        QRegion said;
        for (const QGlyphRun &run : m_layout->glyphRuns(0, int(m_revealed)))
            said += run.boundingRect().translated(origin).toAlignedRect().adjusted(-1, -1, 1, 1);
        p.setClipRegion(said, Qt::IntersectClip);
        p.drawPixmap(0, 0, m_paper);
        p.drawPixmap(textAt, m_inkText);
    }
}

void Balloon::drawPaper(QPainter &p) const
{
    p.setPen(QPen(edge, border, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(paper);
    p.drawPath(outline());
}

QPixmap Balloon::renderText(const QColor &color) const
{
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap((m_textSize + QSizeF(2 * textMargin, 2 * textMargin)).toSize() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(color);
    m_layout->draw(&p, QPointF(textMargin, textMargin));
    return pixmap;
}

} // namespace speech

#include "balloon.moc"
