// A run of frames: their traits and the address of the first frame. The raw address is the
// address for raw frames and null otherwise; raw operations touch memory only through it.
//
// Threads: a plain value.
#pragma once

#include "sockets/core/Int64.h"
#include "sockets/data/CDataTraits.h"

class CFrameConstPointer;

class CFramePointer {
public:
    CFramePointer() = default;
    CFramePointer(const CDataTraits& traits, void* address) : traits(traits), address(address) {}

    void* GetRawAddress() const { return traits.IsRaw() ? address : nullptr; }
    // n frames further on (n * frame size bytes).
    CFramePointer Advanced(Int64 frames) const
    {
        return {traits, static_cast<uint8_t*>(address) + frames * static_cast<Int64>(traits.GetFrameSize())};
    }

    // Copies object frames one by one from source (of another layout) to this run, through the
    // operations' GetCastedBase and SetCastedBase; stops at the first frame the destination
    // refuses. Returns the pointer after the last frame copied.
    CFramePointer DoubleDynamicCastFrameCopy(const CFrameConstPointer& source, Int64 count) const;

    CDataTraits traits;
    void* address = nullptr;
};

class CFrameConstPointer {
public:
    CFrameConstPointer() = default;
    CFrameConstPointer(const CDataTraits& traits, const void* address) : traits(traits), address(address) {}
    CFrameConstPointer(const CFramePointer& other) : traits(other.traits), address(other.address) {}

    const void* GetRawAddress() const { return traits.IsRaw() ? address : nullptr; }
    CFrameConstPointer Advanced(Int64 frames) const
    {
        return {traits, static_cast<const uint8_t*>(address) + frames * static_cast<Int64>(traits.GetFrameSize())};
    }

    CDataTraits traits;
    const void* address = nullptr;
};
