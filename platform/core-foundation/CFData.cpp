#include "core-foundation/CFData.h"
#include "core-foundation/CFObject.h"

#include <cstring>
#include <vector>

struct CFDataImpl : cfimpl::Object {
    CFDataImpl() : cfimpl::Object(cfimpl::kDataTypeID) {}
    bool equals(const cfimpl::Object& other) const override { return bytes == static_cast<const CFDataImpl&>(other).bytes; }
    CFHashCode hash() const override {
        CFHashCode h = 1469598103934665603ull;
        for (UInt8 b : bytes) h = (h ^ b) * 1099511628211ull;
        return h;
    }
    std::vector<UInt8> bytes;
};

namespace {
const CFDataImpl* data(CFDataRef d) { return cfimpl::cast<CFDataImpl>(d, cfimpl::kDataTypeID); }
}  // namespace

extern "C" {

CFTypeID CFDataGetTypeID(void) { return cfimpl::kDataTypeID; }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    if (length < 0 || (length > 0 && bytes == nullptr)) return nullptr;
    auto* d = new CFDataImpl();
    d->bytes.assign(bytes, bytes + length);
    return d;
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity) {
    auto* d = new CFDataImpl();
    if (capacity > 0) d->bytes.reserve(size_t(capacity));
    return d;
}

void CFDataAppendBytes(CFMutableDataRef d, const UInt8* bytes, CFIndex length) {
    if (data(d) == nullptr || length <= 0 || bytes == nullptr) return;
    d->bytes.insert(d->bytes.end(), bytes, bytes + length);
}

CFIndex CFDataGetLength(CFDataRef d) {
    const auto* impl = data(d);
    return impl ? CFIndex(impl->bytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef d) {
    const auto* impl = data(d);
    return impl && !impl->bytes.empty() ? impl->bytes.data() : nullptr;
}

void CFDataGetBytes(CFDataRef d, CFRange range, UInt8* buffer) {
    const auto* impl = data(d);
    if (impl == nullptr || buffer == nullptr || range.location < 0 || range.length <= 0 ||
        size_t(range.location + range.length) > impl->bytes.size())
        return;
    std::memcpy(buffer, impl->bytes.data() + range.location, size_t(range.length));
}

}  // extern "C"
