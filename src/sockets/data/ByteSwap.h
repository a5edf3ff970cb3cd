// Byte order of 16-bit samples: the sound sockets meet big-endian integer samples (AIFF, some
// devices) and swap each one on its way in or out.
#pragma once

#include <cstdint>

inline int16_t SwappedInt16(int16_t value)
{
    const auto bits = static_cast<uint16_t>(value);
    return static_cast<int16_t>(static_cast<uint16_t>((bits >> 8) | (bits << 8)));
}
