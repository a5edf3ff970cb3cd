#pragma once
// Points, sizes and rectangles in points (double precision, origin bottom left).

struct NSPoint {
    double x = 0;
    double y = 0;
};
struct NSSize {
    double width = 0;
    double height = 0;
};
struct NSRect {
    NSPoint origin;
    NSSize size;
};
using CGRect = NSRect;
using CGSize = NSSize;

inline NSRect NSMakeRect(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }
inline NSSize NSMakeSize(double w, double h) { return {w, h}; }
constexpr NSRect NSZeroRect{};
