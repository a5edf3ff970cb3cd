/*
 * Turns encoded text into UTF-16 units and back, and builds, reads and compares strings on those
 * units. Incoming bytes pass through decodeBytes or decodeUtf8, which refuse the whole text as
 * soon as a part of it is invalid. Outgoing bytes come from encodeOne, one character at a time, so
 * measuring, converting and describing agree on what can be encoded. The constructor prepares an
 * ASCII copy where the text allows it, and CFStringGetCStringPtr later hands that copy out without
 * converting. Constant strings are shared through one process-wide table behind a mutex.
 */
#include "core-foundation/CFString.h"
#include "core-foundation/CFStringImpl.h"

#include <cstring>
#include <cwctype>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace {

bool allAscii(const std::u16string& units) {
    for (char16_t u : units)
        if (u >= 0x80) return false;
    return true;
}

// Narrows each unit to one byte, which keeps the text intact only if allAscii has accepted the
// units first.
std::string asciiText(const std::u16string& units) {
    std::string s;
    s.reserve(units.size());
    for (char16_t u : units) s.push_back(static_cast<char>(u));
    return s;
}

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Bytes of one character (one unit, or a surrogate pair starting at i) in the encoding.
// Returns the number of units consumed, 0 when the character cannot be encoded.
size_t encodeOne(const std::u16string& s, size_t i, size_t end, CFStringEncoding enc, UInt8 out[4],
                 size_t& outLen) {
    // The caller guarantees i < end and room for 4 bytes in out. outLen is set only on success, so
    // it must not be read after a return of 0.
    char16_t u = s[i];
    uint32_t cp = u;
    size_t used = 1;
    // A pair counts only if both halves lie before end; a range that cuts a pair in two leaves a
    // lone surrogate.
    if (isHighSurrogate(u) && i + 1 < end && isLowSurrogate(s[i + 1])) {
        // Each half carries 10 bits above an offset of 0x10000. For D83D DE00: 0x3D << 10 is
        // 0xF400, plus 0x200 is 0xF600, plus 0x10000 gives U+1F600.
        cp = 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00);
        used = 2;
    }
    switch (enc) {
    case kCFStringEncodingASCII:
        if (cp >= 0x80) return 0;
        out[0] = UInt8(cp);
        outLen = 1;
        return used;
    case kCFStringEncodingISOLatin1:
        if (cp >= 0x100) return 0;
        out[0] = UInt8(cp);
        outLen = 1;
        return used;
    case kCFStringEncodingUTF8:
        if (isHighSurrogate(u) && used == 1) return 0;  // lone surrogate
        if (isLowSurrogate(u)) return 0;
        // The lead byte tells the length and each following byte carries 6 bits. U+00E9 becomes C3
        // A9, U+20AC becomes E2 82 AC and U+1F600 becomes F0 9F 98 80.
        if (cp < 0x80) {
            out[0] = UInt8(cp);
            outLen = 1;
        } else if (cp < 0x800) {
            out[0] = UInt8(0xC0 | (cp >> 6));
            out[1] = UInt8(0x80 | (cp & 0x3F));
            outLen = 2;
        } else if (cp < 0x10000) {
            out[0] = UInt8(0xE0 | (cp >> 12));
            out[1] = UInt8(0x80 | ((cp >> 6) & 0x3F));
            out[2] = UInt8(0x80 | (cp & 0x3F));
            outLen = 3;
        } else {
            out[0] = UInt8(0xF0 | (cp >> 18));
            out[1] = UInt8(0x80 | ((cp >> 12) & 0x3F));
            out[2] = UInt8(0x80 | ((cp >> 6) & 0x3F));
            out[3] = UInt8(0x80 | (cp & 0x3F));
            outLen = 4;
        }
        return used;
    case kCFStringEncodingUTF16:
        // Copies a single unit in host order and reports 1 even at the start of a pair; the
        // caller's next step writes the other half. Lone surrogates therefore pass through
        // unchanged.
        std::memcpy(out, &u, 2);
        outLen = 2;
        return 1;
    default:
        // An encoding without a case above, such as UTF-32, counts as unable to encode any
        // character.
        return 0;
    }
}

