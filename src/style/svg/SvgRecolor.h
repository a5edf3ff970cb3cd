// The recolouring pre-pass over an SVG's XML tree: each drawn shape takes the colours of its
// id's entry, else of the empty key. A fill or stroke that is plain or absent (inherited
// paint resolved) becomes the colour with its alpha; gradients and patterns stay.
// Threads: any; works on the caller's tree only.
#pragma once

#include "style/svg/SvgImageUtils.h"

#include <QDomDocument>

class NQUSvgRecolor {
public:
    // False when the map changes nothing (empty).
    static bool apply(QDomDocument& dom, const NQUSvgImageUtils::ColorMap& colors);
    // Whether element is a shape that is drawn (not inside defs, clip paths, masks, ...).
    static bool isDrawnShape(const QDomElement& element);
    // The drawn shapes under element, in document order.
    static void collectShapes(const QDomElement& element, QList<QDomElement>& shapes);
};
