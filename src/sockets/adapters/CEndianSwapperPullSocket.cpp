/*
 * Reverses the bytes inside each frame while the order of the frames stays. Reading forwards the
 * request and then swaps the frames received in place. Writing fills the swap buffer, sends it on
 * as a child request and repeats until the request is used up or a result is nonzero.
 */
#include "sockets/adapters/CEndianSwapperPullSocket.h"

#include "sockets/core/SocketResults.h"

#include <algorithm>
#include <cstring>

void ReverseFrameBytes(void* destination, const void* source, Int64 count, int32_t frameSize)
{
    auto* out = static_cast<uint8_t*>(destination);
    const auto* in = static_cast<const uint8_t*>(source);
    // Frames of one byte have nothing to reverse and are just copied; memmove allows the two runs
    // to overlap.
    if (frameSize <= 1) {
        if (out != in && count > 0 && frameSize == 1)
            std::memmove(out, in, static_cast<size_t>(count));
        return;
    }
    // Copying the frame out first lets source and destination be the same run: 01 02 03 04 becomes
    // 04 03 02 01 without reading a byte already overwritten.
    uint8_t frame[256];
    for (Int64 i = 0; i < count; ++i, out += frameSize, in += frameSize) {
        if (frameSize <= static_cast<int32_t>(sizeof(frame))) {
            std::memcpy(frame, in, static_cast<size_t>(frameSize));
            for (int32_t b = 0; b < frameSize; ++b)
                out[b] = frame[frameSize - 1 - b];
        } else if (out == in) {
            // Frames over 256 bytes do not fit the local copy. std::reverse_copy needs separate
            // ranges, so the in-place case has its own branch.
            std::reverse(out, out + frameSize);
        } else {
            std::reverse_copy(in, in + frameSize, out);
        }
    }
}

Int64 CEndianSwapperPullSocket::DoRead(const CSocketReadRequest& r)
{
    const Int64 n = CDataForwardPullSocket::DoRead(r);
    if (n > 0 && r.buffer.GetRawAddress() != nullptr)
        ReverseFrameBytes(r.buffer.address, r.buffer.address, n, GetFrameSize());
    return n;
}

namespace {

Int64 CheckedSwapFrames(Int64 frames)
{
    // Runs in the initializer list, so a bad size throws before the swap buffer is built.
    if (frames < 1)
        NPLThrow(kNPLResultInvalidPointer);
    return frames;
}

}  // namespace

CEndianSwapperPushSocket::CEndianSwapperPushSocket(const CCountedPtr<CDataPushSocket>& target, Int64 swapFrames,
                                                   Int64 position)
    : CDataForwardPushSocket(target), m_swap(GetDataTraits(), CheckedSwapFrames(swapFrames), false),
      m_position(position)
{
}

Int64 CEndianSwapperPushSocket::DoWrite(const CSocketWriteRequest& w)
{
    if (w.position != kInt64Unknown && w.position != kInt64Default)
        m_position = w.position;
    // With no data address or one-byte frames there is nothing to swap, so the request is
    // forwarded whole and just the position is kept up.
    if (w.buffer.GetRawAddress() == nullptr || GetFrameSize() == 1) {
        const Int64 n = CDataForwardPushSocket::DoWrite(w);
        if (m_position != kInt64Unknown && n > 0)
            m_position += n;
        return n;
    }
    Int64 done = 0;
    while (done < w.requested) {
        // With a swap buffer of 4 frames, 10 frames go out as 4, 4 and 2. If the target takes 3 of
        // a chunk, the next one starts at the fourth frame, swapped afresh from the writer's
        // untouched data.
        const Int64 chunk = std::min(w.requested - done, m_swap.GetCount());
        ReverseFrameBytes(m_swap.GetAddress(), w.buffer.Advanced(done).address, chunk, GetFrameSize());
        CSidebandList bands;
        // Side bands are picked by stream position, so a chunk carries those of its own range.
        if (w.sidebandList != nullptr)
            bands = w.sidebandList->CopySegment(m_position, m_position + chunk);
        const CSocketWriteRequest child(w, m_swap.GetPointer(), chunk, &bands, false);
        child.position = m_position == kInt64Default ? w.position : m_position;
        CDataForwardPushSocket::DoWrite(child);
        m_position += child.done;
        done += child.done;
        w.SetResult(child, 0, false);
        if (w.result != 0)
            break;
    }
    if (w.result == kSocketResultPending)
        w.result = 0;
    w.done = done;
    return w.Emit();
}
