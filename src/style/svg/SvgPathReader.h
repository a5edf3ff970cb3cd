// The outlines of an SVG's drawn shapes as painter paths: path data (every command, arcs
// included) and the basic shapes, turned into cubic segments with the transforms of the
// element and its ancestors and the viewBox applied; every subpath closed.
// Threads: any; plain functions of the tree.
#pragma once

#include "style/svg/SvgDocument.h"

#include <QList>
#include <QPainterPath>

class NQUSvgPathReader {
public:
    // One path per drawn shape that has points, in document order.
    static QList<QPainterPath> paths(const NQUSvgDocument& svg);
    // A transform attribute ("translate(1 2) rotate(45)"); identity where it cannot be read.
    static QTransform transform(const QString& text);
};
