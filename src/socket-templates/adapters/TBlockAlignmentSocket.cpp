/*
 * Turns reads of any position and length into reads of whole blocks. DoRead moves a cursor from
 * the start of the request to its end, and each pass takes what the block buffer holds, reads
 * whole blocks directly, or refills the buffer with the block around the cursor. The cursor, the
 * buffered range and its side bands outlive the call, so a later request without an explicit
 * position goes on where the last one ended.
 */
#include "socket-templates/adapters/TBlockAlignmentSocket.h"

#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/SocketResults.h"
#include "sockets/data/CFrameOps.h"
#include "sockets/sound/CSoundForwardPullSocket.h"

#include <algorithm>

namespace {

Int64 CheckedBlockSize(Int64 blockSize)
{
    // Smaller blocks would never let the alignment advance.
    if (blockSize < 1)
        NPLThrow(kSocketParameterError);
    return blockSize;
}

}  // namespace

template <class Base>
TBlockAlignmentSocket<Base>::TBlockAlignmentSocket(const TSocketTemplateTarget<Base>& target, Int64 blockSize)
    : Base(target), m_blockBuffer(Base::GetDataTraits(), CheckedBlockSize(blockSize), false), m_blockSize(blockSize)
{
}

template <class Base>
TBlockAlignmentSocket<Base>::~TBlockAlignmentSocket() = default;

template <class Base>
Int64 TBlockAlignmentSocket<Base>::DoGetFrameCount() const
{
    return Base::DoGetFrameCount();
}

template <class Base>
Int64 TBlockAlignmentSocket<Base>::DoRead(const CSocketReadRequest& request)
{
    if (request.position != kInt64Unknown && request.position != kInt64Default) {
        if (request.position < 0) {
            request.SetResult(kSocketParameterError, 0, false);
            return request.Emit();
        }
        m_cursor = request.position;
    }
    const Int64 start = m_cursor;
    if (request.requested > 0) {
        const Int64 end = start + request.requested;
        CFrameOps* ops = request.buffer.traits.GetFrameOps();
        bool stop = false;
        // With blocks of 4 and an empty buffer, a read of 10 frames at 2 refills the buffer with
        // 0..4, copies frames 2 and 3, then reads the two blocks 4..12 directly and ends.
        while (m_cursor < end) {
            if (m_bufferStart <= m_cursor && m_cursor < m_bufferEnd) {
                const Int64 k = std::min(m_bufferEnd, end) - m_cursor;
                ops->Copy(request.buffer.Advanced(m_cursor - start),
                          m_blockBuffer.GetPointer().Advanced(m_cursor - m_bufferStart), k);
                if (request.sidebandList != nullptr)
                    *request.sidebandList << m_blockSidebands.CopySegment(m_cursor, m_cursor + k);
                m_cursor += k;
            }
            // After a short refill the loop comes round once more, so that the frames which did
            // arrive are copied before it stops here.
            if (stop || m_cursor >= end)
                break;
            const Int64 blocks = (end - m_cursor) / m_blockSize;
            if (m_cursor % m_blockSize == 0 && blocks >= 1) {
                CSidebandList sidebands;
                const CSocketReadRequest direct(request, request.buffer.Advanced(m_cursor - start),
                                                blocks * m_blockSize, &sidebands, false);
                direct.position = m_cursor;
                // A negative return counts as no frames, so the cursor cannot move backwards.
                const Int64 n = std::max<Int64>(0, Base::DoRead(direct));
                if (request.sidebandList != nullptr)
                    *request.sidebandList << sidebands;
                m_cursor += n;
                // A short direct read may leave the cursor inside a block; the request then ends
                // with what it has.
                if (request.SetResult(direct, 0, false) != 0 || n < blocks * m_blockSize || m_cursor >= end)
                    break;
            }
            // Refill the buffer with the block that holds the cursor.
            const Int64 alignedStart = m_cursor - m_cursor % m_blockSize;
            m_blockSidebands.Empty();
            // The range is made empty before the read, so old frames are not taken for the new
            // block if the read does not complete.
            m_bufferStart = m_bufferEnd = alignedStart;
            const CSocketReadRequest refill(request, m_blockBuffer.GetPointer(), m_blockSize, &m_blockSidebands, false);
            refill.position = alignedStart;
            const Int64 n = std::clamp<Int64>(Base::DoRead(refill), 0, m_blockSize);
            m_bufferEnd = alignedStart + n;
            if (request.SetResult(refill, 0, false) != 0 || n < m_blockSize)
                stop = true;
            // A short block may end at or before the cursor: with the cursor at 6 in block 4..8, a
            // refill of 2 frames holds only 4 and 5.
            if (m_bufferEnd <= m_cursor)
                break;  // nothing arrived for the cursor
        }
    }
    request.SetResult(0, m_cursor - start, false);
    return request.Emit();
}

template class TBlockAlignmentSocket<CDataForwardPullSocket>;
template class TBlockAlignmentSocket<CSoundForwardPullSocket>;