// On failure out may already hold the units decoded so far, so callers must discard it when the
// result is false.
bool decodeBytes(const UInt8* bytes, CFIndex n, CFStringEncoding enc, std::u16string& out) {
    switch (enc) {
    case kCFStringEncodingUTF8:
        return cfimpl::decodeUtf8(reinterpret_cast<const char*>(bytes), size_t(n), out);
    case kCFStringEncodingASCII:
        for (CFIndex i = 0; i < n; ++i) {
            if (bytes[i] >= 0x80) return false;
            out.push_back(char16_t(bytes[i]));
        }
        return true;
    case kCFStringEncodingISOLatin1:
        for (CFIndex i = 0; i < n; ++i) out.push_back(char16_t(bytes[i]));
        return true;
    case kCFStringEncodingUTF16: {
        // An odd byte count cannot be whole 16-bit units.
        if (n % 2) return false;
        size_t start = 0;
        char16_t first = 0;
        if (n >= 2) std::memcpy(&first, bytes, 2);
        if (first == 0xFEFF) start = 2;  // a byte-order mark in host order is dropped
        for (CFIndex i = CFIndex(start); i < n; i += 2) {
            char16_t u;
            std::memcpy(&u, bytes + i, 2);
            out.push_back(u);
        }
        return true;
    }
    case kCFStringEncodingUTF16LE:
        if (n % 2) return false;
        for (CFIndex i = 0; i < n; i += 2) {
            // Built from single bytes, low byte first, so the result does not depend on the host's
            // byte order: 41 00 gives 0x0041.
            const char16_t u = char16_t(bytes[i] | (bytes[i + 1] << 8));
            if (i == 0 && u == 0xFEFF) continue;
            out.push_back(u);
        }
        return true;
    default:
        return false;
    }
}

// Folds one unit to one unit, so case-insensitive comparison can walk both strings in step. Above
// ASCII the result depends on the C locale in force.
char16_t foldCase(char16_t u) {
    if (u < 0x80) return (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
    return char16_t(std::towlower(wint_t(u)));
}

}  // namespace

// The ASCII test reads units, not u, which has been moved from by then; units must therefore be
// declared ahead of ascii and hasDirectText. The separate flag is needed because an empty ascii
// could mean either an empty string or no direct text. A mutable string gets no direct text, since
// later changes would leave the copy stale.
CFStringImpl::CFStringImpl(std::u16string u, bool directAccess, bool immortalObject, bool mutableString)
    : cfimpl::Object(cfimpl::kStringTypeID, immortalObject),
      units(std::move(u)),
      ascii(directAccess && !mutableString && allAscii(units) ? asciiText(units) : std::string()),
      hasDirectText(directAccess && !mutableString && allAscii(units)),
      isMutable(mutableString) {}

std::string CFStringImpl::describe() const { return cfimpl::encodeUtf8(units); }

bool CFStringImpl::equals(const cfimpl::Object& other) const {
    // The cast is unchecked: the caller must already know that other is a string.
    return units == static_cast<const CFStringImpl&>(other).units;
}

CFHashCode CFStringImpl::hash() const { return std::hash<std::u16string>()(units); }

