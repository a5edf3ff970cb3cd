#pragma once
// CoreGraphics event services of the AppKit stand-in, as far as callers need them: a fresh event
// carries the current keyboard modifier flags (none unless the simulation holds keys down).
// Any thread.

#include "core-foundation/CFBase.h"

#include <cstdint>

typedef struct CGEventImpl* CGEventRef;
typedef struct CGEventSourceImpl* CGEventSourceRef;
typedef uint64_t CGEventFlags;

enum : CGEventFlags {
    kCGEventFlagMaskAlphaShift = 0x00010000,
    kCGEventFlagMaskShift = 0x00020000,
    kCGEventFlagMaskControl = 0x00040000,
    kCGEventFlagMaskAlternate = 0x00080000,  // Option
    kCGEventFlagMaskCommand = 0x00100000,
};

// A new event (Create rule: CFRelease it) with the modifier flags held at this moment; the
// source may be null.
CGEventRef CGEventCreate(CGEventSourceRef source);
CGEventFlags CGEventGetFlags(CGEventRef event);
CFTypeID CGEventGetTypeID(void);
