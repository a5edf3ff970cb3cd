// A counted object that owns, or merely refers to, one block of raw memory of a given size and
// alignment: the core's unit for handing a memory buffer between counted holders.
//
// Alignment bits: below 5 (negative values included) mean 16 bytes; b from 5 to 31 means 2^b
// bytes (values of 32 and above use their low five bits).
//
// Threads: not internally locked; the reference count is atomic. Unowned copies share their
// buffer without coordination.
#pragma once

#include "portable-core/objects/CCountedObject.h"
#include "portable-core/objects/CCountedPtr.h"

#include <cstdint>

class CMemoryBufferBlock : public virtual CCountedObject {
public:
    static constexpr uint32_t kRemoteMemory = 1;
    static constexpr uint32_t kUnownedStorage = 2;

    // Foreign memory the block refers to without owning it.
    struct UnownedStorage {
        void* buffer;
        int32_t size;
    };

    // Allocates size bytes at the alignment; copies size bytes from source when given. A
    // negative size or a failed allocation throws the out-of-memory exception.
    CMemoryBufferBlock(int32_t size, int32_t alignmentBits, const void* source);
    // Refers to the storage; a null buffer or negative size throws the out-of-memory exception.
    explicit CMemoryBufferBlock(const UnownedStorage& storage);
    // An unowned source is shared; an owned one is copied into new memory.
    CMemoryBufferBlock(const CMemoryBufferBlock& other);
    CMemoryBufferBlock& operator=(const CMemoryBufferBlock& other);
    CMemoryBufferBlock(CMemoryBufferBlock&& other) noexcept;
    CMemoryBufferBlock& operator=(CMemoryBufferBlock&& other) noexcept;
    ~CMemoryBufferBlock() override;

    // A copy-constructed block with one reference; allocation failures propagate.
    CCountedPtr<CCountedObject> rc_Dup() const override;
    // Kind 1 of an owned block: its size; otherwise 0.
    int64_t rc_GetResourceUsage(int32_t kind, void* context) const override;

    virtual void* GetBuffer() const { return m_buffer; }
    virtual int32_t GetSize() const { return m_size; }
    virtual int32_t GetAlignmentBits() const { return m_alignmentBits; }
    virtual bool IsRemoteMemory() const { return (m_flags & kRemoteMemory) != 0; }
    virtual bool IsUnownedStorage() const { return (m_flags & kUnownedStorage) != 0; }

    static unsigned AlignmentOf(int32_t alignmentBits);

private:
    void ReleaseOwned();
    void CopyFrom(const CMemoryBufferBlock& other);

    void* m_buffer = nullptr;
    int32_t m_size = 0;
    int32_t m_alignmentBits = 0;
    uint32_t m_flags = 0;
};
