/*
 * Keeps a window of a pull source in memory: the frames from m_head to m_tail are cached, and
 * m_fetchPosition is the stream position that follows the last of them. Cached frame i thus lies
 * at stream position m_fetchPosition - (m_tail - m_head) + i, and each method that moves one of
 * the three must keep this true. A request fills the window, Deref gives access to it, and
 * FlushData or Seek moves its start. Side bands are held in stream positions, so sliding frames
 * inside the array does not affect them.
 */
#include "sockets/buffers/CDataCachingBuffer.h"

#include "sockets/core/SocketResults.h"

#include <algorithm>

namespace {

constexpr Int64 kLeftUnknown = 2147483647;

const CDataTraits& SourceTraits(const CCountedPtr<CDataPullSocket>& source)
{
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    return source->GetDataTraits();
}

}  // namespace

// m_frames is built from m_traits, so m_traits must be declared before it. A capacity of 0 is
// allowed; the first growing request then allocates.
CDataCachingBuffer::CDataCachingBuffer(const CCountedPtr<CDataPullSocket>& source, Int64 capacity, Int64 granule,
                                       int maxGranules, Int64 backMargin, Int64 frontMargin)
    : m_traits(SourceTraits(source)),
      m_frames(m_traits, std::max<Int64>(frontMargin, 0) + std::max<Int64>(capacity, 0) + std::max<Int64>(backMargin, 0),
               true),
      m_capacity(std::max<Int64>(capacity, 0)),
      m_streamLength(source->GetFrameCount()),
      m_growthSeed(capacity),
      m_granule(granule < 1 ? 1 : granule),
      m_frontMargin(std::max<Int64>(frontMargin, 0)),
      m_backMargin(std::max<Int64>(backMargin, 0)),
      m_source(source),
      m_maxGranules(maxGranules)
{
}

CDataCachingBuffer::~CDataCachingBuffer()
{
    m_sidebands.Empty();
    m_source.reset();
}

Int64 CDataCachingBuffer::LeftTillEOF() const
{
    return m_streamLength == kInt64Unknown ? kLeftUnknown : m_streamLength - Tell();
}

Int64 CDataCachingBuffer::RequestData(Int64 n, bool grow, bool exact)
{
    return RequestDataWithTimeout(n, LXTimeStamp::Forever(), nullptr, grow, exact);
}

void CDataCachingBuffer::MoveToStart()
{
    const Int64 cached = m_tail - m_head;
    CFrameOps* ops = m_traits.GetFrameOps();
    // The two ranges overlap when more than m_head frames are cached.
    if (cached > 0 && m_head > 0)
        ops->Copy(At(0), At(m_head), cached);
    // What lay after the cached frames is cleared (object frames: every moved-from frame).
    const Int64 clear = m_traits.IsRaw() ? m_backMargin : std::max(m_backMargin, m_head);
    const Int64 room = m_capacity + m_backMargin - cached;
    // With capacity 100, back margin 4, head 60 and tail 80, raw frames clear 4 from index 20 and
    // object frames clear 60. The room limit keeps this inside the back margin.
    if (std::min(clear, room) > 0)
        ops->Clear(At(cached), std::min(clear, room));
    m_tail = cached;
    m_head = 0;
}

