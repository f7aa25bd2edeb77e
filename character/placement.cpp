// SPDX-License-Identifier: GPL-3.0-or-later
// Where the character and its balloon go on the desktop (see placement.h): plain geometry.
#include "character/placement.h"

#include "desktop/screenarea.h"

#include <array>
#include <limits>
#include <optional>
#include <tuple>

namespace speech {

namespace {

// The tail leaves the balloon this far at least from a corner, clear of the rounding.
constexpr int tailRoom = 26;
// How finely a too-small screen is searched for the place that covers the fewest controls.
constexpr int searchStep = 8;

qint64 overlapArea(const QRect &a, const QRect &b)
{
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

qint64 distance2(QPoint a, QPoint b)
{
    const qint64 dx = a.x() - b.x(), dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

// The positions along one axis that a sweep over [from, to] looks at: every step and the end.
QList<int> sweep(int from, int to)
{
    QList<int> at;
    for (int v = from; v < to; v += searchStep)
        at.append(v);
    at.append(qMax(from, to));
    return at;
}

} // namespace

QPoint placeDragged(const StageLayout &layout, QSize character, QPoint dropped)
{
    return keepWithin(layout.area, character, dropped);
}

QPoint placeTouching(const QRect &frame, QSize size, QPoint origin, QPoint at)
{
    if (frame.isEmpty() || size.isEmpty())
        return at;
    return { qBound(frame.left() - size.width() + 1 + origin.x(), at.x(), frame.right() + origin.x()),
             qBound(frame.top() - size.height() + 1 + origin.y(), at.y(), frame.bottom() + origin.y()) };
}

QPoint placeCharacter(const StageLayout &layout, QSize character, QPoint request)
{
    const QRect &area = layout.area;
    const QRect &window = layout.window;
    const QPoint asked = keepWithin(area, character, request);
    if (window.isEmpty() || !QRect(asked, character).intersects(window))
        return asked;

    // The nearest place beside the window: left of it, right of it, above or below, each moved
    // along the window's side as little as the screen needs.
    const std::array<QPoint, 4> beside = {
        QPoint(window.left() - stageGap - character.width(), asked.y()),
        QPoint(window.right() + 1 + stageGap, asked.y()),
        QPoint(asked.x(), window.top() - stageGap - character.height()),
        QPoint(asked.x(), window.bottom() + 1 + stageGap),
    };
    std::optional<QPoint> best;
    for (QPoint p : beside) {
        p = keepWithin(area, character, p);
        if (QRect(p, character).intersects(window))
            continue;
        if (!best || distance2(p, asked) < distance2(*best, asked))
            best = p;
    }
    if (best)
        return *best;

    // The screen is too small for both: the window's controls win. The character goes where it
    // covers the fewest of them, then the least of them, then the least of the window, then
    // where it is nearest to the place asked.
    using Cost = std::tuple<int, qint64, qint64, qint64>;
    Cost bestCost{ std::numeric_limits<int>::max(), 0, 0, 0 };
    QPoint bestAt = asked;
    const QList<int> xs = sweep(area.left(), area.left() + area.width() - character.width());
    const QList<int> ys = sweep(area.top(), area.top() + area.height() - character.height());
    for (int y : ys) {
        for (int x : xs) {
            const QRect r(QPoint(x, y), character);
            int hit = 0;
            qint64 covered = 0;
            for (const QRect &c : layout.controls) {
                if (const qint64 a = overlapArea(r, c)) {
                    ++hit;
                    covered += a;
                }
            }
            const Cost cost{ hit, covered, overlapArea(r, window), distance2(r.topLeft(), asked) };
            if (cost < bestCost) {
                bestCost = cost;
                bestAt = r.topLeft();
            }
        }
    }
    return bestAt;
}

QPoint balloonTarget(const QRect &character, BalloonSide side)
{
    // The head is the upper half of the art; the tail reaches a little over its outline.
    const int headY = character.top() + character.height() * 27 / 100;
    const int inset = character.width() / 5;
    switch (side) {
    case BalloonSide::Above: return { character.center().x(), character.top() + 8 };
    case BalloonSide::Left: return { character.left() + inset, headY };
    case BalloonSide::Right: return { character.right() - inset, headY };
    case BalloonSide::Below: return { character.center().x(), character.bottom() - 8 };
    }
    return character.center();
}

namespace {

// The side and the slide along it where the balloon fits best: on the screen first, then covering
// the fewest of the window's controls, then the least of the window, then in the order of the
// sides and slides.
BalloonPlace bestPlace(const StageLayout &layout, const QRect &character, QSize body, int tail)
{
    const QRect &area = layout.area;
    using Cost = std::tuple<bool, qint64, qint64, int, int>;
    std::optional<Cost> bestCost;
    BalloonPlace best;
    const std::array<BalloonSide, 4> order = { BalloonSide::Above, BalloonSide::Left,
                                               BalloonSide::Right, BalloonSide::Below };
    for (int rank = 0; rank < int(order.size()); ++rank) {
        const BalloonSide side = order[rank];
        const bool vertical = side == BalloonSide::Above || side == BalloonSide::Below;
        const QSize whole = vertical ? QSize(body.width(), body.height() + tail)
                                     : QSize(body.width() + tail, body.height());
        const QPoint target = balloonTarget(character, side);
        // The balloon slides along the character's side as far as the tail can still leave it
        // clear of the corners: centred on the target, or pushed to either end of that range.
        const int length = vertical ? whole.width() : whole.height();
        const int along = vertical ? target.x() : target.y();
        const int room = qMin(tailRoom, length / 2);
        const std::array<int, 3> starts = { along - length / 2, along - length + room, along - room };
        for (int slide = 0; slide < int(starts.size()); ++slide) {
            QPoint topLeft;
            switch (side) {
            case BalloonSide::Above:
                topLeft = { starts[slide], target.y() - whole.height() };
                break;
            case BalloonSide::Below: topLeft = { starts[slide], target.y() }; break;
            case BalloonSide::Left: topLeft = { target.x() - whole.width(), starts[slide] }; break;
            case BalloonSide::Right: topLeft = { target.x(), starts[slide] }; break;
            }
            // Along the side it may move to stay on the screen, as long as the tail still fits.
            const QPoint onScreen = keepWithin(area, whole, topLeft);
            const int lo = along - length + room, hi = along - room;
            if (vertical)
                topLeft.setX(qBound(lo, onScreen.x(), hi));
            else
                topLeft.setY(qBound(lo, onScreen.y(), hi));
            const QRect r(topLeft, whole);
            qint64 onControls = 0;
            for (const QRect &c : layout.controls)
                onControls += overlapArea(r, c);
            const Cost cost{ !area.contains(r), onControls, overlapArea(r, layout.window), rank, slide };
            if (!bestCost || cost < *bestCost) {
                bestCost = cost;
                best.side = side;
                best.rect = r;
            }
        }
    }
    return best;
}

// Nowhere it fits whole: it is kept on the screen all the same, the tail as near the head as the
// balloon then allows.
void pointTail(BalloonPlace &best, const QRect &character, const QRect &area)
{
    best.rect.moveTopLeft(keepWithin(area, best.rect.size(), best.rect.topLeft()));
    const QPoint target = balloonTarget(character, best.side) - best.rect.topLeft();
    const int w = best.rect.width(), h = best.rect.height();
    const int roomX = qMin(tailRoom, w / 2), roomY = qMin(tailRoom, h / 2);
    switch (best.side) {
    case BalloonSide::Above: best.tip = { qBound(roomX, target.x(), w - roomX), h - 1 }; break;
    case BalloonSide::Below: best.tip = { qBound(roomX, target.x(), w - roomX), 0 }; break;
    case BalloonSide::Left: best.tip = { w - 1, qBound(roomY, target.y(), h - roomY) }; break;
    case BalloonSide::Right: best.tip = { 0, qBound(roomY, target.y(), h - roomY) }; break;
    }
}

} // namespace

BalloonPlace placeBalloon(const StageLayout &layout, const QRect &character, QSize body, int tail)
{
    BalloonPlace best = bestPlace(layout, character, body, tail);
    pointTail(best, character, layout.area);
    return best;
}

} // namespace speech
