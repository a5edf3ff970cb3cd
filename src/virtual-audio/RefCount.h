#pragma once
// The driver's COM reference count: saturates at the top, never goes below zero.

#include <cstdint>
#include <limits>

namespace tva {

constexpr uint32_t saturatingIncrement(uint32_t count) {
    return count == std::numeric_limits<uint32_t>::max() ? count : count + 1;
}

constexpr uint32_t saturatingDecrement(uint32_t count) { return count == 0 ? 0 : count - 1; }

}  // namespace tva
