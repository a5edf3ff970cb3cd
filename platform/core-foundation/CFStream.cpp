/*
 * Moves bytes between callers and either memory or a file descriptor. The create functions hand
 * out closed streams; a read or write before the open call returns -1. The descriptor field picks
 * the route: below 0, a read copies from the caller's bytes and a write appends to the stream's
 * own vector; otherwise both go straight to the system call. Closing clears the open flag and
 * nothing else, so a reopened memory stream carries on where it stopped.
 */
#include "core-foundation/CFStream.h"
#include "core-foundation/CFObject.h"
#include "core-foundation/Simulation.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

struct CFReadStreamImpl : cfimpl::Object {
    CFReadStreamImpl(const UInt8* b, CFIndex n) : cfimpl::Object(cfimpl::kReadStreamTypeID), bytes(b), length(n) {}
    const UInt8* bytes;
    CFIndex length;
    CFIndex position = 0;
    bool open = false;
    int descriptor = -1;  // >= 0: a stream over this descriptor (not closed here)
};

struct CFWriteStreamImpl : cfimpl::Object {
    CFWriteStreamImpl() : cfimpl::Object(cfimpl::kWriteStreamTypeID) {}
    std::vector<UInt8> bytes;
    bool open = false;
    int descriptor = -1;      // >= 0: a stream over this descriptor (not closed here)
    int acceptNothing = 0;    // writes left that take 0 bytes (tests)
};

const CFStreamPropertyKey kCFStreamPropertyDataWritten = CFSTR("kCFStreamPropertyDataWritten");

namespace {
// Gives back s itself or null, so callers test the result and then go on using s. A null reference
// and an object with another type tag are both turned away here.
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
    // Null bytes are accepted with length 0, which gives a stream that is at its end from the
    // start.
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
    if (s->descriptor >= 0) {
        ssize_t got;
        // A signal that interrupts the call before any data arrives leads to another try, not to
        // an error.
        do got = ::read(s->descriptor, buffer, size_t(bufferLength)); while (got < 0 && errno == EINTR);
        return got < 0 ? -1 : CFIndex(got);
    }
    // With length 10 and position 8, a 4-byte buffer gets 2 bytes; the next read finds n = 0 and
    // reports the end.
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
    // Tested before the route is chosen, so descriptor streams are affected too. Calls rejected
    // above do not use up the count.
    if (s->acceptNothing > 0) {
        --s->acceptNothing;
        return 0;
    }
    if (s->descriptor >= 0) {
        ssize_t put;
        do put = ::write(s->descriptor, buffer, size_t(bufferLength)); while (put < 0 && errno == EINTR);
        // A descriptor may take fewer bytes than asked, so the caller has to send the rest.
        return put < 0 ? -1 : CFIndex(put);
    }
    s->bytes.insert(s->bytes.end(), buffer, buffer + bufferLength);
    return bufferLength;
}

void CFStreamCreatePairWithSocket(CFAllocatorRef, CFSocketNativeHandle sock, CFReadStreamRef* readStream,
                                  CFWriteStreamRef* writeStream) {
    // A negative sock sets the requested out pointers to null.
    if (readStream != nullptr) {
        *readStream = sock >= 0 ? new CFReadStreamImpl(nullptr, 0) : nullptr;
        if (*readStream != nullptr) (*readStream)->descriptor = sock;
    }
    if (writeStream != nullptr) {
        *writeStream = sock >= 0 ? new CFWriteStreamImpl() : nullptr;
        if (*writeStream != nullptr) (*writeStream)->descriptor = sock;
    }
}

CFTypeRef CFWriteStreamCopyProperty(CFWriteStreamRef s, CFStreamPropertyKey propertyName) {
    if (writer(s) == nullptr || !CFEqual(propertyName, kCFStreamPropertyDataWritten)) return nullptr;
    // A descriptor stream yields empty data here, because its writes return before they reach the
    // vector.
    return CFDataCreate(nullptr, s->bytes.data(), CFIndex(s->bytes.size()));
}

}  // extern "C"

void CFSimulation::acceptNothingOnWrite(CFWriteStreamRef stream, int times) {
    if (writer(stream)) stream->acceptNothing = times;
}
