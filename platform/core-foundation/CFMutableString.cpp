// Mutable strings, Pascal strings, external representations, substrings, search and numeric
// values of the CoreFoundation stand-in.
#include "core-foundation/CFData.h"
#include "core-foundation/CFString.h"
#include "core-foundation/CFStringImpl.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cwctype>
#include <string>

namespace {

CFStringImpl* asMutable(CFMutableStringRef s) {
    const auto* impl = cfimpl::asString(s);
    return impl && impl->isMutable ? const_cast<CFStringImpl*>(impl) : nullptr;
}

// Units of bytes in the encoding, through the immutable constructor; false when not decodable.
bool decode(const UInt8* bytes, CFIndex length, CFStringEncoding encoding, std::u16string& out) {
    CFStringRef s = CFStringCreateWithBytes(nullptr, bytes, length, encoding, false);
    if (s == nullptr) return false;
    out = cfimpl::asString(s)->units;
    CFRelease(s);
    return true;
}

bool rangeInside(const CFStringImpl* s, CFRange range) {
    return range.location >= 0 && range.length >= 0 && size_t(range.location) <= s->units.size() &&
           size_t(range.length) <= s->units.size() - size_t(range.location);
}

char16_t fold(char16_t u) {
    if (u < 0x80) return (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
    return char16_t(std::towlower(wint_t(u)));
}

bool sameAt(const std::u16string& text, size_t at, const std::u16string& part, bool caseless) {
    if (at + part.size() > text.size()) return false;
    for (size_t i = 0; i < part.size(); ++i) {
        const char16_t a = text[at + i], b = part[i];
        if (caseless ? fold(a) != fold(b) : a != b) return false;
    }
    return true;
}

// The leading number of the text, after white space, as ASCII.
std::string leadingNumberText(CFStringRef str) {
    const auto* s = cfimpl::asString(str);
    std::string text;
    if (s == nullptr) return text;
    size_t i = 0;
    while (i < s->units.size() && s->units[i] < 0x80 && std::isspace(int(s->units[i]))) ++i;
    for (; i < s->units.size() && s->units[i] < 0x80; ++i) text.push_back(char(s->units[i]));
    return text;
}

}  // namespace

extern "C" {

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param pStr, CFStringEncoding encoding) {
    if (pStr == nullptr) return nullptr;
    return CFStringCreateWithBytes(alloc, pStr + 1, CFIndex(pStr[0]), encoding, false);
}

Boolean CFStringGetPascalString(CFStringRef str, StringPtr buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    const auto* s = cfimpl::asString(str);
    if (s == nullptr || buffer == nullptr || bufferSize < 1) return false;
    const CFIndex room = bufferSize - 1 < 255 ? bufferSize - 1 : 255;
    CFIndex used = 0;
    const CFIndex length = CFIndex(s->units.size());
    if (CFStringGetBytes(str, CFRangeMake(0, length), encoding, 0, false, buffer + 1, room, &used) != length) {
        buffer[0] = 0;
        return false;
    }
    buffer[0] = UInt8(used);
    return true;
}

CFDataRef CFStringCreateExternalRepresentation(CFAllocatorRef alloc, CFStringRef str, CFStringEncoding encoding,
                                               UInt8 lossByte) {
    const auto* s = cfimpl::asString(str);
    if (s == nullptr) return nullptr;
    const CFIndex length = CFIndex(s->units.size());
    CFIndex size = 0;
    if (CFStringGetBytes(str, CFRangeMake(0, length), encoding, lossByte, true, nullptr, 0, &size) != length)
        return nullptr;
    std::string bytes(size_t(size), '\0');
    CFStringGetBytes(str, CFRangeMake(0, length), encoding, lossByte, true, reinterpret_cast<UInt8*>(bytes.data()),
                     size, &size);
    return CFDataCreate(alloc, reinterpret_cast<const UInt8*>(bytes.data()), size);
}

CFStringRef CFStringCreateFromExternalRepresentation(CFAllocatorRef alloc, CFDataRef data, CFStringEncoding encoding) {
    if (data == nullptr || CFGetTypeID(data) != CFDataGetTypeID()) return nullptr;
    return CFStringCreateWithBytes(alloc, CFDataGetBytePtr(data), CFDataGetLength(data), encoding, true);
}

CFStringRef CFStringCreateWithSubstring(CFAllocatorRef alloc, CFStringRef str, CFRange range) {
    const auto* s = cfimpl::asString(str);
    if (s == nullptr || !rangeInside(s, range)) return nullptr;
    return CFStringCreateWithCharacters(alloc, reinterpret_cast<const UniChar*>(s->units.data() + range.location),
                                        range.length);
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex maxLength) {
    if (maxLength < 0) return nullptr;
    return new CFStringImpl(std::u16string(), false, false, true);
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex maxLength, CFStringRef str) {
    const auto* s = cfimpl::asString(str);
    if (s == nullptr || maxLength < 0) return nullptr;
    return new CFStringImpl(s->units, false, false, true);
}

void CFStringAppend(CFMutableStringRef str, CFStringRef appended) {
    CFStringImpl* s = asMutable(str);
    const auto* a = cfimpl::asString(appended);
    if (s == nullptr || a == nullptr) return;
    s->units += a->units;  // also right when a is s itself: the operand is copied first
}

void CFStringAppendCharacters(CFMutableStringRef str, const UniChar* chars, CFIndex numChars) {
    CFStringImpl* s = asMutable(str);
    if (s == nullptr || chars == nullptr || numChars <= 0) return;
    s->units.append(reinterpret_cast<const char16_t*>(chars), size_t(numChars));
}

void CFStringAppendPascalString(CFMutableStringRef str, ConstStr255Param pStr, CFStringEncoding encoding) {
    CFStringImpl* s = asMutable(str);
    std::u16string units;
    if (s == nullptr || pStr == nullptr || !decode(pStr + 1, CFIndex(pStr[0]), encoding, units)) return;
    s->units += units;
}

void CFStringAppendCString(CFMutableStringRef str, const char* cStr, CFStringEncoding encoding) {
    CFStringImpl* s = asMutable(str);
    std::u16string units;
    if (s == nullptr || cStr == nullptr ||
        !decode(reinterpret_cast<const UInt8*>(cStr), CFIndex(std::char_traits<char>::length(cStr)), encoding, units))
        return;
    s->units += units;
}

void CFStringAppendFormatAndArguments(CFMutableStringRef str, CFDictionaryRef formatOptions, CFStringRef format,
                                      va_list arguments) {
    if (asMutable(str) == nullptr) return;
    CFStringRef text = CFStringCreateWithFormatAndArguments(nullptr, formatOptions, format, arguments);
    if (text == nullptr) return;
    CFStringAppend(str, text);
    CFRelease(text);
}

void CFStringAppendFormat(CFMutableStringRef str, CFDictionaryRef formatOptions, CFStringRef format, ...) {
    va_list arguments;
    va_start(arguments, format);
    CFStringAppendFormatAndArguments(str, formatOptions, format, arguments);
    va_end(arguments);
}

CFRange CFStringFind(CFStringRef str, CFStringRef toFind, CFStringCompareFlags options) {
    const auto* s = cfimpl::asString(str);
    const auto* f = cfimpl::asString(toFind);
    if (s == nullptr || f == nullptr || f->units.empty() || f->units.size() > s->units.size())
        return CFRangeMake(kCFNotFound, 0);
    const bool caseless = options & kCFCompareCaseInsensitive;
    for (size_t at = 0; at + f->units.size() <= s->units.size(); ++at)
        if (sameAt(s->units, at, f->units, caseless)) return CFRangeMake(CFIndex(at), CFIndex(f->units.size()));
    return CFRangeMake(kCFNotFound, 0);
}

Boolean CFStringHasPrefix(CFStringRef str, CFStringRef prefix) {
    const auto* s = cfimpl::asString(str);
    const auto* p = cfimpl::asString(prefix);
    return s && p && !p->units.empty() && sameAt(s->units, 0, p->units, false);
}

Boolean CFStringHasSuffix(CFStringRef str, CFStringRef suffix) {
    const auto* s = cfimpl::asString(str);
    const auto* p = cfimpl::asString(suffix);
    return s && p && !p->units.empty() && p->units.size() <= s->units.size() &&
           sameAt(s->units, s->units.size() - p->units.size(), p->units, false);
}

SInt32 CFStringGetIntValue(CFStringRef str) {
    std::string text = leadingNumberText(str);
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    long long v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error == std::errc::result_out_of_range) return text[0] == '-' ? INT_MIN : INT_MAX;
    if (error != std::errc()) return 0;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return SInt32(v);
}

// The decimal point is always ".", whatever the process's locale.
double CFStringGetDoubleValue(CFStringRef str) {
    std::string text = leadingNumberText(str);
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    double v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    return error == std::errc() ? v : 0.0;
}

}  // extern "C"
