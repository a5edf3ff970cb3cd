#include "core-foundation/CFData.h"
#include "core-foundation/CFObject.h"

#include <cstring>
#include <vector>

struct CFDataImpl : cfimpl::Object {
    CFDataImpl(std::vector<UInt8> b, bool isMutable, CFIndex capacity)
        : cfimpl::Object(cfimpl::kDataTypeID), bytes(std::move(b)), isMutable(isMutable), capacity(capacity) {}
    bool equals(const cfimpl::Object& other) const override {
        return bytes == static_cast<const CFDataImpl&>(other).bytes;
    }
    CFHashCode hash() const override {
        CFHashCode h = 14695981039346656037ull;
        for (UInt8 b : bytes) h = (h ^ b) * 1099511628211ull;
        return h;
    }
    std::vector<UInt8> bytes;
    const bool isMutable;
    const CFIndex capacity;  // 0: no limit
};

namespace {
const CFDataImpl* asData(CFDataRef d) { return cfimpl::cast<CFDataImpl>(d, cfimpl::kDataTypeID); }
CFDataImpl* asMutableData(CFMutableDataRef d) {
    return d && d->typeID == cfimpl::kDataTypeID && d->isMutable ? d : nullptr;
}
}  // namespace

extern "C" {

CFTypeID CFDataGetTypeID(void) { return cfimpl::kDataTypeID; }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    if (length < 0 || (bytes == nullptr && length > 0)) return nullptr;
    return new CFDataImpl(std::vector<UInt8>(bytes, bytes + length), false, 0);
}

CFDataRef CFDataCreateCopy(CFAllocatorRef, CFDataRef data) {
    const auto* d = asData(data);
    return d ? new CFDataImpl(d->bytes, false, 0) : nullptr;
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity) {
    if (capacity < 0) return nullptr;
    return new CFDataImpl({}, true, capacity);
}

CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex capacity, CFDataRef data) {
    const auto* d = asData(data);
    if (d == nullptr || capacity < 0 || (capacity > 0 && CFIndex(d->bytes.size()) > capacity)) return nullptr;
    return new CFDataImpl(d->bytes, true, capacity);
}

void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes, CFIndex length) {
    CFDataImpl* d = asMutableData(data);
    if (d == nullptr || length <= 0 || bytes == nullptr) return;
    if (d->capacity > 0 && CFIndex(d->bytes.size()) + length > d->capacity) return;
    d->bytes.insert(d->bytes.end(), bytes, bytes + length);
}

CFIndex CFDataGetLength(CFDataRef data) {
    const auto* d = asData(data);
    return d ? CFIndex(d->bytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef data) {
    const auto* d = asData(data);
    return d && !d->bytes.empty() ? d->bytes.data() : nullptr;
}

UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data) {
    CFDataImpl* d = asMutableData(data);
    return d && !d->bytes.empty() ? d->bytes.data() : nullptr;
}

void CFDataGetBytes(CFDataRef data, CFRange range, UInt8* buffer) {
    const auto* d = asData(data);
    if (d == nullptr || buffer == nullptr || range.location < 0 || range.length <= 0 ||
        size_t(range.location + range.length) > d->bytes.size())
        return;
    std::memcpy(buffer, d->bytes.data() + range.location, size_t(range.length));
}

}  // extern "C"
