#pragma once
// UTF-8 text of a CoreFoundation string, for the stand-in's own sources (not a platform call).
// Any thread.

#include "core-foundation/CFString.h"

#include <string>
#include <vector>

namespace CoreAudioInternal {

// Empty for a null string or one that does not convert.
inline std::string toUtf8(CFStringRef s) {
    if (s == nullptr) return {};
    if (const char* p = CFStringGetCStringPtr(s, kCFStringEncodingUTF8)) return p;
    std::vector<char> buf(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8)) + 1);
    return CFStringGetCString(s, buf.data(), CFIndex(buf.size()), kCFStringEncodingUTF8) ? std::string(buf.data())
                                                                                          : std::string();
}

}  // namespace CoreAudioInternal
