// The USR layer: sleeps, one step of a busy wait, the stack test, heap wrappers, null-safe string
// and memory primitives, byte-swapping copy, type-name fixing, small math and compiler-date
// conversions. Free functions without state; every one may be called from any thread.
// Three-way comparisons return exactly -1, 0 or 1 and order a null pointer first.
#pragma once

#include <cstdint>

extern "C" {
// Sleeping: a negative count returns at once.
void USRSleep(int32_t milliseconds);
void USRSleepUs(int64_t microseconds);
int USRSleepNs(int64_t nanoseconds);  // 0 on success

// One step of a busy wait for attempt (counted from 0): pause, yield or sleep 1 us.
void USRSpinOrYield(int32_t attempt);

// 1: on the calling thread's stack; 0: not; -1: unknown. Only 1 means a stack address.
int32_t USRIsAddressOnStack(const void* address);

void* USRMalloc(unsigned size);
void USRFree(void* block);
void USRSizedFree(void* block, unsigned size);
uint64_t USRMallocBlockSize(const void* block);
void* USRRealloc(void* block, unsigned size);
void* USRSizedRealloc(void* block, unsigned size, unsigned oldSize);
// alignment: a power of two, at least the pointer size.
void* USRAlignedMalloc(unsigned size, unsigned alignment);
void USRAlignedFree(void* block, unsigned alignment);
void USRSizedAlignedFree(void* block, unsigned size, unsigned alignment);
uint64_t USRAlignedMallocBlockSize(const void* block);
// On failure the result is null and the old block is left untouched.
void* USRAlignedRealloc(void* block, unsigned size, unsigned alignment);
void* USRSizedAlignedRealloc(void* block, unsigned size, unsigned alignment, unsigned oldSize);

int USRStrcmp(const char* a, const char* b);
int USRStrncmp(const char* a, const char* b, int count);
int USRStrcasecmp(const char* a, const char* b);
int USRStrncasecmp(const char* a, const char* b, int count);
int USRStrlen(const char* text);
// A copy to release with USRFree; null gives a new empty text.
char* USRStrdup(const char* text);
const char* USRStrstr(const char* text, const char* pattern);
void* USRMemset(void* buffer, int fill, unsigned length);
void* USRMemmove(void* destination, const void* source, unsigned length);
int USRMemcmp(const void* a, const void* b, int length);
// Copies count bytes reversing the byte order of each element of elementSize bytes.
void USRMemswap(void* destination, const void* source, unsigned count, unsigned elementSize);
// Four spaces per level, at most 104.
const char* USRIndent(int level);

// Skips the length digits and a leading class/struct/union/enum keyword.
const char* USRFixTypeIDNameWithLength(const char* name, int* length);
const char* USRFixTypeIDName(const char* name);

int USRIsFinite(double value);
double USRRound(double value);  // half away from zero
double USRLog2(double value);
double USRExp2(double value);

// "+HHMM" / "-HHMM" / "HHMM" to seconds; 0 for anything else.
int32_t USRTimeZoneStringToSecondsOffset(const char* zone);
// Compiler texts ("Aug 11 2026", "14:45:28") to Unix seconds; offset: local zone east of UTC.
int64_t USRMacroDateAndTimeToUnixSeconds(const char* date, const char* time, int32_t offset);
// date: 12 bytes or null; time: 9 bytes or null.
void USRUnixSecondsToMacroDateAndTime(char* date, char* time, int64_t seconds, int32_t offset);
int32_t USRUnixSecondsToYear(int64_t seconds, int32_t offset);
int64_t USRGetCompilationUnixSeconds(int32_t offset);

void USRFreeRecycledTimers(void* unused);
}

[[noreturn]] void USRThrowAllocFailure();
bool USRRemovePrefix(const char** text, int* length, const char* pattern);
bool USRRemoveSuffix(const char** text, int* length, const char* pattern);
// The part between the outermost angle brackets of a signature text.
const char* USRExtractSignatureIDJuice(const char* signature, int* length);
void* GetThreadRef();
void UStaticRuntime_StaticInits();
