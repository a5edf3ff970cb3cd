/*
 * Manages one raw memory block that is either allocated and freed here or borrowed from elsewhere.
 * The constructors and CopyFrom set pointer, size, alignment bits and flags, and ReleaseOwned
 * reads them back to decide whether and how to free. Both assignment operators release the old
 * block before they take over new fields, and rc_Dup goes through the copy constructor, so it
 * follows the same sharing rule.
 */
#include "portable-core/buffers/CMemoryBufferBlock.h"

#include "portable-core/runtime/USRRuntime.h"

#include <new>

// Turns alignment bits into bytes: 12 gives 4096, 37 masks to 5 and gives 32, while 32 masks to 0
// and falls back to 16.
unsigned CMemoryBufferBlock::AlignmentOf(int32_t alignmentBits)
{
    // Checked before masking: a negative value such as -1 would otherwise ask for 2^31 bytes.
    if (alignmentBits < 5)
        return 16u;
    const int32_t bits = alignmentBits & 31;
    return bits < 5 ? 16u : 1u << bits;
}

CMemoryBufferBlock::CMemoryBufferBlock(int32_t size, int32_t alignmentBits, const void* source)
{
    if (size < 0)
        USRThrowAllocFailure();
    // A zero-byte block still gets a buffer, so only a moved-from block has none.
    m_buffer = USRAlignedMalloc(static_cast<unsigned>(size), AlignmentOf(alignmentBits));
    if (m_buffer == nullptr)
        USRThrowAllocFailure();
    // Size and bits are kept as passed in, because ReleaseOwned has to give the free call the same
    // size and alignment that were allocated.
    m_size = size;
    m_alignmentBits = alignmentBits;
    if (size > 0 && source != nullptr)
        USRMemmove(m_buffer, source, static_cast<unsigned>(size));
}

CMemoryBufferBlock::CMemoryBufferBlock(const UnownedStorage& storage)
{
    if (storage.buffer == nullptr || storage.size < 0)
        USRThrowAllocFailure();
    m_buffer = storage.buffer;
    m_size = storage.size;
    m_flags = kUnownedStorage;
}

// Overwrites m_buffer without freeing it, so the block must own nothing on entry: a fresh object,
// or one that ReleaseOwned has just emptied.
void CMemoryBufferBlock::CopyFrom(const CMemoryBufferBlock& other)
{
    if (other.m_size < 0)
        USRThrowAllocFailure();
    m_size = other.m_size;
    m_alignmentBits = other.m_alignmentBits;
    if (other.IsUnownedStorage()) {
        m_flags = other.m_flags;
        m_buffer = other.m_buffer;
        return;
    }
    // Only the remote flag carries over, since the copy owns its new memory.
    m_flags = other.m_flags & kRemoteMemory;
    void* buffer = USRAlignedMalloc(static_cast<unsigned>(m_size), AlignmentOf(m_alignmentBits));
    if (buffer == nullptr) {
        m_size = 0;
        USRThrowAllocFailure();
    }
    if (m_size > 0 && other.m_buffer != nullptr)
        USRMemmove(buffer, other.m_buffer, static_cast<unsigned>(m_size));
    m_buffer = buffer;
}

CMemoryBufferBlock::CMemoryBufferBlock(const CMemoryBufferBlock& other) : CCountedObject() { CopyFrom(other); }

CMemoryBufferBlock& CMemoryBufferBlock::operator=(const CMemoryBufferBlock& other)
{
    if (this == &other)
        return *this;
    // Released first: a failed allocation leaves the block empty, never dangling.
    ReleaseOwned();
    CopyFrom(other);
    return *this;
}

CMemoryBufferBlock::CMemoryBufferBlock(CMemoryBufferBlock&& other) noexcept
    : CCountedObject(),
      m_buffer(other.m_buffer),
      m_size(other.m_size),
      m_alignmentBits(other.m_alignmentBits),
      m_flags(other.m_flags)
{
    other.m_buffer = nullptr;
    other.m_size = 0;
    other.m_alignmentBits = 0;
    other.m_flags = 0;
}

CMemoryBufferBlock& CMemoryBufferBlock::operator=(CMemoryBufferBlock&& other) noexcept
{
    if (this == &other)
        return *this;
    // Must run while the fields still describe the old block; any later, the sized free would get
    // the size of the new one.
    ReleaseOwned();
    m_buffer = other.m_buffer;
    m_size = other.m_size;
    m_alignmentBits = other.m_alignmentBits;
    m_flags = other.m_flags;
    other.m_buffer = nullptr;
    other.m_size = 0;
    other.m_alignmentBits = 0;
    other.m_flags = 0;
    return *this;
}

CMemoryBufferBlock::~CMemoryBufferBlock() { ReleaseOwned(); }

void CMemoryBufferBlock::ReleaseOwned()
{
    if (m_buffer != nullptr && !IsUnownedStorage())
        USRSizedAlignedFree(m_buffer, static_cast<unsigned>(m_size), AlignmentOf(m_alignmentBits));
    m_buffer = nullptr;
    m_size = 0;
    m_flags = 0;
}

CCountedPtr<CCountedObject> CMemoryBufferBlock::rc_Dup() const
{
    return CCountedPtr<CCountedObject>(new CMemoryBufferBlock(*this));
}

int64_t CMemoryBufferBlock::rc_GetResourceUsage(int32_t kind, void*) const
{
    return kind == 1 && !IsUnownedStorage() ? m_size : 0;
}
