// The 128-bit identity of a module of the Mx runtime.
//
// Threads: a plain value.
#pragma once

#include <compare>
#include <cstdint>

struct MxUID {
    uint64_t first;
    uint64_t second;

    friend bool operator==(const MxUID&, const MxUID&) = default;
    // First words compared as unsigned numbers, then second words.
    friend auto operator<=>(const MxUID&, const MxUID&) = default;
};
