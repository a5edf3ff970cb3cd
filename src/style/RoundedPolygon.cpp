#include "style/RoundedPolygon.h"

#include "style/RoundedPolygonLinux.h"

#include <QLineF>

#include <algorithm>

NQURoundedPolygon::~NQURoundedPolygon() = default;

std::unique_ptr<NQURoundedPolygon> NQURoundedPolygon::createNative()
{
    return std::make_unique<NQURoundedPolygonLinux>();
}

QPointF NQURoundedPolygon::towards(std::size_t from, std::size_t to) const
{
    const Vertex& a = vertices[from];
    const QPointF b = vertices[to].point;
    const double r = a.radius < 0 ? radius : a.radius;
    // A NaN radius fails this test too: a sharp corner.
    if (!(r > 0))
        return a.point;
    const double d = QLineF(a.point, b).length();
    const double t = d > 0 ? std::min(0.5, r / d) : 0.5;
    return (1 - t) * a.point + t * b;
}

QPainterPath NQURoundedPolygon::qtPath() const
{
    QPainterPath path;
    walk([&path](Step step, const QPointF& p, const QPointF& end) {
        switch (step) {
        case Step::MoveTo: path.moveTo(p); break;
        case Step::LineTo: path.lineTo(p); break;
        case Step::Corner: path.quadTo(p, end); break;
        default: break;
        }
    });
    return path;
}
