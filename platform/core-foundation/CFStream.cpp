#include "core-foundation/CFStream.h"
#include "core-foundation/CFObject.h"

#include <algorithm>
#include <cstring>
#include <vector>

struct CFReadStreamImpl : cfimpl::Object {
    CFReadStreamImpl(const UInt8* b, CFIndex n) : cfimpl::Object(cfimpl::kReadStreamTypeID), bytes(b), length(n) {}
    const UInt8* bytes;
    CFIndex length;
    CFIndex position = 0;
    bool open = false;
};

struct CFWriteStreamImpl : cfimpl::Object {
    CFWriteStreamImpl() : cfimpl::Object(cfimpl::kWriteStreamTypeID) {}
    std::vector<UInt8> bytes;
    bool open = false;
};

const CFStreamPropertyKey kCFStreamPropertyDataWritten = CFSTR("kCFStreamPropertyDataWritten");

namespace {
CFReadStreamImpl* reader(CFReadStreamRef s) {
    return s && s->typeID == cfimpl::kReadStreamTypeID ? s : nullptr;
}
CFWriteStreamImpl* writer(CFWriteStreamRef s) {
    return s && s->typeID == cfimpl::kWriteStreamTypeID ? s : nullptr;
}
}  // namespace

extern "C" {

CFTypeID CFReadStreamGetTypeID(void) { return cfimpl::kReadStreamTypeID; }
CFTypeID CFWriteStreamGetTypeID(void) { return cfimpl::kWriteStreamTypeID; }

CFReadStreamRef CFReadStreamCreateWithBytesNoCopy(CFAllocatorRef, const UInt8* bytes, CFIndex length, CFAllocatorRef) {
    if (length < 0 || (length > 0 && bytes == nullptr)) return nullptr;
    return new CFReadStreamImpl(bytes, length);
}

Boolean CFReadStreamOpen(CFReadStreamRef s) {
    if (reader(s) == nullptr || s->open) return false;
    s->open = true;
    return true;
}

void CFReadStreamClose(CFReadStreamRef s) {
    if (reader(s)) s->open = false;
}

CFIndex CFReadStreamRead(CFReadStreamRef s, UInt8* buffer, CFIndex bufferLength) {
    if (reader(s) == nullptr || !s->open || buffer == nullptr || bufferLength < 0) return -1;
    const CFIndex n = std::min(bufferLength, s->length - s->position);
    if (n > 0) std::memcpy(buffer, s->bytes + s->position, size_t(n));
    s->position += n;
    return n;
}

CFWriteStreamRef CFWriteStreamCreateWithAllocatedBuffers(CFAllocatorRef, CFAllocatorRef) {
    return new CFWriteStreamImpl();
}

Boolean CFWriteStreamOpen(CFWriteStreamRef s) {
    if (writer(s) == nullptr || s->open) return false;
    s->open = true;
    return true;
}

void CFWriteStreamClose(CFWriteStreamRef s) {
    if (writer(s)) s->open = false;
}

CFIndex CFWriteStreamWrite(CFWriteStreamRef s, const UInt8* buffer, CFIndex bufferLength) {
    if (writer(s) == nullptr || !s->open || bufferLength < 0 || (bufferLength > 0 && buffer == nullptr)) return -1;
    s->bytes.insert(s->bytes.end(), buffer, buffer + bufferLength);
    return bufferLength;
}

CFTypeRef CFWriteStreamCopyProperty(CFWriteStreamRef s, CFStreamPropertyKey propertyName) {
    if (writer(s) == nullptr || !CFEqual(propertyName, kCFStreamPropertyDataWritten)) return nullptr;
    return CFDataCreate(nullptr, s->bytes.data(), CFIndex(s->bytes.size()));
}

}  // extern "C"
