// Owned storage for a run of frames of one layout: the buffers, converters and adapters of the
// framework allocate their frames through one, so the same code serves raw and object frames.
// Byte sizes are computed in 64 bits: a block that would reach 4 GiB, overflow or cannot be
// allocated is refused (0x8007000E), never handed out shorter.
//
// Threads: not synchronised; the owning socket serialises access.
#pragma once

#include "sockets/data/CFrameOps.h"

class CFrameArray {
public:
    // Allocates count frames with the traits' operations; throws 0x8007000E (NPLThrow) when
    // count > 0 and no block was obtained.
    CFrameArray(const CDataTraits& traits, Int64 count, bool zero);
    ~CFrameArray();
    CFrameArray(const CFrameArray&) = delete;
    CFrameArray& operator=(const CFrameArray&) = delete;

    // Resizes to count frames, optionally with new traits. With keep the first frames survive
    // when the layout stays. 0, or 0x8007000E with the array unchanged.
    int32_t Realloc(Int64 count, bool keep, const CDataTraits* traits, bool zero);
    // Releases this block and takes over the other's; the other keeps its traits, empty.
    void Steal(CFrameArray& other);

    const CFramePointer& GetPointer() const { return m_pointer; }
    const CDataTraits& GetTraits() const { return m_pointer.traits; }
    void* GetAddress() const { return m_pointer.address; }
    Int64 GetCount() const { return m_count; }

private:
    void Release();

    CFramePointer m_pointer;
    Int64 m_count = 0;
};
