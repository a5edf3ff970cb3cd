// Process-level services of the Mx runtime: the module reference that identifies this
// process's module to its peers, process and thread identity, atomics, thread CPU times,
// function-trace texts with a stack trace, and the runtime's log level.
//
// Threads: any thread.
#pragma once

#include "portable-core/mx/MxUID.h"

#include <cstdint>
#include <pthread.h>

template <class T>
class CCountedPtr;
class CRelayLogger;

// A new random identifier on every call.
MxUID MxGenerateLocalModuleRef();
// This process's module reference: made once, on the first call, and never changed.
const MxUID* MxComputeLocalModuleRef();

int32_t MxGetProcessID();
pthread_t MxGetCurrentThreadRef();

// True when *value equalled expected and now holds replacement.
bool MxCompareAndSwap(int32_t expected, int32_t replacement, volatile int32_t* value);
bool MxCompareAndSwapPointer(void* expected, void* replacement, void* volatile* value);
// The new value.
int32_t MxAtomicAdd(int32_t delta, volatile int32_t* value);
// A release store: what the caller wrote before is visible to whoever reads the new value.
void MxAtomicSet(int32_t newValue, volatile int32_t* value);

void MxBusyWaitSleep(int64_t nanoseconds);
bool MxIsAddressOnStack(const void* address);
// The thread's CPU time split into user and system time. On Linux the split is exact for the
// calling thread; for another thread the whole CPU time is reported as user time. False (both
// 0) when the thread cannot be asked.
bool MxGetThreadCPUNanoseconds(pthread_t thread, int64_t* user, int64_t* system);

// "function (file:line): " followed by the calling thread's stack trace, or
// "function(BUFSMALL)" when room cannot hold the header and some trace.
void MxDoFillFunctionTrace(char* buffer, int32_t room, const char* file, int32_t line, const char* function);
// The same in the next of eight buffers of the calling thread: the text stays valid for the
// next seven calls on that thread.
const char* MxDoGetFunctionTrace(const char* file, int32_t line, const char* function);

// 1 to 5; other values are ignored. The level starts at 5.
void MxSetLogLevel(int32_t level);
int32_t MxGetLogLevel();
// Accepted and ignored.
void MxSetThreadingLogger(const CCountedPtr<CRelayLogger>& logger);