// Returns how many of the n frames are available from the read position, which is fewer than n at
// the end of the stream, when the buffer cannot hold them or when the source delivers less.
Int64 CDataCachingBuffer::RequestDataWithTimeout(Int64 n, const LXTimeStamp& deadline,
                                                 const CCountedPtr<CAbstractControlAgent>& agent, bool grow, bool exact)
{
    Int64 cached = m_tail - m_head;
    if (n <= cached)
        return n;
    if (cached < 1 || m_capacity < 1) {
        m_head = m_tail = 0;
        // Compacts early while little has to be copied: with capacity 1000, head 200 and 300
        // cached frames it moves, with head 199 it does not. The test before it rules out a zero
        // capacity as divisor.
        cached = 0;
    } else if (m_head > 0 && 100 * m_head / m_capacity > 19 && 100 * cached / m_capacity < 31) {
        MoveToStart();
    }
    Int64 space = m_capacity - m_tail;
    const bool lengthKnown = m_streamLength != kInt64Unknown;
    const Int64 left = lengthKnown ? m_streamLength - m_fetchPosition : kInt64Unknown;
    // Stops at a known end: 10 cached and 5 left turn a request for 50 into 15. With nothing left
    // the call returns below without reading the source.
    if (lengthKnown && cached + left < n)
        n = cached + left;
    if (cached + space < n) {
        if (grow && n > m_capacity) {
            // Doubles before testing, so capacity 100 becomes 400 for a request of 350, and an
            // empty buffer without a usable seed starts at 1024.
            Int64 capacity = m_capacity >= 1 ? m_capacity : (m_growthSeed >= 2 ? m_growthSeed / 2 : 512);
            do {
                capacity *= 2;
            } while (capacity < n);
            const int32_t code = m_frames.Realloc(m_frontMargin + capacity + m_backMargin, true, nullptr, false);
            if (code != 0)
                NPLThrow(code);
            // Must be set before MoveToStart, which works out its room from it.
            m_capacity = capacity;
            if (m_backMargin > 0)
                m_traits.GetFrameOps()->Clear(At(capacity), m_backMargin);
            MoveToStart();
            space = capacity - cached;
        } else {
            // Without growth the request is cut to the capacity, and the frames slide to the front
            // so that the space before m_head can be used too.
            n = std::min(n, m_capacity);
            if (m_head > 0) {
                if (cached > 0)
                    m_traits.GetFrameOps()->Copy(At(0), At(m_head), cached);
                space += m_head;
            }
        }
        m_tail = cached;
        m_head = 0;
    }
    if (n <= cached)
        return n;
    Int64 want = n - cached;
    // Reads ahead only when the read may wait forever and the caller did not ask for an exact
    // amount; otherwise just the missing frames are fetched.
    if (deadline.nanoseconds == LXTimeStamp::Forever().nanoseconds && !exact) {
        const Int64 limit = lengthKnown ? std::min(left, space) : space;
        // Rounds the end of the read up to a granule boundary. With granule 64, fetch position 100
        // and 50 wanted, the end is 192 and r is 92.
        const Int64 end = (m_fetchPosition + want + m_granule - 1) / m_granule * m_granule;
        const Int64 r = end - m_fetchPosition;
        if (r > limit) {
            want = limit;
        } else if ((r + m_granule - 1) / m_granule >= m_maxGranules) {
            want = r;
        } else {
            // A request below m_maxGranules is extended by whole granules: in that example, with a
            // limit of 500 and a maximum of 4, 92 + 6 x 64 = 476 frames are read, ending at 576.
            want = r + (limit - r) / m_granule * m_granule;
        }
    }
    CSidebandList bands;
    const CSocketReadRequest request(At(m_tail), want, &bands, 15, m_fetchPosition, deadline, agent);
    const Int64 got = m_source->Read(request);
    // A negative return counts as no frames delivered.
    const Int64 delivered = std::clamp<Int64>(got, 0, want);
    m_sidebands << bands;
    if (delivered < want) {
        // A short read means the end only if nothing could have cut the wait short, so a deadline
        // or an agent rules that out. It then fixes an unknown length, but contradicts a known one
        // and throws.
        if (deadline.nanoseconds == LXTimeStamp::Forever().nanoseconds && !agent) {
            if (lengthKnown)
                NPLThrow(-39);
            m_streamLength = m_fetchPosition + delivered;
        }
        n = std::min(n, cached + delivered);
    }
    m_tail += delivered;
    m_fetchPosition += delivered;
    // Clears the margin right behind the last frame of the stream, so what follows it is not left
    // over from earlier frames.
    if (m_fetchPosition == m_streamLength && m_backMargin > 0 && m_tail < m_capacity)
        m_traits.GetFrameOps()->Clear(At(m_tail), m_backMargin);
    return n;
}

Int64 CDataCachingBuffer::FlushData(Int64 n)
{
    if (n <= 0)
        return Tell();
    // Skipping more than is cached becomes a seek: with 30 frames cached from position 100,
    // flushing 50 goes to 150.
    if (n > m_tail - m_head)
        return Seek(Tell() + n);
    if (!m_traits.IsRaw())
        m_traits.GetFrameOps()->Clear(At(m_head), n);
    m_head += n;
    return Tell();
}

CFramePointer CDataCachingBuffer::Deref(Int64 i) const
{
    // A negative i reaches back over flushed frames into the front margin: with head 5 and a front
    // margin of 3 the lowest index is -8. Outside the range the pointer has a null address.
    if (i < m_tail - m_head && m_head + i >= -m_frontMargin)
        return At(m_head + i);
    return CFramePointer(m_traits, nullptr);
}

