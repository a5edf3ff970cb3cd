/*
 * Stores front margin, frames and back margin in one array and serves reads and writes at
 * positions relative to the first frame after the front margin. Both directions share m_position:
 * an explicit position sets it, the unknown and default markers continue from it, and each
 * transfer advances it. A reader that follows a writer must therefore give a position, or it
 * starts where the write ended. Side bands are kept in a separate list and are read and written
 * for the same range as the frames.
 */
#include "sockets/buffers/CDataBuffer.h"

#include "sockets/core/RequiredPeer.h"
#include "sockets/core/SocketResults.h"
#include "sockets/data/CFrameOps.h"

#include <algorithm>

namespace {

Int64 CheckedMargin(Int64 margin)
{
    if (margin < 0)
        NPLThrow(kSocketParameterError);
    return margin;
}

Int64 SourceFrames(const CCountedPtr<CDataPullSocket>& source, Int64 frames)
{
    // Only an unknown count is replaced by the source's length; another negative count throws.
    if (frames == kInt64Unknown)
        frames = source->GetFrameCount();
    if (frames == kInt64Unknown || frames < 0)
        NPLThrow(kSocketParameterError);
    return frames;
}

}  // namespace

// Negative margins throw before anything is allocated, while a negative frame count is taken as 0.
CDataBuffer::CDataBuffer(const CDataTraits& traits, Int64 frames, uint32_t flags, const CSidebandList& sidebands,
                         Int64 frontMargin, Int64 backMargin)
    : CDataPullSocket(traits), CDataPushSocket(traits),
      m_frames(traits, CheckedMargin(frontMargin) + std::max<Int64>(frames, 0) + CheckedMargin(backMargin),
               (flags & kNoClear) == 0),
      m_frontMargin(frontMargin), m_backMargin(backMargin), m_sidebands(sidebands), m_flags(flags)
{
}

CDataBuffer::CDataBuffer(const CFrameConstPointer& source, Int64 frames, uint32_t flags, const CSidebandList& sidebands,
                         Int64 frontMargin, Int64 backMargin)
    : CDataBuffer(source.traits, frames, source.address != nullptr ? kNoClear : flags, sidebands, frontMargin,
                  backMargin)
{
    // The delegated constructor was given kNoClear when there are frames to copy, to save clearing
    // them first; the caller's own flags are restored here.
    m_flags = flags;
    CFrameOps* ops = m_frames.GetTraits().GetFrameOps();
    if (source.address == nullptr || ops == nullptr)
        return;
    ops->Clear(m_frames.GetPointer(), m_frontMargin);
    ops->Copy(GetFrames(), source, frames);
    ops->Clear(GetFrames().Advanced(frames), m_backMargin);
}

CDataBuffer::CDataBuffer(const CCountedPtr<CDataPullSocket>& source, Int64 frames, Int64 start, uint32_t flags)
    : CDataPullSocket(RequiredPeer(source)->GetDataTraits()), CDataPushSocket(source->GetDataTraits()),
      m_frames(source->GetDataTraits(), SourceFrames(source, frames), false), m_frontMargin(0), m_backMargin(0),
      m_flags(flags)
{
    const Int64 count = m_frames.GetCount();
    const CSocketReadRequest request(m_frames.GetPointer(), count, &m_sidebands, 15, start, LXTimeStamp::Forever());
    source->Read(request);
    // Moves side bands from stream to buffer positions: with start 1000, a band at 1005 ends up at
    // 5.
    if (start != kInt64Unknown && start != 0)
        m_sidebands.TranslatePositions(-start, 1.0);
}

// The counted base is default-constructed rather than copied. The frame copy spans the whole
// array, margins included.
CDataBuffer::CDataBuffer(const CDataBuffer& other)
    : CCountedObject(), CDataPullSocket(other.CDataPullSocket::GetDataTraits()),
      CDataPushSocket(other.CDataPullSocket::GetDataTraits()),
      m_frames(other.m_frames.GetTraits(), other.m_frames.GetCount(), false), m_frontMargin(other.m_frontMargin),
      m_backMargin(other.m_backMargin), m_recordedPosition(other.m_recordedPosition), m_flags(other.m_flags)
{
    if (CFrameOps* ops = m_frames.GetTraits().GetFrameOps(); ops != nullptr && m_frames.GetCount() > 0)
        ops->Copy(m_frames.GetPointer(), other.m_frames.GetPointer(), m_frames.GetCount());
}

CDataBuffer& CDataBuffer::operator=(const CDataBuffer& other)
{
    if (&other == this)
        return *this;
    if (!other.GetDataTraits().IsCompatibleWith(GetDataTraits()))
        NPLThrow(kSocketParameterError);
    // Position, margins and flags change only after this succeeds. The old frames need not
    // survive, as all are copied over below.
    const int32_t result = m_frames.Realloc(other.m_frames.GetCount(), false, &other.m_frames.GetTraits(), false);
    if (result < 0)
        NPLThrow(result);
    m_position = 0;
    if (CFrameOps* ops = m_frames.GetTraits().GetFrameOps(); ops != nullptr && m_frames.GetCount() > 0)
        ops->Copy(m_frames.GetPointer(), other.m_frames.GetPointer(), m_frames.GetCount());
    m_frontMargin = other.m_frontMargin;
    m_backMargin = other.m_backMargin;
    m_flags = other.m_flags;
    return *this;
}

