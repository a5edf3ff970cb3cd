/*
 * Translates sound frames to stream frames and back, for the reading socket and for its writing
 * counterpart. Both turn a sound position p into stream position k * p + data offset, pass the
 * caller's own buffer to a child request, and convert the child's count back into whole sound
 * frames. Each socket's m_position advances by that count and serves as the start when a request
 * names no position.
 */
#include "sockets/soundfile/CSoundFileInputSocket.h"

#include "sockets/core/SocketResults.h"
#include "sockets/soundfile/CSoundFileOutputSocket.h"

#include <algorithm>

namespace {

// The frame ratio k; 0 when the sound frame is not a whole multiple of the stream frame.
Int64 FrameRatio(Int64 own, Int64 stream)
{
    // A 4-byte sound frame over a 1-byte stream gives 4; 6 over 4 gives 0, which reads and writes
    // report as a parameter error.
    if (stream <= 0 || own <= 0 || own % stream != 0)
        return 0;
    return own / stream;
}

}  // namespace

Int64 CSoundFileInputSocket::DoRead(const CSocketReadRequest& r)
{
    if (!m_source) {
        r.SetResult(kSocketStateError, 0, false);
        return r.Emit();
    }
    // Computed on each call, as SetChannels and SetSampleType can change the frame size.
    const Int64 k = FrameRatio(CDataPullSocket::GetFrameSize(), m_source->GetFrameSize());
    if (k == 0) {
        r.SetResult(kSocketParameterError, 0, false);
        return r.Emit();
    }
    if (r.position != kInt64Unknown)
        m_position = r.position;
    if (m_position < 0) {
        // Before the first frame lie the header's bytes, never samples.
        r.SetResult(kSocketParameterError, 0, false);
        return r.Emit();
    }
    Int64 frames = r.requested;
    // With 100 frames declared and position 90, a request for 50 becomes 10; at or past the end it
    // becomes 0 and the source is not touched.
    if (!m_countFromSource)
        frames = std::max<Int64>(0, std::min(frames, m_frameCount - m_position));
    if (frames == 0) {
        r.SetResult(0, 0, false);
        return r.Emit();
    }
    const CSocketReadRequest child(r, CFramePointer(m_source->GetDataTraits(), r.buffer.address), k * frames,
                                   r.sidebandList, false);
    // With a 44-byte offset and k = 4, frame 10 starts at byte 84.
    child.position = k * m_position + m_dataOffset;
    m_source->Read(child);
    const Int64 t = child.done > 0 ? child.done : 0;
    // A trailing partial frame is not counted: 10 bytes at k = 4 advance 2 frames, so the next
    // read starts at the incomplete one.
    m_position += t / k;
    if (r.sidebandList != nullptr) {
        // The offset is in stream frames, so it comes off before positions are scaled down by k.
        r.sidebandList->TranslatePositions(-m_dataOffset, 1.0);
        r.sidebandList->TranslatePositions(Int64{0}, 1.0 / static_cast<double>(k));
    }
    r.SetResult(child, t / k, false);
    return r.Emit();
}

Int64 CSoundFileInputSocket::DoGetFrameCount() const
{
    if (!m_countFromSource)
        return m_frameCount;
    if (!m_source)
        return kInt64Unknown;
    const Int64 length = m_source->GetFrameCount();
    const Int64 k = FrameRatio(CDataPullSocket::GetFrameSize(), m_source->GetFrameSize());
    if (length == kInt64Unknown || k == 0)
        return kInt64Unknown;
    // 1044 bytes with offset 44 and k = 4 give 250 frames; a stream that ends within the header
    // gives 0.
    return length > m_dataOffset ? (length - m_dataOffset) / k : 0;
}

CSoundFileOutputSocket::~CSoundFileOutputSocket()
{
    try {
        // Derived parts are already destroyed here, so this class's own flush is named explicitly.
        CSoundFileOutputSocket::DoFlush(true);
    } catch (...) {
    }
}

Int64 CSoundFileOutputSocket::DoWrite(const CSocketWriteRequest& w)
{
    if (!m_destination) {
        w.SetResult(kSocketStateError, 0, false);
        return w.Emit();
    }
    const Int64 k = FrameRatio(CDataPushSocket::GetFrameSize(), m_destination->GetFrameSize());
    if (k == 0) {
        w.SetResult(kSocketParameterError, 0, false);
        return w.Emit();
    }
    // Positions are translated in a copy, which leaves the caller's list in sound frames.
    CSidebandList bands;
    if (w.sidebandList != nullptr)
        bands = *w.sidebandList;
    bands.TranslatePositions(m_dataOffset, static_cast<double>(k));
    if (w.position != kInt64Unknown)
        m_position = w.position;
    const CSocketWriteRequest child(w, CFramePointer(m_destination->GetDataTraits(), w.buffer.address),
                                    k * w.requested, &bands, false);
    child.position = k * m_position + m_dataOffset;
    m_destination->Write(child);
    const Int64 t = child.done > 0 ? child.done : 0;
    m_position += t / k;
    w.SetResult(child, t / k, false);
    return w.Emit();
}

int32_t CSoundFileOutputSocket::DoFlush(bool final)
{
    if (!m_destination)
        return kSocketStateError;
    m_destination->Flush(final);
    return 0;
}
