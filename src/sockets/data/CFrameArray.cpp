#include "sockets/data/CFrameArray.h"

#include "portable-core/runtime/NPLResult.h"

#include <algorithm>

CFramePointer CFramePointer::DoubleDynamicCastFrameCopy(const CFrameConstPointer& source, Int64 count) const
{
    CFramePointer result = *this;
    CFrameConstPointer from = source;
    for (Int64 i = 0; i < count; ++i) {
        bool accepted;
        {
            CCountedPtr<CCountedObject> object = from.traits.GetFrameOps()->GetCastedBase(from);
            accepted = result.traits.GetFrameOps()->SetCastedBase(result, object);
        }
        if (!accepted)
            break;
        result = result.Advanced(1);
        from = from.Advanced(1);
    }
    return result;
}

CFrameArray::CFrameArray(const CDataTraits& traits, Int64 count, bool zero)
    : m_pointer(traits.GetFrameOps()->Alloc(traits, count, zero)), m_count(count > 0 ? count : 0)
{
    if (m_count > 0 && m_pointer.address == nullptr)
        NPLThrow(kNPLResultOutOfMemory);
    m_pointer.traits.GetFrameOps()->StartTrackingBlock(m_pointer, m_count);
}

CFrameArray::~CFrameArray()
{
    Release();
}

void CFrameArray::Release()
{
    CFrameOps* ops = m_pointer.traits.GetFrameOps();
    ops->StopTrackingBlock(m_pointer, m_count);
    ops->Free(m_pointer, m_count);
    m_pointer.address = nullptr;
    m_count = 0;
}

int32_t CFrameArray::Realloc(Int64 count, bool keep, const CDataTraits* traits, bool zero)
{
    if (count < 0)
        count = 0;
    const CDataTraits newTraits = traits != nullptr ? *traits : m_pointer.traits;
    const CDataTraits& old = m_pointer.traits;
    bool layoutChanges = false;
    if (traits != nullptr)
        layoutChanges = newTraits.GetFrameSize() != old.GetFrameSize() ||
                        (!(newTraits.IsRaw() && old.IsRaw()) && newTraits.GetFrameOps() != old.GetFrameOps());
    if (!layoutChanges && count == m_count)
        return 0;

    CFrameOps* ops = newTraits.GetFrameOps();
    const CFramePointer block = ops->Alloc(newTraits, count, zero);
    if (count > 0 && block.address == nullptr)
        return kNPLResultOutOfMemory;
    if (keep && block.address != nullptr && !layoutChanges && m_pointer.address != nullptr)
        ops->Copy(block, m_pointer, std::min(count, m_count));
    Release();
    m_pointer = block;
    m_count = count;
    ops->StartTrackingBlock(m_pointer, m_count);
    return 0;
}

void CFrameArray::Steal(CFrameArray& other)
{
    if (&other == this)
        return;
    Release();
    m_pointer = other.m_pointer;
    m_count = other.m_count;
    other.m_pointer.address = nullptr;
    other.m_count = 0;
}
