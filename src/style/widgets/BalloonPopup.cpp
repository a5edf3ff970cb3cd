/*
 * Computes the balloon's outline and the room it needs. visualMargins() widens the side facing the
 * anchor by the arrow's length, and contentsPath() subtracts the contents margins again to find
 * the body's edge, then puts the arrow in the strip left over. Both have to work from the same
 * placement.
 */
#include "style/widgets/BalloonPopup.h"

#include "style/RoundedPolygon.h"

#include <algorithm>
#include <cmath>

NQUBalloonPopup::NQUBalloonPopup(QWidget* parent, Qt::WindowFlags flags) : NQUPopup(parent, flags) {}

void NQUBalloonPopup::setBalloonGeometry(const _geometry& geometry)
{
    m_geometry = geometry;
    const int s = geometry.sideMargin;
    setContentsWidgetMargins(QMargins(s, s, s, s));
}

QMargins NQUBalloonPopup::visualMargins(_anchor placement) const
{
    // With sideMargin 10 and arrowLength 8, Below gives a top margin of 18 and 10 on the other
    // sides. The arrow's length loses its fraction here.
    QMargins m = contentsWidgetMargins();
    const int arrow = int(m_geometry.arrowLength);
    switch (placement) {
    case Below: m.setTop(m.top() + arrow); break;
    case Above: m.setBottom(m.bottom() + arrow); break;
    case RightOf: m.setLeft(m.left() + arrow); break;
    case LeftOf: m.setRight(m.right() + arrow); break;
    }
    return m;
}

double NQUBalloonPopup::arrowBaseWidth(_anchor placement) const
{
    if (m_geometry.arrowBase > 0)
        return m_geometry.arrowBase;
    const QRect anchor = anchorRect();
    if (anchor.isValid()) {
        const double side = isVerticalPlacement(placement) ? anchor.width() : anchor.height();
        if (side > 0)
            return side;
    }
    return m_geometry.arrowLength;
}

int NQUBalloonPopup::realAnchorThickness(_anchor placement) const
{
    // Half the base is rounded up, so a base of 15 adds 8.
    return int(double(NQUPopup::realAnchorThickness(placement)) + std::ceil(arrowBaseWidth(placement) / 2));
}

std::unique_ptr<NQURoundedPolygon> NQUBalloonPopup::contentsPath(bool grow) const
{
    const double g = grow ? 1.0 : 0.0;
    const _anchor placement = effectiveAnchorPlacement();
    const QMargins m = visualMargins(placement);
    const QMargins cm = contentsWidgetMargins();
    // The difference of the margins is the arrow's length on the facing side and 0 elsewhere. For
    // Below, a length of 8 and a 100 by 60 popup, the body runs from (0, 8) to (99, 59); growing
    // moves each edge out by 1.
    const double l = (m.left() - cm.left()) - g;
    const double t = (m.top() - cm.top()) - g;
    const double r = (width() - 1 - (m.right() - cm.right())) + g;
    const double b = (height() - 1 - (m.bottom() - cm.bottom())) + g;
    // The anchor point is in global coordinates, the vertices in the widget's own.
    const QPointF a = QPointF(mapFromGlobal(realAnchorPt(placement)));
    const double hb = arrowBaseWidth(placement) * 0.5 + g;
    const double tip = std::max(m_geometry.arrowTipRadius - g, 0.0);

    auto polygon = NQURoundedPolygon::createNative();
    polygon->radius = m_geometry.cornerRadius + g;
    auto& v = polygon->vertices;
    // Points run clockwise on screen from the top left, so the arrow is listed in the direction
    // its side is walked: left to right on top, right to left at the bottom. Another order would
    // make the outline cross itself.
    v.push_back({QPointF(l, t)});
    if (placement == Below)
        v.insert(v.end(), {{QPointF(a.x() - hb, t), 0}, {QPointF(a.x(), a.y() - g), tip}, {QPointF(a.x() + hb, t), 0}});
    v.push_back({QPointF(r, t)});
    if (placement == LeftOf)
        v.insert(v.end(), {{QPointF(r, a.y() - hb), 0}, {QPointF(a.x() + g, a.y()), tip}, {QPointF(r, a.y() + hb), 0}});
    v.push_back({QPointF(r, b)});
    if (placement == Above)
        v.insert(v.end(), {{QPointF(a.x() + hb, b), 0}, {QPointF(a.x(), a.y() + g), tip}, {QPointF(a.x() - hb, b), 0}});
    v.push_back({QPointF(l, b)});
    if (placement == RightOf)
        v.insert(v.end(), {{QPointF(l, a.y() + hb), 0}, {QPointF(a.x() - g, a.y()), tip}, {QPointF(l, a.y() - hb), 0}});
    return polygon;
}
