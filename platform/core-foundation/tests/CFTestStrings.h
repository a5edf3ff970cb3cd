#pragma once
// Strings in and out of the stand-in for the core-foundation tests.

#include "core-foundation/CoreFoundation.h"

#include <string>
#include <vector>

namespace cftest {

// A new string (the caller releases it).
inline CFStringRef str(const char* utf8) { return CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8); }

inline std::string toUtf8(CFStringRef s) {
    std::vector<char> buf(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8)) + 1);
    if (!CFStringGetCString(s, buf.data(), CFIndex(buf.size()), kCFStringEncodingUTF8)) return "<failed>";
    return buf.data();
}

}  // namespace cftest
