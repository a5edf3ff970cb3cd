#include "style/RoundedPolygonLinux.h"

void* NQURoundedPolygonLinux::nativeRepresentation() const
{
    auto* path = new QPainterPath;
    walk([path](Step step, const QPointF& p, const QPointF& end) {
        switch (step) {
        case Step::MoveTo: path->moveTo(p); break;
        case Step::LineTo: path->lineTo(p); break;
        case Step::Corner: path->quadTo(p, end); break;
        case Step::End: path->closeSubpath(); break;
        default: break;
        }
    });
    return path;
}

void NQURoundedPolygonLinux::disposeRepresentation(void* representation) const
{
    delete static_cast<QPainterPath*>(representation);
}