namespace cfimpl {

bool decodeUtf8(const char* bytes, size_t count, std::u16string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < count) {
        uint32_t c = p[i];
        size_t extra;
        // The smallest code point that needs this length. It serves to reject overlong forms: C0
        // 80 decodes to 0, below 0x80.
        uint32_t minimum;
        if (c < 0x80) {
            out.push_back(char16_t(c));
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, minimum = 0x80, c &= 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, minimum = 0x800, c &= 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, minimum = 0x10000, c &= 0x07;
        } else {
            return false;
        }
        // Checked before the following bytes are read. With count 2, the lead byte E2 at i = 0
        // needs index 2, and 0 + 2 >= 2 fails.
        if (i + extra >= count) return false;  // truncated sequence
        for (size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        // Surrogate code points are refused as well, so decoded text holds surrogates only as the
        // proper pairs pushed below.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
        i += extra + 1;
    }
    return true;
}

// Cannot fail: what encodeOne refuses is replaced, so a description exists even for text with
// broken pairs.
std::string encodeUtf8(const std::u16string& units) {
    std::string s;
    UInt8 buf[4];
    size_t len = 0;
    for (size_t i = 0; i < units.size();) {
        size_t used = encodeOne(units, i, units.size(), kCFStringEncodingUTF8, buf, len);
        if (used == 0) {  // lone surrogate: U+FFFD
            s += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        s.append(reinterpret_cast<const char*>(buf), len);
        i += used;
    }
    return s;
}

const CFStringImpl* asString(CFTypeRef cf) { return cast<CFStringImpl>(cf, kStringTypeID); }

}  // namespace cfimpl

extern "C" {

CFTypeID CFStringGetTypeID(void) { return cfimpl::kStringTypeID; }

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean) {
    if (numBytes < 0 || (bytes == nullptr && numBytes > 0)) return nullptr;
    std::u16string units;
    if (!decodeBytes(bytes, numBytes, encoding, units)) return nullptr;
    return new CFStringImpl(std::move(units), true);
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding) {
    if (cStr == nullptr) return nullptr;
    return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8*>(cStr), CFIndex(std::strlen(cStr)),
                                   encoding, false);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
    if (numChars < 0 || (chars == nullptr && numChars > 0)) return nullptr;
    return new CFStringImpl(std::u16string(reinterpret_cast<const char16_t*>(chars), size_t(numChars)), true);
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef str) {
    const auto* s = cfimpl::asString(str);
    if (s == nullptr) return nullptr;
    // Builds a new object with its own units, so later changes to a mutable source do not reach
    // the copy.
    return new CFStringImpl(s->units, true);
}

CFStringRef CFStringMakeConstantString(const char* utf8) {
    static std::mutex mutex;
    // Created on the first call, so constants can be made while other files' static objects are
    // still being initialized, as kCFStreamPropertyDataWritten is.
    static auto* table = new std::unordered_map<std::string, const CFStringImpl*>();  // never freed
    if (utf8 == nullptr) return nullptr;
    // Held from lookup to insertion; otherwise two threads could each create an object for the
    // same text and break the one-object rule.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = table->find(utf8);
    if (it != table->end()) return it->second;
    std::u16string units;
    if (!cfimpl::decodeUtf8(utf8, std::strlen(utf8), units)) return nullptr;
    const auto* s = new CFStringImpl(std::move(units), true, true);
    table->emplace(utf8, s);
    return s;
}

CFIndex CFStringGetLength(CFStringRef str) {
    const auto* s = cfimpl::asString(str);
    return s ? CFIndex(s->units.size()) : 0;
}

UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex idx) {
    const auto* s = cfimpl::asString(str);
    // The 0 for a bad index looks the same as a real U+0000 in the string; callers who care must
    // check the length.
    if (s == nullptr || idx < 0 || size_t(idx) >= s->units.size()) return 0;
    return s->units[size_t(idx)];
}

void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar* buffer) {
    const auto* s = cfimpl::asString(str);
    if (s == nullptr || buffer == nullptr || range.location < 0 || range.length < 0 ||
        size_t(range.location + range.length) > s->units.size())
        return;
    std::memcpy(buffer, s->units.data() + range.location, size_t(range.length) * sizeof(UniChar));
}

const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding encoding) {
    const auto* s = cfimpl::asString(str);
    if (s == nullptr || !s->hasDirectText) return nullptr;
    if (encoding != kCFStringEncodingUTF8 && encoding != kCFStringEncodingASCII) return nullptr;
    // The pointer belongs to the string and is valid only as long as the string lives.
    return s->ascii.c_str();
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    CFIndex per;
    switch (encoding) {
    // Three is enough for UTF-8: a single unit needs at most 3 bytes, and a surrogate pair needs 4
    // for its two units.
    case kCFStringEncodingUTF8: per = 3; break;
    case kCFStringEncodingUTF16: per = 2; break;
    case kCFStringEncodingUTF32: per = 4; break;
    default: per = 1; break;
    }
    // Dividing the limit avoids overflowing in the test itself. A negative length gives
    // kCFNotFound too.
    if (length < 0 || length > std::numeric_limits<CFIndex>::max() / per) return kCFNotFound;
    return length * per;
}

CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding encoding, UInt8 lossByte, Boolean,
                         UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen) {
    const auto* s = cfimpl::asString(str);
    CFIndex used = 0;
    CFIndex converted = 0;
    if (s != nullptr && range.location >= 0 && range.length >= 0 &&
        size_t(range.location + range.length) <= s->units.size()) {
        size_t i = size_t(range.location);
        const size_t end = size_t(range.location + range.length);
        while (i < end) {
            UInt8 tmp[4];
            size_t len = 0;
            size_t units = encodeOne(s->units, i, end, encoding, tmp, len);
            if (units == 0) {
                if (lossByte == 0) break;
                tmp[0] = lossByte;
                len = 1;
                // A whole pair is replaced by one loss byte, so U+1F600 in ASCII with '?' gives 1
                // byte but counts as 2 units.
                units = (isHighSurrogate(s->units[i]) && i + 1 < end && isLowSurrogate(s->units[i + 1])) ? 2 : 1;
            }
            if (buffer != nullptr) {
                // Tested per character, so a multi-byte sequence is not cut in the middle. Without
                // a buffer, maxBufLen plays no part.
                if (used + CFIndex(len) > maxBufLen) break;
                std::memcpy(buffer + used, tmp, len);
            }
            used += CFIndex(len);
            i += units;
            converted += CFIndex(units);
        }
    }
    // Written even when the string or range was refused; both counts are then 0.
    if (usedBufLen) *usedBufLen = used;
    return converted;
}

CFStringEncoding CFStringGetSystemEncoding(void) { return kCFStringEncodingUTF8; }

Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    const auto* s = cfimpl::asString(str);
    if (s == nullptr || buffer == nullptr || bufferSize <= 0) return false;
    CFIndex used = 0;
    CFIndex length = CFIndex(s->units.size());
    // One byte is held back for the terminator: "abc" fits a 4-byte buffer, while with 3 bytes
    // only 2 units convert and the call fails. Loss byte 0 makes an unencodable character stop the
    // conversion, which the count below then shows.
    CFIndex n = CFStringGetBytes(str, CFRangeMake(0, length), encoding, 0, false,
                                 reinterpret_cast<UInt8*>(buffer), bufferSize - 1, &used);
    if (n != length) {
        // Wipes the partial text, so a caller who ignores the result sees an empty string.
        buffer[0] = '\0';
        return false;
    }
    buffer[used] = '\0';
    return true;
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options) {
    const auto* sa = cfimpl::asString(a);
    const auto* sb = cfimpl::asString(b);
    // Two non-strings compare equal, and a non-string sorts before a string.
    if (sa == nullptr || sb == nullptr) return sa == sb ? kCFCompareEqualTo : (sa ? kCFCompareGreaterThan : kCFCompareLessThan);
    const bool fold = options & kCFCompareCaseInsensitive;
    const size_t n = std::min(sa->units.size(), sb->units.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = fold ? foldCase(sa->units[i]) : sa->units[i];
        char16_t y = fold ? foldCase(sb->units[i]) : sb->units[i];
        // Order follows unit values, not code points or language rules: U+1F600 starts with D83D
        // and so sorts before U+FF01.
        if (x != y) return x < y ? kCFCompareLessThan : kCFCompareGreaterThan;
    }
    // With a common prefix the shorter string comes first, as "ab" before "abc".
    if (sa->units.size() == sb->units.size()) return kCFCompareEqualTo;
    return sa->units.size() < sb->units.size() ? kCFCompareLessThan : kCFCompareGreaterThan;
}

}  // extern "C"
