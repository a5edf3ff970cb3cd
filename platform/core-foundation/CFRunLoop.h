#pragma once
// Run loops of the CoreFoundation stand-in: one per thread, carrying version-0 sources that
// other threads signal. A loop performs its signalled sources only while its own thread runs
// it (CFRunLoopRunInMode); the program's event loop or a test does that on the main thread.
// Every function is thread-safe; run loops live until the process ends.

#include "core-foundation/CFString.h"

extern "C" {

typedef struct CFRunLoopImpl* CFRunLoopRef;
typedef struct CFRunLoopSourceImpl* CFRunLoopSourceRef;
typedef CFStringRef CFRunLoopMode;

extern const CFRunLoopMode kCFRunLoopDefaultMode;
// A source added in the common modes is performed in every mode.
extern const CFRunLoopMode kCFRunLoopCommonModes;

struct CFRunLoopSourceContext {
    CFIndex version;  // 0
    void* info;
    const void* (*retain)(const void* info);
    void (*release)(const void* info);
    CFStringRef (*copyDescription)(const void* info);
    Boolean (*equal)(const void* info1, const void* info2);
    CFHashCode (*hash)(const void* info);
    void (*schedule)(void* info, CFRunLoopRef rl, CFRunLoopMode mode);
    void (*cancel)(void* info, CFRunLoopRef rl, CFRunLoopMode mode);
    void (*perform)(void* info);
};

enum : SInt32 {
    kCFRunLoopRunFinished = 1,  // no source in the mode
    kCFRunLoopRunStopped = 2,
    kCFRunLoopRunTimedOut = 3,
    kCFRunLoopRunHandledSource = 4,
};

CFTypeID CFRunLoopGetTypeID(void);
CFTypeID CFRunLoopSourceGetTypeID(void);
CFRunLoopRef CFRunLoopGetCurrent(void);  // Get rule
CFRunLoopRef CFRunLoopGetMain(void);     // Get rule: the loop of the process's first thread

CFRunLoopSourceRef CFRunLoopSourceCreate(CFAllocatorRef alloc, CFIndex order, CFRunLoopSourceContext* context);
void CFRunLoopSourceSignal(CFRunLoopSourceRef source);
// Removes the source from every loop; it is never performed again.
void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source);
Boolean CFRunLoopSourceIsValid(CFRunLoopSourceRef source);

// The loop retains the source while it holds it.
void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
Boolean CFRunLoopContainsSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);

// Runs the current thread's loop in the mode: performs signalled sources until seconds have
// passed (0: only what is signalled now), the loop is stopped, or, with the flag, one source
// was performed.
SInt32 CFRunLoopRunInMode(CFRunLoopMode mode, double seconds, Boolean returnAfterSourceHandled);
void CFRunLoopStop(CFRunLoopRef rl);
void CFRunLoopWakeUp(CFRunLoopRef rl);

}  // extern "C"
