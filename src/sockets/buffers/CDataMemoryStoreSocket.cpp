#include "sockets/buffers/CDataMemoryStoreSocket.h"

#include "sockets/core/Int64.h"
#include "sockets/core/SocketResults.h"

#include <algorithm>

namespace {

Int64 CheckedBlockSize(Int64 blockSize)
{
    if (blockSize < 1)
        NPLThrow(kSocketParameterError);
    return blockSize;
}

}  // namespace

CDataMemoryStoreSocket::CDataMemoryStoreSocket(const CDataTraits& traits, Int64 blockSize)
    : CDataPullSocket(traits), CDataPushSocket(traits), m_blockSize(CheckedBlockSize(blockSize))
{
}

CDataMemoryStoreSocket::~CDataMemoryStoreSocket() = default;

void CDataMemoryStoreSocket::ExpandTo(Int64 end)
{
    while (m_stored < end) {
        if (m_blocks.size() == m_blocks.capacity())
            m_blocks.reserve(m_blocks.empty() ? 256 : 2 * m_blocks.capacity());
        m_blocks.emplace_back(new CDataBuffer(CDataPullSocket::GetDataTraits(), m_blockSize, 0, CSidebandList()));
        m_stored += m_blockSize;
    }
}

Int64 CDataMemoryStoreSocket::DoWrite(const CSocketWriteRequest& w)
{
    if (IsKnownPosition(w.position))
        m_writePosition = w.position;
    const Int64 n = std::max<Int64>(w.requested, 0);
    ExpandTo(m_writePosition + n);
    Int64 done = 0;
    while (done < n && m_writePosition >= 0) {
        const Int64 index = m_writePosition / m_blockSize;
        const Int64 offset = m_writePosition - index * m_blockSize;
        const Int64 chunk = std::min(m_blockSize - offset, n - done);
        CSidebandList bands;
        if (w.sidebandList != nullptr) {
            bands = w.sidebandList->CopySegment(m_writePosition, m_writePosition + chunk);
            bands.TranslatePositions(offset - m_writePosition, 1.0);
        }
        const CSocketWriteRequest block(w, w.buffer.Advanced(done), chunk, &bands, false);
        block.position = offset;
        m_blocks[static_cast<size_t>(index)]->Write(block);
        m_writePosition += block.done;
        done += block.done;
        w.SetResult(block, done, false);
        if (w.result != 0)
            break;
    }
    if (w.result == kSocketResultPending)
        w.result = 0;
    w.done = done;
    return w.Emit();
}

Int64 CDataMemoryStoreSocket::DoRead(const CSocketReadRequest& r)
{
    if (IsKnownPosition(r.position))
        m_readPosition = r.position;
    const Int64 n = std::max<Int64>(r.requested, 0);
    ExpandTo(m_readPosition + n);
    Int64 done = 0;
    while (done < n && m_readPosition >= 0) {
        const Int64 index = m_readPosition / m_blockSize;
        const Int64 offset = m_readPosition - index * m_blockSize;
        const Int64 chunk = std::min(m_blockSize - offset, n - done);
        CSidebandList bands;
        const CSocketReadRequest block(r, r.buffer.Advanced(done), chunk, &bands, false);
        block.position = offset;
        m_blocks[static_cast<size_t>(index)]->Read(block);
        bands.TranslatePositions(m_readPosition - offset, 1.0);
        if (r.sidebandList != nullptr)
            *r.sidebandList << bands;
        m_readPosition += block.done;
        done += block.done;
        r.SetResult(block, done, false);
        if (r.result != 0)
            break;
    }
    if (r.result == kSocketResultPending)
        r.result = 0;
    r.done = done;
    return r.Emit();
}
