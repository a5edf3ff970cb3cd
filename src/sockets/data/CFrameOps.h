// The operations of one frame layout. The raw operations (GetRawFrameOps) work on plain bytes;
// an operations object for object frames reads and writes frames as counted objects through
// GetCastedBase and SetCastedBase and may keep books of live blocks: a block is announced with
// StartTrackingBlock right after it is allocated and with StopTrackingBlock before it is freed.
//
// Threads: the raw operations keep no state and may be used from any thread.
#pragma once

#include "sockets/data/CFramePointer.h"

#include "portable-core/objects/CCountedObject.h"

class CFrameOps {
public:
    virtual ~CFrameOps() = default;

    // count <= 0: a null address. Otherwise a block of count frames (64-byte aligned for raw
    // frames, zero-filled when asked), or a null address when it cannot be had.
    virtual CFramePointer Alloc(const CDataTraits& traits, Int64 count, bool zero) = 0;
    virtual void StartTrackingBlock(const CFramePointer& block, Int64 count) = 0;
    virtual void StopTrackingBlock(const CFramePointer& block, Int64 count) = 0;
    // Kind 1: bytes; kind 2: frames; others 0.
    virtual Int64 GetResourceUsage(const CFramePointer& block, Int64 count, int32_t kind, void* context) = 0;
    virtual void Free(const CFramePointer& block, Int64 count) = 0;
    // Clears count frames; returns the pointer after them.
    virtual CFramePointer Clear(const CFramePointer& frames, Int64 count) = 0;
    // Moves count frames (the runs may overlap); returns the destination after them.
    virtual CFramePointer Copy(const CFramePointer& destination, const CFrameConstPointer& source, Int64 count) = 0;
    virtual CCountedPtr<CCountedObject> GetCastedBase(const CFrameConstPointer& frame) = 0;
    virtual bool SetCastedBase(const CFramePointer& frame, const CCountedPtr<CCountedObject>& object) = 0;
    virtual void GetDescription(CRelayBuffer& buffer) = 0;
};
