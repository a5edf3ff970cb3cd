#pragma once
// Streams of the CoreFoundation stand-in: a read stream over caller bytes and a write stream
// into buffers it allocates itself, as property lists are read and written, and a pair of
// streams over a descriptor. A stream is
// used by one thread at a time.

#include "core-foundation/CFData.h"
#include "core-foundation/CFString.h"

extern "C" {

typedef struct CFReadStreamImpl* CFReadStreamRef;
typedef struct CFWriteStreamImpl* CFWriteStreamRef;
typedef CFStringRef CFStreamPropertyKey;

// The written bytes as CFData (Create rule through CFWriteStreamCopyProperty).
extern const CFStreamPropertyKey kCFStreamPropertyDataWritten;

CFTypeID CFReadStreamGetTypeID(void);
CFTypeID CFWriteStreamGetTypeID(void);

// The bytes must outlive the stream; bytesDeallocator is accepted and ignored (never freed here).
CFReadStreamRef CFReadStreamCreateWithBytesNoCopy(CFAllocatorRef alloc, const UInt8* bytes, CFIndex length,
                                                  CFAllocatorRef bytesDeallocator);
Boolean CFReadStreamOpen(CFReadStreamRef stream);
void CFReadStreamClose(CFReadStreamRef stream);
// Bytes read, 0 at the end, -1 when the stream is not open.
CFIndex CFReadStreamRead(CFReadStreamRef stream, UInt8* buffer, CFIndex bufferLength);

CFWriteStreamRef CFWriteStreamCreateWithAllocatedBuffers(CFAllocatorRef alloc, CFAllocatorRef bufferAllocator);
Boolean CFWriteStreamOpen(CFWriteStreamRef stream);
void CFWriteStreamClose(CFWriteStreamRef stream);
// Bytes written, -1 when the stream is not open.
CFIndex CFWriteStreamWrite(CFWriteStreamRef stream, const UInt8* buffer, CFIndex bufferLength);
typedef int CFSocketNativeHandle;
// A read and a write stream over the descriptor sock (a socket, pipe or file); either out
// pointer may be null. The descriptor stays the caller's: closing the streams does not close it.
void CFStreamCreatePairWithSocket(CFAllocatorRef alloc, CFSocketNativeHandle sock, CFReadStreamRef* readStream,
                                  CFWriteStreamRef* writeStream);
CFTypeRef CFWriteStreamCopyProperty(CFWriteStreamRef stream, CFStreamPropertyKey propertyName);

}  // extern "C"
