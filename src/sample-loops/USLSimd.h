// SSE2 helpers shared by the kernel units.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace usl {

inline bool IsAligned16(void const* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// Swaps the two bytes of every 16-bit lane.
inline __m128i SwapBytes16(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }

}  // namespace usl
