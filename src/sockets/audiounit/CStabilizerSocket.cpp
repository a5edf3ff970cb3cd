/*
 * Compares an explicit read position with the one expected from earlier reads and, when they
 * differ, first runs a discarded read of the frames just before it. The reader's own request then
 * goes to the source unchanged, and the frames it delivers advance the expected position, so
 * consecutive reads pass straight through.
 */
#include "sockets/audiounit/CStabilizerSocket.h"

#include "sockets/core/SocketResults.h"

#include <algorithm>

namespace {

const CSoundTraits& SourceTraits(const CCountedPtr<CSoundPullSocket>& source)
{
    // Runs in the base initializer, so a null source throws before the scratch member dereferences
    // it.
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    return *source;
}

}  // namespace

CStabilizerSocket::CStabilizerSocket(const CCountedPtr<CSoundPullSocket>& source, Int64 primingFrames)
    : CSoundPullSocket(SourceTraits(source)), m_source(source), m_scratch(source->GetDataTraits(), 0, false),
      m_primingFrames(std::max<Int64>(primingFrames, 0))
{
}

CStabilizerSocket::~CStabilizerSocket() = default;

Int64 CStabilizerSocket::DoGetFrameCount() const
{
    return m_source->GetFrameCount();
}

Int64 CStabilizerSocket::DoRead(const CSocketReadRequest& r)
{
    // Markers (unknown, default) and other negative positions continue without a pre-roll.
    const Int64 p = r.position >= 0 ? r.position : kInt64Unknown;
    if (p != kInt64Unknown && p != m_expectedPosition) {
        // Near the start fewer frames lead up to p: with 512 priming frames a jump to 2000 reads
        // 1488 to 1999, a jump to 100 only 0 to 99.
        const Int64 m = std::min(p, m_primingFrames);
        if (m > 0) {
            CFramePointer buffer = r.buffer;
            // The reader's buffer serves if it can hold the pre-roll; otherwise scratch grows
            // straight to the full priming length, which covers later jumps too.
            if (r.requested < m) {
                if (m_scratch.GetCount() < m) {
                    const int32_t grown = m_scratch.Realloc(m_primingFrames, false, nullptr, false);
                    if (grown != 0) {
                        r.SetResult(grown, 0, false);
                        return r.Emit();
                    }
                }
                buffer = m_scratch.GetPointer();
            }
            // The pre-rolled frames and their side bands are dropped; its failures are not thrown.
            CSidebandList bands;
            const Int64 start = std::max<Int64>(p - m_primingFrames, 0);
            CSocketReadRequest preroll(buffer, m, &bands,
                                       r.flags & ~uint32_t(CSocketRequest::kThrowBits | CSocketRequest::kWriteKind),
                                       start, r.deadline, r.controlAgent);
            m_source->Read(preroll);
            m_expectedPosition = start + std::max<Int64>(preroll.done, 0);
            if (r.SetResult(preroll, 0, false) < 0) {
                r.done = 0;
                return r.Emit();
            }
        }
    }
    // A jump without pre-roll (to 0, or with no priming) also starts counting anew.
    if (p != kInt64Unknown)
        m_expectedPosition = p;
    const Int64 got = m_source->Read(r);
    m_expectedPosition += std::max<Int64>(got, 0);
    return got;
}
