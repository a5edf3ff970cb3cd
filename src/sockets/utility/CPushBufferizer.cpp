/*
 * Fragments are lent to the object one at a time, and ExtractBuffer is called after each until it
 * returns no address. While nothing is gathered, whole blocks are handed out in place, without a
 * copy. A remainder too short for a block moves to the buffer's own block area, where the next
 * fragment completes it.
 */
#include "sockets/utility/CPushBufferizer.h"

#include "sockets/data/CFrameOps.h"

CPushBufferizer::CPushBufferizer(const CDataTraits& traits, Int64 blockFrames, Int64 frontMargin, Int64 backMargin)
    : CDataBuffer(traits, blockFrames, 0, CSidebandList(), frontMargin, backMargin), m_pending{traits, nullptr}
{
}

CPushBufferizer::~CPushBufferizer() = default;

void CPushBufferizer::SetPendingFragment(const CFramePointer& fragment, Int64 count)
{
    m_pending = fragment;
    // A null address counts as no frames, whatever the count says, so ExtractBuffer never copies
    // from it.
    m_pendingCount = fragment.address != nullptr && count > 0 ? count : 0;
}

CFramePointer CPushBufferizer::ExtractBuffer(bool pad)
{
    const Int64 n = GetBlockSize();
    const CFramePointer block = GetFrames();
    CFrameOps* ops = GetDataTraits().GetFrameOps();
    // With blocks of 512, a fragment of 1200 gives two blocks in place, and the last 176 frames
    // are copied here. The next fragment then supplies 336 to fill the block.
    if (m_accumulated + m_pendingCount < n) {
        if (m_pendingCount > 0) {
            ops->Copy(block.Advanced(m_accumulated), CFrameConstPointer(m_pending), m_pendingCount);
            m_accumulated += m_pendingCount;
            m_pendingCount = 0;
        }
        // With nothing gathered even pad gives no block, so a draining loop ends.
        if (!pad || m_accumulated == 0)
            return CFramePointer{GetDataTraits(), nullptr};
        ops->Clear(block.Advanced(m_accumulated), n - m_accumulated);
        m_accumulated = 0;
        return block;
    }
    if (m_accumulated == 0) {
        const CFramePointer result = m_pending;
        m_pending = m_pending.Advanced(n);
        m_pendingCount -= n;
        return result;
    }
    const Int64 take = n - m_accumulated;
    ops->Copy(block.Advanced(m_accumulated), CFrameConstPointer(m_pending), take);
    m_pending = m_pending.Advanced(take);
    m_pendingCount -= take;
    m_accumulated = 0;
    return block;
}