char* CDataCachingBuffer::DerefChars(Int64 i) const
{
    return static_cast<char*>(Deref(i).GetRawAddress());
}

unsigned char* CDataCachingBuffer::DerefUChars(Int64 i) const
{
    return static_cast<unsigned char*>(Deref(i).GetRawAddress());
}

void CDataCachingBuffer::ReadSidebandData(CSidebandList& out, Int64 n, Int64 position)
{
    m_sidebands.ReadRandom(out, n, position);
}

CSidebandElement CDataCachingBuffer::LastSidebandElementAtOrBeforePos(Int64 position) const
{
    return m_sidebands.LastAtOrBeforePos(position);
}

void CDataCachingBuffer::CutSidebands()
{
    // Keeps bands from the stream position of buffer index 0, not from the read position, so those
    // of flushed frames that still lie before m_head survive.
    m_sidebands.KeepOnlySegment(m_fetchPosition - m_tail, m_fetchPosition);
}

Int64 CDataCachingBuffer::Seek(Int64 position)
{
    Int64 p = std::max<Int64>(position, 0);
    if (m_streamLength != kInt64Unknown && p >= m_streamLength)
        p = m_streamLength;
    const Int64 readPosition = Tell();
    // Only a forward move within the cached frames reuses them. Any other target empties the
    // window, and the next request fetches from p; nothing is read here.
    if (p < readPosition || p >= m_fetchPosition) {
        if (!m_traits.IsRaw() && m_tail > m_head)
            m_traits.GetFrameOps()->Clear(At(m_head), m_tail - m_head);
        m_head = m_tail = 0;
        m_fetchPosition = p;
    } else {
        if (p == readPosition)
            return p;
        // With fetch position 150, tail 70 and head 20 the window starts at 100; seeking to 120
        // puts the head at 40.
        const Int64 head = p - m_fetchPosition + m_tail;
        if (!m_traits.IsRaw())
            m_traits.GetFrameOps()->Clear(At(m_head), head - m_head);
        m_head = head;
    }
    CutSidebands();
    return p;
}

void CDataCachingBuffer::CutFromEOF(Int64 n)
{
    if (m_streamLength == kInt64Unknown)
        NPLThrow(kSocketEndOfStream);
    n = std::clamp<Int64>(n, 0, m_streamLength);
    const Int64 length = m_streamLength - n;
    if (length < m_fetchPosition) {
        // With length 200, fetch position 190 and tail 50, cutting 30 drops 20 cached frames: the
        // fetch position becomes 170 and the tail 30.
        const Int64 d = std::min(m_fetchPosition - length, m_tail);
        if (!m_traits.IsRaw() && d > 0)
            m_traits.GetFrameOps()->Clear(At(m_tail - d), d);
        m_fetchPosition -= m_fetchPosition - length;
        m_tail -= d;
        if (m_head >= m_tail)
            m_head = m_tail = 0;
    }
    CutSidebands();
    m_streamLength = length;
}

Int64 CDataCachingBuffer::LimitBuffer(Int64 n)
{
    if (n <= 0 || n >= m_capacity)
        return m_capacity;
    // The new array is filled while the old one is still in place, and Steal comes only after the
    // copy that reads from it. This call only shrinks the buffer.
    CFrameArray frames(m_traits, m_frontMargin + n + m_backMargin, false);
    Int64 cached = m_tail - m_head;
    if (cached > n) {
        // Frames that no longer fit are dropped from the end and fetched again later: 100 cached
        // up to 500 and a limit of 60 move the fetch position back to 460.
        m_fetchPosition -= cached - n;
        cached = n;
    }
    CFrameOps* ops = m_traits.GetFrameOps();
    if (m_frontMargin > 0)
        ops->Clear(frames.GetPointer(), m_frontMargin);
    if (cached > 0)
        ops->Copy(frames.GetPointer().Advanced(m_frontMargin), At(m_head), cached);
    // The array was allocated uncleared, so the unused frames and the back margin are cleared
    // here.
    ops->Clear(frames.GetPointer().Advanced(m_frontMargin + cached), n - cached + m_backMargin);
    m_head = 0;
    m_tail = cached;
    m_capacity = n;
    m_frames.Steal(frames);
    CutSidebands();
    return m_capacity;
}
