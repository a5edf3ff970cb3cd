#include "app/controller/NVTSGeometryHelper.h"

namespace {
int gap(int aFirst, int aLast, int bFirst, int bLast)
{
    if (bFirst - aLast > 0)
        return bFirst - aLast;
    if (aFirst - bLast > 0)
        return bLast - aFirst;
    return 0;
}
}  // namespace

QPoint NVTSGeometryHelper::GetHVMinimalDistance(const QRect& a, const QRect& b)
{
    return {gap(a.left(), a.right(), b.left(), b.right()), gap(a.top(), a.bottom(), b.top(), b.bottom())};
}

bool NVTSGeometryHelper::OverlapVertically(const QRect& a, const QRect& b)
{
    return a.bottom() > b.top() && b.bottom() > a.top();
}

bool NVTSGeometryHelper::OverlapHorizontally(const QRect& a, const QRect& b)
{
    return a.right() > b.left() && b.right() > a.left();
}
