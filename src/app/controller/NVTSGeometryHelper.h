// Gaps and overlaps of integer rectangles (right = left + width - 1).
// Threads: any.
#pragma once

#include <QPoint>
#include <QRect>

class NVTSGeometryHelper {
public:
    // Positive when b lies right of (below) a, negative when left of (above), 0 when the
    // extents meet or overlap.
    static QPoint GetHVMinimalDistance(const QRect& a, const QRect& b);
    static bool OverlapVertically(const QRect& a, const QRect& b);
    static bool OverlapHorizontally(const QRect& a, const QRect& b);
};
