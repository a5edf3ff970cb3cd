/*
 * Wraps 16 bytes in an immutable, counted object and converts between raw bytes, hex text and
 * objects. The create functions return a new object on each call, while the constant lookup shares
 * one immortal object per value through a locked table. Equality and hash both use the bytes
 * alone, so separately created objects with the same value are equal. Byte order is the same
 * throughout: the first byte is the first pair of hex digits.
 */
#include "core-foundation/CFUUID.h"
#include "core-foundation/CFObject.h"
#include "core-foundation/CFStringImpl.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

struct CFUUIDImpl : cfimpl::Object {
    // An immortal object is meant for the constant table; the create functions leave the flag
    // false.
    CFUUIDImpl(const std::array<UInt8, 16>& b, bool immortal = false)
        : cfimpl::Object(cfimpl::kUUIDTypeID, immortal), bytes(b) {}
    bool equals(const cfimpl::Object& other) const override {
        return bytes == static_cast<const CFUUIDImpl&>(other).bytes;
    }
    CFHashCode hash() const override {
        CFHashCode h = 0;
        // Each byte is mixed in by position, so the same bytes in another order usually hash
        // differently.
        for (UInt8 b : bytes) h = h * 131 + b;
        return h;
    }
    const std::array<UInt8, 16> bytes;
};

namespace {

std::array<UInt8, 16> pack(UInt8 b0, UInt8 b1, UInt8 b2, UInt8 b3, UInt8 b4, UInt8 b5, UInt8 b6, UInt8 b7,
                           UInt8 b8, UInt8 b9, UInt8 b10, UInt8 b11, UInt8 b12, UInt8 b13, UInt8 b14,
                           UInt8 b15) {
    return {b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15};
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

extern "C" {

CFTypeID CFUUIDGetTypeID(void) { return cfimpl::kUUIDTypeID; }

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes b) {
    std::array<UInt8, 16> bytes;
    // The copy relies on the struct being 16 single bytes without padding, byte0 first.
    static_assert(sizeof(CFUUIDBytes) == 16);
    std::memcpy(bytes.data(), &b, 16);
    return new CFUUIDImpl(bytes);
}

CFUUIDRef CFUUIDCreateWithBytes(CFAllocatorRef, UInt8 b0, UInt8 b1, UInt8 b2, UInt8 b3, UInt8 b4, UInt8 b5,
                                UInt8 b6, UInt8 b7, UInt8 b8, UInt8 b9, UInt8 b10, UInt8 b11, UInt8 b12,
                                UInt8 b13, UInt8 b14, UInt8 b15) {
    return new CFUUIDImpl(pack(b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15));
}

CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef, UInt8 b0, UInt8 b1, UInt8 b2, UInt8 b3, UInt8 b4,
                                         UInt8 b5, UInt8 b6, UInt8 b7, UInt8 b8, UInt8 b9, UInt8 b10,
                                         UInt8 b11, UInt8 b12, UInt8 b13, UInt8 b14, UInt8 b15) {
    static std::mutex mutex;
    // Because the table is never destroyed, constants can still be looked up while static objects
    // are torn down at exit.
    static auto* table = new std::map<std::array<UInt8, 16>, const CFUUIDImpl*>();  // never freed
    const auto bytes = pack(b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15);
    // Held from the search through the insertion; otherwise two threads could each create an
    // object for the same bytes and break the promise of one object per value.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = table->find(bytes);
    if (it != table->end()) return it->second;
    const auto* u = new CFUUIDImpl(bytes, true);
    table->emplace(bytes, u);
    return u;
}

CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef, CFStringRef text) {
    char buf[64];
    // 36 characters are 32 hex digits and 4 hyphens.
    if (!CFStringGetCString(text, buf, sizeof buf, kCFStringEncodingASCII) || std::strlen(buf) != 36)
        return nullptr;
    std::array<UInt8, 16> bytes{};
    size_t n = 0;
    for (size_t i = 0; i < 36;) {
        // The hyphens split the text into groups of 8, 4, 4, 4 and 12 digits. All are even, so a
        // pair read below never spans a hyphen, and n ends at exactly 16.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (buf[i] != '-') return nullptr;
            ++i;
            continue;
        }
        int hi = hexValue(buf[i]), lo = hexValue(buf[i + 1]);
        if (hi < 0 || lo < 0) return nullptr;
        bytes[n++] = UInt8(hi * 16 + lo);
        i += 2;
    }
    return new CFUUIDImpl(bytes);
}

CFStringRef CFUUIDCreateString(CFAllocatorRef alloc, CFUUIDRef uuid) {
    const auto* u = cfimpl::cast<CFUUIDImpl>(uuid, cfimpl::kUUIDTypeID);
    if (u == nullptr) return nullptr;
    const auto& b = u->bytes;
    // Room for 36 characters and the terminator.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return CFStringCreateWithCString(alloc, buf, kCFStringEncodingASCII);
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid) {
    // Stays all zero when the cast yields no UUID, so the caller cannot tell that from a UUID of
    // zeros.
    CFUUIDBytes out{};
    const auto* u = cfimpl::cast<CFUUIDImpl>(uuid, cfimpl::kUUIDTypeID);
    if (u) std::memcpy(&out, u->bytes.data(), 16);
    return out;
}

}  // extern "C"