CDataBuffer::~CDataBuffer() = default;

int32_t CDataBuffer::Resize(Int64 frames)
{
    // The old margins stay part of the new size, and a negative count leaves only the margins.
    return m_frames.Realloc(m_frontMargin + std::max<Int64>(frames, 0) + m_backMargin, true, nullptr, false);
}

void CDataBuffer::OverwriteSideband(const CSidebandList& sidebands)
{
    if (&sidebands != &m_sidebands)
        m_sidebands = sidebands;
}

int64_t CDataBuffer::rc_GetResourceUsage(int32_t kind, void* context) const
{
    int64_t usage = CCountedObject::rc_GetResourceUsage(kind, context);
    if (kind == 1)
        usage += 128;
    else if (kind == 4)
        usage += m_sidebands.GetCount();
    // Measures the whole array, so frames in the margins count too.
    if (CFrameOps* ops = m_frames.GetTraits().GetFrameOps(); ops != nullptr)
        usage += ops->GetResourceUsage(m_frames.GetPointer(), m_frames.GetCount(), kind, context);
    return usage;
}

Int64 CDataBuffer::DoRead(const CSocketReadRequest& r)
{
    if (r.position != kInt64Unknown && r.position != kInt64Default)
        m_position = r.position;
    const bool hasDestination = r.buffer.address != nullptr && r.buffer.traits.GetFrameOps() != nullptr;
    Int64 done = 0;
    // Positions before frame 0 read as cleared frames: at -3 a request for 10 clears 3, then
    // copies up to 7 from frame 0 to offset 3 of the destination.
    if (m_position < 0 && r.requested > 0) {
        const Int64 zeros = std::min(r.requested, -m_position);
        if (hasDestination)
            r.buffer.traits.GetFrameOps()->Clear(r.buffer, zeros);
        m_position += zeros;
        done = zeros;
    }
    // Zero or negative at or past the end, where the read delivers no stored frames. With 8
    // frames, a request for 10 at position 5 gets 3.
    const Int64 g = std::min(GetFrameTotal() - m_position, r.requested - done);
    if (g > 0) {
        // Without a destination the frames are skipped: side bands are still delivered and the
        // position still moves.
        if (hasDestination)
            r.buffer.traits.GetFrameOps()->Copy(r.buffer.Advanced(done), GetFrames().Advanced(m_position), g);
        if (r.sidebandList != nullptr) {
            CSidebandList bands;
            m_sidebands.ReadRandom(bands, g, m_position);
            *r.sidebandList << bands;
        }
        m_position += g;
        done += g;
    }
    // Only a pending result becomes success; a result that was already set is kept.
    if (r.result == kSocketResultPending)
        r.result = 0;
    r.done = done;
    return r.Emit();
}

Int64 CDataBuffer::DoWrite(const CSocketWriteRequest& w)
{
    // The new position stays in force even if the write is then refused.
    if (w.position != kInt64Unknown && w.position != kInt64Default)
        m_position = w.position;
    Int64 n = w.requested;
    if (m_position < 0 || n <= 0) {
        w.SetResult(0, 0, false);
        return w.Emit();
    }
    if (w.buffer.address == nullptr) {
        w.SetResult(kSocketParameterError, 0, false);
        return w.Emit();
    }
    const Int64 total = GetFrameTotal();
    if ((m_flags & kGrowable) == 0) {
        // Cuts the write at the end: with 8 frames, 5 written at position 6 become 2.
        n = std::min(n, total - m_position);
        if (n <= 0) {
            w.SetResult(0, 0, false);
            return w.Emit();
        }
    } else if (m_position + n > total) {
        // New frames need clearing if there is a back margin to renew or a gap before the write.
        // With 8 frames, writing 4 at position 10 grows to 14 and leaves 8 and 9 unwritten.
        const bool zero = m_backMargin > 0 || m_position > total;
        // Grows to exactly the end of this write, with no reserve, so each further append asks for
        // another reallocation.
        const int32_t result = m_frames.Realloc(m_frontMargin + m_position + n + m_backMargin, true, nullptr, zero);
        if (result < 0) {
            w.SetResult(result, 0, false);
            return w.Emit();
        }
    }
    m_frames.GetTraits().GetFrameOps()->Copy(GetFrames().Advanced(m_position), w.buffer, n);
    if (w.sidebandList != nullptr)
        m_sidebands.WriteRandom(*w.sidebandList, n, m_position);
    m_position += n;
    w.SetResult(0, n, false);
    return w.Emit();
}
