/*
 * Holds a run of consecutive chunks of a pull source in one array and serves both lookups by chunk
 * index and ordinary reads from it. DerefChunk shifts the window when needed, loads the missing
 * chunks and returns an address inside the array; DoRead calls it for each chunk it copies from.
 * Both share the window, its side bands and m_total, which is lowered when the source delivers
 * less than asked. An address from DerefChunk holds its chunk only until the window moves again.
 */
#include "sockets/channels/CSoundChunkyInputBuffer.h"

#include "sockets/core/SocketResults.h"

#include <algorithm>

namespace {

// Runs in the base initialiser, so a null source is refused before the member initialisers call
// source->GetFrameCount().
const CSoundTraits& CheckedTraits(const CCountedPtr<CSoundPullSocket>& source, int windowChunks, Int64 chunkFrames)
{
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    if (windowChunks < 1 || chunkFrames < 1)
        NPLThrow(kSocketParameterError);
    return *source;
}

}  // namespace

// m_storage is sized from the parameters because m_chunkFrames is declared after it and is not set
// yet. With 4 chunks of 1024 frames it holds 10240 frames, and the window starts at frame 3072.
CSoundChunkyInputBuffer::CSoundChunkyInputBuffer(const CCountedPtr<CSoundPullSocket>& source, int windowChunks,
                                                 Int64 chunkFrames, bool fill)
    : CSoundPullSocket(CheckedTraits(source, windowChunks, chunkFrames)), m_source(source),
      m_total(source->GetFrameCount()), m_margin(3 * chunkFrames), m_windowChunks(windowChunks),
      m_storage(GetDataTraits(), windowChunks * chunkFrames + 6 * chunkFrames, false), m_chunkFrames(chunkFrames)
{
    if (fill) {
        CSidebandList bands;
        const CSocketReadRequest request(CFramePointer(), 0, &bands, 0, kInt64Default);
        const int32_t result = InitialFill(request);
        if (result < 0)
            NPLThrow(result);
    }
}

CSoundChunkyInputBuffer::~CSoundChunkyInputBuffer() = default;

int CSoundChunkyInputBuffer::GetChunkCount() const
{
    if (m_total == kInt64Unknown || m_total < 0)
        return 0x7FFF0000;
    // Rounds up: with chunks of 1024, 1024 frames give 1 and 1025 give 2.
    return static_cast<int>((m_total - 1) / m_chunkFrames + 1);
}

// from counts storage frames, leading margin included, so window frame x is m_margin + x. An empty
// range is skipped.
void CSoundChunkyInputBuffer::Clear(Int64 from, Int64 count)
{
    if (count > 0)
        m_storage.GetTraits().GetFrameOps()->Clear(StorageFrame(from), count);
}

int32_t CSoundChunkyInputBuffer::InitialFill(const CSocketRequest& q)
{
    if (m_filled)
        return 0;
    const Int64 window = m_windowChunks * m_chunkFrames;
    Clear(0, m_margin);
    Int64 w = window;
    if (m_total != kInt64Unknown && m_total >= 0 && m_total < w) {
        Clear(m_margin + m_total, w - m_total);
        w = m_total;
    }
    Clear(m_margin + window, m_margin);
    const CSocketReadRequest inner(q, StorageFrame(m_margin), w, &m_windowBands, true);
    inner.position = 0;
    m_source->Read(inner);
    const Int64 got = std::clamp<Int64>(inner.done, 0, w);
    // A short first read fixes the total, and the rest of the window becomes zeros.
    if (got < w) {
        Clear(m_margin + got, window - got);
        m_total = got;
    }
    m_filled = true;
    const int32_t result = inner.result == kSocketResultPending ? 0 : inner.result;
    return result == kSocketEndOfStream ? 0 : result;
}

