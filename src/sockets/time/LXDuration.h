// A length of time of the streaming layers: signed 64-bit nanoseconds.
//
// The struct itself is header-only; PrintSimpleLatin lives in TimeDescriptions.cpp.
//
// Threads: a plain value.
#pragma once

#include <cstdint>

struct LXDuration {
    int64_t nanoseconds = 0;

    // Field bits of PrintSimpleLatin.
    enum : int {
        kNanoseconds = 0x001,
        kMicroseconds = 0x002,
        kMilliseconds = 0x004,
        kFrames = 0x008,  // only with framesPerSecond > 0; replaces the three sub-second fields
        kSeconds = 0x010,
        kMinutes = 0x020,
        kHours = 0x040,
        kDays = 0x080,
        kSuffixes = 0x100,     // "1h 2m"; without it fields are joined by ":"
        kPadFirst = 0x200,     // without suffixes: zero-pad the first field too
        kSkipZeros = 0x400,    // with suffixes: leave out fields that are 0
    };

    // Writes the duration into out as text (length counts the bytes including the terminator;
    // negative: unbounded; 0: nothing is written). Units whose field is off fold into the next
    // smaller field; "0s" when nothing at all was written. out must hold at least 3 bytes.
    void PrintSimpleLatin(char* out, int length, int flags, int framesPerSecond) const;
};

// Writes one field of PrintSimpleLatin: the separator when due, the digits (zero-padded to the
// digits of maximum - 1 when there is no suffix and padDigits is set), then the suffix.
void PrDigHlpr(char*& out, int& left, int maximum, int64_t value, bool& separatorDue, bool& padDigits,
               const char* suffix);
