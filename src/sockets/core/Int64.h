// The integer in which the socket framework counts frames and positions, and its two markers.
// The markers are small negative values, never counts: kInt64Unknown means not known or not
// tracked (an unknown stream length, an untracked position), kInt64Default means "use the
// default" (a pump replaces it before use). Any other negative value means no count.
#pragma once

#include <cstdint>

using Int64 = int64_t;

constexpr Int64 kInt64Unknown = -2147483647;
constexpr Int64 kInt64Default = -2147483646;

// A position that names a frame: neither of the two markers.
constexpr bool IsKnownPosition(Int64 position)
{
    return position != kInt64Unknown && position != kInt64Default;
}
