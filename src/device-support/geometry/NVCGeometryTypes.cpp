/*
 * Turns geometry values into text and JSON and back, and tests points against rectangles. The
 * rectangle functions build on those for points and sizes, so a change to either form also changes
 * the rectangle's. Parsing a size from free text is the step that reports failure; it normalises
 * the text with two regular expressions before it reads any number.
 */
#include "device-support/geometry/NVCGeometryTypes.h"

#include "portable-core/json/TJSON.h"
#include "portable-core/log/DebugPrint.h"

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <sstream>

std::string NVCPoint::toString() const
{
    std::ostringstream out;
    out.precision(2);
    out << "(" << x << ", " << y << ")";
    return out.str();
}

std::string NVCSize::toString() const
{
    std::ostringstream out;
    // The width alone picks the precision: 50 by 1080 prints as (50x1.1e+03), 1920 by 1080 as
    // (1920x1080).
    out.precision(width < 100 ? 2 : 6);  // NaN is not below 100
    out << "(" << width << "x" << height << ")";
    return out.str();
}

std::string NVCRect::toString() const
{
    return "{" + origin.toString() + ", " + size.toString() + "}";
}

std::string NVCSizeInteger::toString() const
{
    return std::to_string(width) + "x" + std::to_string(height);
}

bool NVCSizeInteger::InitWithString(const std::string& text)
{
    static const std::regex kWhiteSpace("\\s+");
    static const std::regex kNonDigits("\\D+");
    // White space goes before the other separators become blanks, so "19 20x1080" reads as 1920
    // and 1080, while "1920 1080" joins into one number and fails.
    const std::string compact = std::regex_replace(text, kWhiteSpace, "");
    const std::string numbers = std::regex_replace(compact, kNonDigits, " ");
    // The shortest text with two numbers is "1 2", three characters; anything shorter fails here
    // without the assertion below.
    if (numbers.size() < 3)
        return false;
    // Two decimal numbers as "%d %d" reads them; a number beyond 32 bits fails instead of
    // wrapping.
    const char* p = numbers.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // fail a good text.
    errno = 0;
    const long long w = std::strtoll(p, &end, 10);
    const bool first = end != p;
    p = end;
    const long long h = std::strtoll(p, &end, 10);
    const bool second = first && end != p;
    // ERANGE catches numbers beyond 64 bits, the comparisons those between 32 and 64 bits. No
    // lower bound is needed, since the minus signs are already gone.
    if (!second || errno == ERANGE || w > INT32_MAX || h > INT32_MAX) {
        dbgCheckAssertion(false, "InitWithString", __FILE__, __LINE__);
        return false;
    }
    width = int32_t(w);
    height = int32_t(h);
    return true;
}

bool NVCRectInteger::IsPointInRect(const NVCPointInteger& point) const
{
    // Widened so that a rectangle at the edge of the range does not overflow.
    return x <= point.x && int64_t(point.x) <= int64_t(x) + width && y <= point.y &&
           int64_t(point.y) <= int64_t(y) + height;
}

NVCPoint CNvcRectHelper::NvcPoint_FromJson(const TJSON& json)
{
    return NVCPoint{json.GetObject("x").GetDouble(), json.GetObject("y").GetDouble()};
}

NVCSize CNvcRectHelper::NvcSize_FromJson(const TJSON& json)
{
    return NVCSize{json.GetObject("width").GetDouble(), json.GetObject("height").GetDouble()};
}

NVCRect CNvcRectHelper::NvcRect_FromJson(const TJSON& json)
{
    return NVCRect{NvcPoint_FromJson(json.GetObject("pos")), NvcSize_FromJson(json.GetObject("size"))};
}

TJSON CNvcRectHelper::NvcPoint_ToJson(const NVCPoint& point)
{
    TJSON json;
    json.Add("x", TJSON::TJSONDouble(point.x));
    json.Add("y", TJSON::TJSONDouble(point.y));
    return json;
}

TJSON CNvcRectHelper::NvcSize_ToJson(const NVCSize& size)
{
    TJSON json;
    json.Add("width", TJSON::TJSONDouble(size.width));
    json.Add("height", TJSON::TJSONDouble(size.height));
    return json;
}

TJSON CNvcRectHelper::NvcRect_ToJson(const NVCRect& rect)
{
    TJSON json;
    json.Add("pos", NvcPoint_ToJson(rect.origin));
    json.Add("size", NvcSize_ToJson(rect.size));
    return json;
}
