// A closed outline from corner points, each corner with its own rounding radius (a negative
// vertex radius takes the polygon's radius; 0 or less is sharp). A corner never uses more
// than half of an adjacent edge. Pop-ups paint and hit-test qtPath(); the platform form
// (nativeRepresentation) is what a window mask takes.
// Threads: plain data; any thread, one at a time.
#pragma once

#include <QPainterPath>
#include <QPointF>

#include <memory>
#include <vector>

class NQURoundedPolygon {
public:
    struct Vertex {
        QPointF point;
        double radius = -1.0;
    };

    virtual ~NQURoundedPolygon();

    // A polygon of the platform's variant: no vertices, radius -1 (so sharp corners until
    // the caller sets one).
    static std::unique_ptr<NQURoundedPolygon> createNative();

    // Empty for fewer than three vertices.
    QPainterPath qtPath() const;
    // A new platform path owned by the caller; give it back to disposeRepresentation.
    virtual void* nativeRepresentation() const = 0;
    virtual void disposeRepresentation(void* representation) const = 0;

    std::vector<Vertex> vertices;
    double radius = -1.0;

protected:
    enum class Step { Begin, MoveTo, LineTo, Corner, End };
    // The one walk both outputs share: corner steps are quadratic curves whose control point
    // is the vertex itself.
    template <typename Sink>
    void walk(Sink&& sink) const;
    QPointF towards(std::size_t from, std::size_t to) const;
};

template <typename Sink>
void NQURoundedPolygon::walk(Sink&& sink) const
{
    const std::size_t n = vertices.size();
    sink(Step::Begin, QPointF(), QPointF());
    if (n >= 3) {
        const QPointF start = towards(0, 1);
        sink(Step::MoveTo, start, QPointF());
        sink(Step::LineTo, towards(1, 0), QPointF());
        for (std::size_t i = 1; i < n; ++i) {
            const std::size_t next = (i + 1) % n;
            sink(Step::Corner, vertices[i].point, towards(i, next));
            sink(Step::LineTo, towards(next, i), QPointF());
        }
        sink(Step::Corner, vertices[0].point, start);
    }
    sink(Step::End, QPointF(), QPointF());
}
