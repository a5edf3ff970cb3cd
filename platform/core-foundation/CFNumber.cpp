/*
 * Boxes booleans and numbers as immutable CF objects. Creation copies the caller's bytes into
 * either a 64-bit integer or a double and remembers the requested type, so later reads convert
 * from that one widened value and not from the original width. The public functions first pass
 * their argument through cfimpl::cast, so a null or an object of another type gives false, 0 or a
 * null result. The two booleans are static immortal objects, which retain and release leave alone.
 */
#include "core-foundation/CFNumber.h"
#include "core-foundation/CFObject.h"

#include <cmath>
#include <cstring>

struct CFBooleanImpl : cfimpl::Object {
    explicit CFBooleanImpl(bool v) : cfimpl::Object(cfimpl::kBooleanTypeID, true), value(v) {}
    const bool value;
};

struct CFNumberImpl : cfimpl::Object {
    CFNumberImpl(CFNumberType t, bool isFloat, int64_t i, double d)
        : cfimpl::Object(cfimpl::kNumberTypeID), type(t), isFloat(isFloat), intValue(i), floatValue(d) {}
    bool equals(const cfimpl::Object& other) const override {
        const auto& o = static_cast<const CFNumberImpl&>(other);
        // Two integers are compared as integers because doubles merge neighbours above 2^53:
        // 9007199254740993 would equal 9007199254740992. A mixed pair is compared as doubles, so
        // integer 3 equals 3.0.
        if (!isFloat && !o.isFloat) return intValue == o.intValue;
        return value() == o.value();
    }
    // Equal numbers need equal hashes across both representations, so a float hashes by its
    // integer part: 3.0 and integer 3 both give 3. 3.5 gives 3 as well, which is only a collision.
    CFHashCode hash() const override { return CFHashCode(isFloat ? int64_t(floatValue) : intValue); }
    double value() const { return isFloat ? floatValue : double(intValue); }

    const CFNumberType type;
    const bool isFloat;
    const int64_t intValue;
    const double floatValue;
};

namespace {

const CFBooleanImpl gTrue(true);
const CFBooleanImpl gFalse(false);

bool isFloatType(CFNumberType t) {
    return t == kCFNumberFloat32Type || t == kCFNumberFloat64Type || t == kCFNumberFloatType ||
           t == kCFNumberDoubleType;
}

// Gives the byte width of an integer type; 0 marks a float or unknown type, which callers treat as
// unsupported.
size_t intWidth(CFNumberType t) {
    switch (t) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType: return 1;
    case kCFNumberSInt16Type:
    case kCFNumberShortType: return 2;
    case kCFNumberSInt32Type:
    case kCFNumberIntType: return 4;
    case kCFNumberSInt64Type:
    case kCFNumberLongType:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType: return 8;
    default: return 0;
    }
}

// Stores the low bytes even when the value does not fit, and reports whether it survived: 300 as
// int8_t stores 44 and returns false. The copy by memcpy puts no alignment demand on out.
template <typename T>
bool storeInt(int64_t v, void* out) {
    T t = static_cast<T>(v);
    std::memcpy(out, &t, sizeof t);
    return int64_t(t) == v;
}

}  // namespace

extern "C" {

const CFBooleanRef kCFBooleanTrue = &gTrue;
const CFBooleanRef kCFBooleanFalse = &gFalse;

CFTypeID CFBooleanGetTypeID(void) { return cfimpl::kBooleanTypeID; }

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    const auto* b = cfimpl::cast<CFBooleanImpl>(boolean, cfimpl::kBooleanTypeID);
    return b && b->value;
}

CFTypeID CFNumberGetTypeID(void) { return cfimpl::kNumberTypeID; }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr) {
    if (valuePtr == nullptr) return nullptr;
    if (type == kCFNumberFloat32Type || type == kCFNumberFloatType) {
        float f;
        std::memcpy(&f, valuePtr, sizeof f);
        return new CFNumberImpl(type, true, 0, f);
    }
    if (type == kCFNumberFloat64Type || type == kCFNumberDoubleType) {
        double d;
        std::memcpy(&d, valuePtr, sizeof d);
        return new CFNumberImpl(type, true, 0, d);
    }
    int64_t v = 0;
    switch (intWidth(type)) {
    // The signed temporaries matter: widening them to 64 bits keeps the sign, so the byte 0xFF
    // becomes -1 and not 255.
    case 1: { int8_t x; std::memcpy(&x, valuePtr, 1); v = x; break; }
    case 2: { int16_t x; std::memcpy(&x, valuePtr, 2); v = x; break; }
    case 4: { int32_t x; std::memcpy(&x, valuePtr, 4); v = x; break; }
    case 8: { int64_t x; std::memcpy(&x, valuePtr, 8); v = x; break; }
    default: return nullptr;
    }
    return new CFNumberImpl(type, false, v, 0.0);
}

CFNumberType CFNumberGetType(CFNumberRef number) {
    const auto* n = cfimpl::cast<CFNumberImpl>(number, cfimpl::kNumberTypeID);
    return n ? n->type : 0;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
    const auto* n = cfimpl::cast<CFNumberImpl>(number, cfimpl::kNumberTypeID);
    return n && n->isFloat;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr) {
    const auto* n = cfimpl::cast<CFNumberImpl>(number, cfimpl::kNumberTypeID);
    if (n == nullptr || valuePtr == nullptr) return false;
    if (isFloatType(type)) {
        const double d = n->value();
        if (type == kCFNumberFloat32Type || type == kCFNumberFloatType) {
            float f = float(d);
            std::memcpy(valuePtr, &f, sizeof f);
            return n->isFloat ? double(f) == d : double(f) == d;
        }
        std::memcpy(valuePtr, &d, sizeof d);
        return n->isFloat || double(int64_t(d)) == d;
    }
    int64_t v = n->intValue;
    bool exact = true;
    if (n->isFloat) {
        const double d = n->floatValue;
        // The bound lies just under 2^63 (about 9.223e18), which keeps the cast to int64_t
        // defined. 2.5 stores 2 and is inexact; NaN, infinities and larger magnitudes store 0 and
        // are inexact.
        exact = std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18;
        v = std::isfinite(d) && std::fabs(d) < 9.2e18 ? int64_t(d) : 0;
    }
    switch (intWidth(type)) {
    // storeInt stands left of && so that the value is stored even when exact is already false.
    case 1: return storeInt<int8_t>(v, valuePtr) && exact;
    case 2: return storeInt<int16_t>(v, valuePtr) && exact;
    case 4: return storeInt<int32_t>(v, valuePtr) && exact;
    case 8: return storeInt<int64_t>(v, valuePtr) && exact;
    default: return false;
    }
}

}  // extern "C"
