// The Linux platform variant: the native path is a heap QPainterPath made by the same walk
// as qtPath() and closed at the end, as a window mask wants it.
// Threads: as NQURoundedPolygon.
#pragma once

#include "style/RoundedPolygon.h"

class NQURoundedPolygonLinux : public NQURoundedPolygon {
public:
    // A new QPainterPath*; release it with disposeRepresentation.
    void* nativeRepresentation() const override;
    void disposeRepresentation(void* representation) const override;
};
