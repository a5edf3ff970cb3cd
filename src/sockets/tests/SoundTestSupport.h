// Sound sources and sinks for the sound-socket and converter tests.
#pragma once

#include "sockets/core/SocketResults.h"
#include "sockets/sideband/CBitstreamTag.h"
#include "sockets/sound/CSoundPullSocket.h"
#include "sockets/sound/CSoundPushSocket.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace soundtest {

// Sample type ids of the formats the tests feed, and 48 kHz stereo float.
constexpr int32_t kInt16 = 2;
constexpr int32_t kFloat = 6;
inline const CSoundTraits kStereoFloat(CSampleType(kFloat), 2, 48000);

// Delivers interleaved samples of one type from a byte vector, at the request's position when
// it carries one (else from its cursor); a tag at every multiple of tagEvery. At most chunkLimit
// frames per read when set.
class ArraySource : public CSoundPullSocket {
public:
    // The bytes must already be interleaved in the layout that the traits describe.
    ArraySource(const CSoundTraits& traits, std::vector<uint8_t> bytes)
        : CSoundPullSocket(traits), data(std::move(bytes))
    {
    }
    // Copies typed samples into the byte store. The caller must pair the type id with T, for
    // example 6 with float or 2 with int16_t, because nothing here compares them.
    template <class T>
    static CCountedPtr<ArraySource> Of(int32_t type, int32_t channels, int32_t rate, const std::vector<T>& samples)
    {
        std::vector<uint8_t> bytes(samples.size() * sizeof(T));
        // An empty vector may return a null data pointer, which memcpy must not be given.
        if (!bytes.empty())
            std::memcpy(bytes.data(), samples.data(), bytes.size());
        return CCountedPtr<ArraySource>(new ArraySource(CSoundTraits(CSampleType(type), channels, rate), bytes));
    }

    // Computed from the current frame size, so it changes with the traits: 32 bytes are 4 frames
    // of stereo float but 2 frames of three channels, the remainder being dropped.
    Int64 Frames() const { return Int64(data.size()) / GetFrameSize(); }

    std::vector<uint8_t> data;
    Int64 cursor = 0;
    bool lengthUnknown = false;
    Int64 tagEvery = 0;
    Int64 chunkLimit = 0;
    bool record = true;
    std::vector<Int64> readPositions;
    std::vector<Int64> readCounts;

protected:
    Int64 DoGetFrameCount() const override { return lengthUnknown ? kInt64Unknown : Frames(); }
    Int64 DoRead(const CSocketReadRequest& r) override
    {
        // Notes what was asked for, before any clamping. A request without a position is logged
        // with its marker value, not with the cursor.
        if (record) {
            readPositions.push_back(r.position);
            readCounts.push_back(r.requested);
        }
        // A given position moves the cursor for good, so a later read without one continues from
        // there.
        if (r.position != kInt64Unknown && r.position != kInt64Default)
            cursor = r.position;
        // With 150 frames, the cursor at 128 and 64 requested, 22 remain. A cursor beyond the end
        // would make the difference negative, hence the floor of 0.
        Int64 n = std::max<Int64>(0, std::min(r.requested, Frames() - cursor));
        if (chunkLimit > 0)
            n = std::min(n, chunkLimit);
        if (n > 0)
            std::memcpy(r.buffer.address, data.data() + cursor * GetFrameSize(), size_t(n * GetFrameSize()));
        // Tags carry stream positions: with the cursor at 64 and tagEvery 50, i = 36 gives the tag
        // at 100.
        for (Int64 i = 0; i < n; ++i)
            if (tagEvery > 0 && (cursor + i) % tagEvery == 0)
                r.sidebandList->Insert(CSidebandElement(new CBitstreamTag, cursor + i));
        cursor += n;
        // The code passed is 0 even when n is less than requested; the shortage shows in the
        // count.
        r.SetResult(0, n, false);
        return r.Emit();
    }
};

// Keeps every byte written, the write positions and the side-band positions.
class RecordingSoundSink : public CSoundPushSocket {
public:
    explicit RecordingSoundSink(const CSoundTraits& traits) : CSoundPushSocket(traits) {}

    // Copies the recorded bytes out as T, which must match the sink's sample type. Trailing bytes
    // that do not fill a whole T are dropped.
    template <class T>
    std::vector<T> As() const
    {
        std::vector<T> values(bytes.size() / sizeof(T));
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
        return values;
    }

    std::vector<uint8_t> bytes;
    std::vector<Int64> writePositions;
    std::vector<Int64> writeCounts;
    std::vector<Int64> bandPositions;
    // Negative means no limit, while 0 refuses every frame.
    Int64 takeAtMost = -1;
    int flushes = 0;

protected:
    Int64 DoWrite(const CSocketWriteRequest& w) override
    {
        Int64 n = w.requested;
        if (takeAtMost >= 0)
            n = std::min(n, takeAtMost);
        const auto* data = static_cast<const uint8_t*>(w.buffer.address);
        bytes.insert(bytes.end(), data, data + n * GetFrameSize());
        writePositions.push_back(w.position);
        // Logs the requested count, not the accepted one, so a short write is visible only in
        // bytes.
        writeCounts.push_back(w.requested);
        // All tags in the list are logged, including those for frames beyond a takeAtMost cut.
        for (const CSidebandListItem* node = w.sidebandList->GetHead(); node != nullptr; node = node->next.get())
            bandPositions.push_back(node->element.position);
        w.SetResult(0, n, false);
        return w.Emit();
    }
    int32_t DoFlush(bool) override
    {
        ++flushes;
        return 0;
    }
};

// Lists the tag positions in list order, without sorting, so a comparison also checks the order.
inline std::vector<Int64> Positions(const CSidebandList& list)
{
    std::vector<Int64> positions;
    for (const CSidebandListItem* node = list.GetHead(); node != nullptr; node = node->next.get())
        positions.push_back(node->element.position);
    return positions;
}

}  // namespace soundtest
