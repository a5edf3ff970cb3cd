#include "sockets/data/CDataTraits.h"

#include "sockets/data/CFrameOps.h"

#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/runtime/SafeVar.h"
#include "portable-core/runtime/USRRuntime.h"

#include <cstring>

namespace {

// Blocks of raw frames stay below 4 GiB: the aligned allocator takes 32-bit sizes.
constexpr uint64_t kLargestRawBlock = 0xFFFFFFFFull;

// count * frame size in bytes, or 0 when it is not a valid raw block size.
uint64_t RawBytes(const CDataTraits& traits, Int64 count)
{
    const int32_t frameSize = traits.GetFrameSize();
    if (count <= 0 || frameSize <= 0)
        return 0;
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(count), static_cast<uint64_t>(frameSize), &bytes))
        return 0;
    return bytes;
}

class CRawFrameOps final : public CFrameOps {
public:
    CFramePointer Alloc(const CDataTraits& traits, Int64 count, bool zero) override
    {
        CFramePointer block(traits, nullptr);
        const uint64_t bytes = RawBytes(traits, count);
        if (bytes == 0 || bytes > kLargestRawBlock)
            return block;
        block.address = USRAlignedMalloc(static_cast<unsigned>(bytes), 64);
        if (block.address != nullptr && zero)
            std::memset(block.address, 0, bytes);
        return block;
    }
    void StartTrackingBlock(const CFramePointer&, Int64) override {}
    void StopTrackingBlock(const CFramePointer&, Int64) override {}
    Int64 GetResourceUsage(const CFramePointer& block, Int64 count, int32_t kind, void*) override
    {
        if (kind == 1)
            return count * block.traits.GetFrameSize();
        if (kind == 2)
            return count;
        return 0;
    }
    void Free(const CFramePointer& block, Int64 count) override
    {
        if (void* address = block.GetRawAddress())
            USRSizedAlignedFree(address, static_cast<unsigned>(RawBytes(block.traits, count)), 64);
    }
    CFramePointer Clear(const CFramePointer& frames, Int64 count) override
    {
        const uint64_t bytes = RawBytes(frames.traits, count);
        if (void* address = frames.GetRawAddress(); address != nullptr && bytes != 0)
            std::memset(address, 0, bytes);
        return frames.Advanced(count);
    }
    CFramePointer Copy(const CFramePointer& destination, const CFrameConstPointer& source, Int64 count) override
    {
        const uint64_t bytes = RawBytes(destination.traits, count);
        void* to = destination.GetRawAddress();
        const void* from = source.GetRawAddress();
        if (to != nullptr && from != nullptr && bytes != 0)
            std::memmove(to, from, bytes);
        return destination.Advanced(count);
    }
    CCountedPtr<CCountedObject> GetCastedBase(const CFrameConstPointer&) override { return nullptr; }
    bool SetCastedBase(const CFramePointer&, const CCountedPtr<CCountedObject>&) override { return false; }
    void GetDescription(CRelayBuffer& buffer) override { buffer.AddString("[Raw]"); }
};

SafeVarStorage<CRawFrameOps> sRawFrameOps;
NPL_SAFE_VAR_UNIT_RECORD(sDataTraitsUnit, "CDataTraits", 216)

[[maybe_unused]] const bool sStaticInits = (CDataTraits_StaticInits(), true);

}  // namespace

CFrameOps* GetRawFrameOps()
{
    // Unlisted: the operations outlive every static that may still hold raw traits.
    return &StSafeVarManager<CRawFrameOps, 0>::Access(sRawFrameOps);
}

void CDataTraits_StaticInits()
{
    sDataTraitsUnit_svi();
    GetRawFrameOps();
}

CDataTraits CDataTraits::Raw(int32_t frameSize)
{
    return {frameSize, 1, GetRawFrameOps()};
}

bool CDataTraits::IsCompatibleWith(const CDataTraits& other) const
{
    if (m_frameSize != other.m_frameSize)
        return false;
    return (IsRaw() && other.IsRaw()) || m_frameOps == other.m_frameOps;
}

void CDataTraits::GetDataTraitsDescription(CRelayBuffer& buffer) const
{
    if (IsRaw()) {
        buffer.Add(24, "Raw:%d", m_frameSize);
        return;
    }
    buffer.AddString("Object:");
    if (m_frameOps != nullptr) {
        m_frameOps->GetDescription(buffer);
        return;
    }
    buffer.AddString("Null/");
    buffer.Add(16, "%d", m_frameSize);
}

void CDataTraits::GetDescription(CRelayBuffer& buffer) const
{
    buffer.AddString("[", 1);
    GetDataTraitsDescription(buffer);
    buffer.AddString("]", 1);
}
