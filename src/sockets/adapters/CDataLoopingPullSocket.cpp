/*
 * Serves a read in chunks that stop at the loop end, so a request across the wrap becomes several
 * reads of the source. Two positions advance together: the source position, which is folded back
 * into the section, and the output position, which runs on and is measured against the total
 * length.
 */
#include "sockets/adapters/CDataLoopingPullSocket.h"

#include "sockets/core/RequiredPeer.h"
#include "sockets/core/SocketResults.h"

#include <algorithm>

CDataLoopingPullSocket::CDataLoopingPullSocket(const CCountedPtr<CDataPullSocket>& source, Int64 loopStart,
                                               Int64 loopEnd, Int64 totalLength, Int64 sourcePosition,
                                               Int64 outputPosition)
    : CDataPullSocket(RequiredPeer(source)->GetDataTraits()), m_source(source), m_loopStart(loopStart),
      m_sourcePosition(sourcePosition), m_outputPosition(outputPosition), m_loopEnd(loopEnd),
      m_totalLength(totalLength)
{
}

Int64 CDataLoopingPullSocket::DoRead(const CSocketReadRequest& r)
{
    // A jump in the output moves the source by the same distance: with source 3 and output 10, a
    // read at 14 continues from source 7. The folding below then brings it into the section.
    if (r.position != kInt64Unknown && r.position != kInt64Default && r.position != m_outputPosition) {
        m_sourcePosition += r.position - m_outputPosition;
        m_outputPosition = r.position;
    }
    Int64 wanted = r.requested;
    if (m_totalLength != kInt64Unknown)
        wanted = std::max<Int64>(0, std::min(wanted, m_totalLength - m_outputPosition));
    Int64 done = 0;
    while (done < wanted) {
        const Int64 end = m_loopEnd != kInt64Unknown ? m_loopEnd : m_source->GetFrameCount();
        Int64 chunk = wanted - done;
        if (end != kInt64Unknown) {
            const Int64 length = end - m_loopStart;
            // An empty section has nothing to repeat, and its length is the divisor below.
            if (length <= 0)
                break;
            // Whole loop lengths are taken off in one step. For the section [2, 6), position 11
            // gives (11 - 6) / 4 + 1 = 2 lengths, so 11 - 8 = 3.
            if (m_sourcePosition >= end)
                m_sourcePosition -= ((m_sourcePosition - end) / length + 1) * length;
            // The same from below: position 0 goes up one length to 4.
            if (m_sourcePosition < m_loopStart)
                m_sourcePosition += ((m_loopStart - m_sourcePosition - 1) / length + 1) * length;
            chunk = std::min(chunk, end - m_sourcePosition);
        }
        CSidebandList bands;
        const CSocketReadRequest child(r, r.buffer.Advanced(done), chunk, &bands, false);
        child.position = m_sourcePosition;
        m_source->Read(child);
        // The source reports side bands at its own positions, so they are shifted to the output
        // position of this chunk before they join the reader's list.
        bands.TranslatePositions(m_outputPosition - m_sourcePosition, 1.0);
        if (r.sidebandList != nullptr)
            *r.sidebandList << bands;
        const Int64 n = std::max<Int64>(0, child.done);
        m_sourcePosition += n;
        m_outputPosition += n;
        done += n;
        r.SetResult(child, 0, false);
        if (r.result != 0)
            break;
    }
    if (r.result == kSocketResultPending)
        r.result = 0;
    r.done = done;
    return r.Emit();
}
