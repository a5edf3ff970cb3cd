#pragma once
// Internal: the string object of the CoreFoundation stand-in.

#include "core-foundation/CFObject.h"
#include "core-foundation/CFString.h"

#include <string>

struct CFStringImpl : cfimpl::Object {
    CFStringImpl(std::u16string units, bool directAccess, bool immortal = false, bool isMutable = false);

    bool equals(const cfimpl::Object& other) const override;
    CFHashCode hash() const override;
    std::string describe() const override;

    std::u16string units;     // changes only in a mutable string
    const std::string ascii;  // filled only when every unit is ASCII and directAccess was asked for
    const bool hasDirectText; // never for a mutable string: its text moves as it grows
    const bool isMutable;
};

namespace cfimpl {
// Decodes UTF-8; false for malformed input (overlong forms, surrogates, truncation).
bool decodeUtf8(const char* bytes, size_t count, std::u16string& out);
std::string encodeUtf8(const std::u16string& units);
const CFStringImpl* asString(CFTypeRef cf);
// The string's UTF-8 bytes; empty for anything that is not a string.
inline std::string utf8(CFStringRef s) {
    const CFStringImpl* impl = asString(s);
    return impl ? encodeUtf8(impl->units) : std::string();
}
}  // namespace cfimpl