CFramePointer CSoundChunkyInputBuffer::DerefChunk(const CSocketRequest& q, int index)
{
    const CFramePointer failed(m_storage.GetTraits(), nullptr);
    if (!m_filled) {
        q.SetResult(InitialFill(q), 0, false);
        if (q.result < 0)
            return failed;
    }
    if (q.sidebandList != nullptr)
        q.sidebandList->Empty();

    const int b = GetChunkCount();
    const int d = m_windowChunks;
    int i = index;
    int t = 0;
    // An outside index becomes the nearest real chunk plus an offset t of at most two chunks, so
    // -5 gives the same address as -2.
    if (i < 0) {
        t = i == -1 ? -1 : -2;
        i = 0;
    } else if (i >= b) {
        t = i == b ? 1 : 2;
        i = b - 1;
    }

    // Going forward, the window stays while chunk i + 1 is held, else it starts at i - 1; going
    // back, it ends with i + 1. With 4 window chunks, 10 in all and start 0, index 2 moves nothing
    // and index 3 moves the start to 2; from start 4, index 4 also gives 2.
    const int u = m_windowStart;
    int e;
    if (u < std::max(i, 1))
        e = std::min(i + 2, b) <= u + d ? u : i - 1;
    else
        e = i - d + 2;
    // The floor comes second, so a stream shorter than the window stays at 0: 2 chunks with a
    // window of 4 give -2, then 0.
    int f = std::min(e, b - d);
    if (f <= 0)
        f = 0;

    if (f != u) {
        const int s = f - u;
        int loadOffset = 0;
        int loadChunks = d;
        const CFrameOps* ops = m_storage.GetTraits().GetFrameOps();
        // Chunks held in both positions are moved within the array; a jump of d chunks or more
        // reloads the whole window.
        if (s > 0 && s < d) {
            const_cast<CFrameOps*>(ops)->Copy(StorageFrame(m_margin), StorageFrame(m_margin + s * m_chunkFrames),
                                              (d - s) * m_chunkFrames);
            loadOffset = d - s;
            loadChunks = s;
        } else if (s < 0 && -s < d) {
            const_cast<CFrameOps*>(ops)->Copy(StorageFrame(m_margin - s * m_chunkFrames), StorageFrame(m_margin),
                                              (d + s) * m_chunkFrames);
            loadOffset = 0;
            loadChunks = -s;
        }
        m_windowStart = f;
        m_windowBands.KeepOnlySegment(Int64{f} * m_chunkFrames, Int64{f + d} * m_chunkFrames);

        const Int64 p = Int64{f + loadOffset} * m_chunkFrames;
        const Int64 range = Int64{loadChunks} * m_chunkFrames;
        Int64 frames = range;
        if (m_total != kInt64Unknown)
            frames = std::clamp<Int64>(m_total - p, 0, range);
        const Int64 at = m_margin + Int64{loadOffset} * m_chunkFrames;
        Int64 got = 0;
        int32_t result = 0;
        if (frames > 0) {
            CSidebandList bands;
            const CSocketReadRequest load(q, StorageFrame(at), frames, &bands, true);
            load.position = p;
            m_source->Read(load);
            got = std::clamp<Int64>(load.done, 0, frames);
            result = load.result;
            m_windowBands << bands;
        }
        // Comes before the failure check, so a failed or short load leaves zeros and not old
        // frames in the new part.
        Clear(at + got, range - got);
        if (result < 0 && result != kSocketEndOfStream) {
            q.SetResult(result, 0, false);
            return failed;
        }
        // The source ended early, so the total is corrected: p = 4096 and got = 500 make it 4596.
        // The chunk asked for may now lie behind the end.
        if (got < frames || (m_total == kInt64Unknown && got < range))
            m_total = p + got;
    }

    if (q.sidebandList != nullptr)
        m_windowBands.ReadRandom(*q.sidebandList, m_chunkFrames, Int64{i} * m_chunkFrames);
    return StorageFrame(m_margin + m_chunkFrames * (t + i - m_windowStart));
}

Int64 CSoundChunkyInputBuffer::DoRead(const CSocketReadRequest& r)
{
    // A read with a position starts there, so several readers can share the buffer.
    if (r.position >= 0)
        m_cursor = r.position;
    Int64 k = r.requested;
    if (m_total != kInt64Unknown)
        k = std::clamp<Int64>(m_total - m_cursor, 0, k);
    Int64 done = 0;
    if (k > 0) {
        // With chunks of 1024, a cursor at 1000 and k = 100 touch chunks 0 and 1: 24 frames, then
        // 76.
        const Int64 first = m_cursor / m_chunkFrames;
        const Int64 last = (m_cursor + k - 1) / m_chunkFrames;
        for (Int64 c = first; c <= last; ++c) {
            // DerefChunk empties the list it is given, so it gets this one and not the caller's,
            // which collects bands over several chunks.
            CSidebandList chunkBands;
            const CSocketReadRequest inner(r, CFramePointer(), 0, &chunkBands, true);
            const CFramePointer chunk = DerefChunk(inner, static_cast<int>(c));
            if (chunk.address == nullptr) {
                r.SetResult(inner, done, false);
                break;
            }
            const Int64 chunkStart = c * m_chunkFrames;
            const Int64 from = std::max(m_cursor + done, chunkStart);
            Int64 to = std::min(m_cursor + k, chunkStart + m_chunkFrames);
            // Tested again because DerefChunk may just have lowered m_total.
            if (m_total != kInt64Unknown)
                to = std::min(to, m_total);
            if (to <= from)
                break;
            if (r.buffer.address != nullptr)
                r.buffer.traits.GetFrameOps()->Copy(r.buffer.Advanced(from - m_cursor), chunk.Advanced(from - chunkStart),
                                                    to - from);
            if (r.sidebandList != nullptr) {
                CSidebandList copied;
                m_windowBands.ReadRandom(copied, to - from, from);
                *r.sidebandList << copied;
            }
            done += to - from;
        }
    }
    m_cursor += done;
    if (r.result == kSocketResultPending)
        r.result = 0;
    r.done = done;
    return r.Emit();
}
