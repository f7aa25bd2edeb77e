#include "balloon.h"

#include "balloontext.h"
#include "stagewindow.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLine>

namespace speech {

namespace {
constexpr int padding = 12;
constexpr int tailHeight = 18;
constexpr int radius = 14;
constexpr qreal border = 2.5;
constexpr int maxTextWidth = 250;
// How far the tail reaches down over the top of the character's head.
constexpr int overlap = 8;

const QColor paper(0xff, 0xfd, 0xf3);
const QColor ink(0x1f, 0x2a, 0x1f);
const QColor faintInk(0xa9, 0xb5, 0xa9);
const QColor edge(0x2f, 0x6b, 0x33);
} // namespace

Balloon::Balloon(QWidget *parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                  | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("speechBalloon"));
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
}

Balloon::~Balloon() = default;

void Balloon::say(const QString &text, const QRect &character)
{
    m_linger.stop();
    m_text = text;
    m_shown = BalloonShownText(text); // same length: positions in the text stay valid
    m_revealed = 0;
    setAccessibleName(text);
    layOut();
    place(character);
    show();
    raiseStageWindow(this);
    update();
}

void Balloon::layOut()
{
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

void Balloon::place(const QRect &character)
{
    const QSize body(int(m_textSize.width()) + 2 * padding, int(m_textSize.height()) + 2 * padding);
    const QSize whole(body.width() + 4, body.height() + tailHeight + 4);
    QScreen *screen = QGuiApplication::screenAt(character.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);

    // Above the head if there is room, else below the feet.
    int y = character.top() + overlap - whole.height();
    m_tailUp = y < area.top();
    if (m_tailUp)
        y = character.bottom() - overlap;
    int x = character.center().x() - whole.width() / 2;
    x = qBound(area.left(), x, qMax(area.left(), area.right() - whole.width()));
    // The tail points at the head, as far as the balloon's round corners allow.
    m_tailX = qBound(radius + 12, character.center().x() - x, whole.width() - radius - 12);

    setGeometry(QRect(QPoint(x, y), whole));
    if (!windowSystemIsX11())
        return;
    // The outline as the window's shape, for desktops without a compositing window manager.
    QImage shape(size(), QImage::Format_ARGB32);
    shape.fill(Qt::transparent);
    QPainter p(&shape);
    p.setPen(QPen(Qt::black, border + 2));
    p.setBrush(Qt::black);
    p.drawPath(outline());
    p.end();
    setMask(QBitmap::fromImage(shape.createAlphaMask()));
}

void Balloon::follow(const QRect &character)
{
    if (isVisible())
        place(character);
}

QPainterPath Balloon::outline() const
{
    const qreal top = m_tailUp ? tailHeight + 2 : 2;
    const QRectF body(2, top, width() - 4, height() - tailHeight - 4);
    QPainterPath path;
    path.addRoundedRect(body, radius, radius);
    QPainterPath tail;
    const qreal tx = m_tailX;
    if (m_tailUp) {
        tail.moveTo(tx - 11, body.top() + 1);
        tail.quadTo(tx - 2, body.top() - tailHeight * 0.5, tx + 4, 1);
        tail.quadTo(tx + 4, body.top() - tailHeight * 0.3, tx + 12, body.top() + 1);
    } else {
        tail.moveTo(tx - 12, body.bottom() - 1);
        tail.quadTo(tx - 4, body.bottom() + tailHeight * 0.3, tx - 4, height() - 1);
        tail.quadTo(tx + 2, body.bottom() + tailHeight * 0.5, tx + 11, body.bottom() - 1);
    }
    tail.closeSubpath();
    return path.united(tail);
}

void Balloon::reveal(qsizetype position)
{
    position = qBound<qsizetype>(0, position, m_text.size());
    if (position <= m_revealed)
        return;
    m_revealed = position;
    update();
}

void Balloon::finish()
{
    reveal(m_text.size());
    m_linger.start(lingerMs);
}

void Balloon::dismiss()
{
    m_linger.stop();
    hide();
}

void Balloon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(QPen(edge, border, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(paper);
    p.drawPath(outline());

    if (!m_layout)
        return;
    const qreal top = (m_tailUp ? tailHeight + 2 : 2) + padding;
    // The whole text faint, and what has been said drawn over it in full ink.
    QTextLayout::FormatRange said;
    said.start = 0;
    said.length = int(m_revealed);
    said.format.setForeground(ink);
    p.setPen(faintInk);
    m_layout->draw(&p, QPointF((width() - m_textSize.width()) / 2.0, top), {said});
}

} // namespace speech
