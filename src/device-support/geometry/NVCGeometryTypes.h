// Positions, sizes and rectangles of the engine, each in a floating-point and an integer
// variant, with their texts, size parsing, the point-in-rectangle test and the conversion of
// the floating-point types to and from TJSON.
//
// Threads: values and pure functions; any thread (the texts and JSON allocate).
#pragma once

#include <cstdint>
#include <string>

class TJSON;

struct NVCPoint {
    double x = 0;
    double y = 0;
    // "(x, y)" with 2 significant digits: (1920, 1080) prints as (1.9e+03, 1.1e+03).
    std::string toString() const;
};

struct NVCSize {
    double width = 0;
    double height = 0;
    // "(WxH)", 2 significant digits while the width is below 100, else 6.
    std::string toString() const;
};

struct NVCRect {
    NVCPoint origin;
    NVCSize size;
    // "{" origin ", " size "}"
    std::string toString() const;
};

struct NVCPointInteger {
    int32_t x = 0;
    int32_t y = 0;
};

struct NVCSizeInteger {
    int32_t width = 0;
    int32_t height = 0;
    // "1920x1080"
    std::string toString() const;
    // Reads two numbers from text such as "1920 x 1080", "(1920, 1080)" or "w1920h1080"; every
    // non-digit run separates, so minus signs are dropped. Sets the size only on success.
    bool InitWithString(const std::string& text);
};

struct NVCRectInteger {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    // Both edges are inside: x <= p.x <= x + width, y <= p.y <= y + height.
    bool IsPointInRect(const NVCPointInteger& point) const;
};

// Conversions to and from the JSON forms {"x","y"}, {"width","height"}, {"pos","size"}; a
// missing or non-numeric member reads as 0.
class CNvcRectHelper {
public:
    static NVCPoint NvcPoint_FromJson(const TJSON& json);
    static NVCSize NvcSize_FromJson(const TJSON& json);
    static NVCRect NvcRect_FromJson(const TJSON& json);
    static TJSON NvcPoint_ToJson(const NVCPoint& point);
    static TJSON NvcSize_ToJson(const NVCSize& size);
    static TJSON NvcRect_ToJson(const NVCRect& rect);
};
