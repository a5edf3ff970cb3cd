// Sources and sinks for the socket tests: frames are 8 bytes, {index, -index} as int32.
#pragma once

#include "sockets/core/CDataPullSocket.h"
#include "sockets/core/CDataPushSocket.h"
#include "sockets/core/SocketResults.h"
#include "sockets/time/LXClock.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sockettest {

inline CDataTraits Frames8() { return CDataTraits::Raw(8); }

class Tag : public CBitstreamTag {
public:
    explicit Tag(Int64 id) : id(id) {}
    Int64 id;
};

// Delivers frame i as {i, -i} from its own cursor; a side band at every multiple of tagEvery.
// Reports length as its frame count unless lengthUnknown; timeouts make reads time out first
// (each waiting waitPerTimeout on the request's deadline through the clock seam).
class RampSource : public CDataPullSocket {
public:
    explicit RampSource(Int64 length) : CDataPullSocket(Frames8()), length(length) {}

    Int64 length;
    Int64 cursor = 0;
    bool lengthUnknown = false;
    Int64 tagEvery = 0;
    int timeouts = 0;
    Int64 waitPerTimeout = 0;
    int reads = 0;
    int throwOnRead = 0;

protected:
    Int64 DoGetFrameCount() const override { return lengthUnknown ? kInt64Unknown : length; }
    Int64 DoRead(const CSocketReadRequest& r) override
    {
        ++reads;
        if (throwOnRead != 0)
            throw throwOnRead;
        if (timeouts != 0) {
            if (timeouts > 0)
                --timeouts;
            if (waitPerTimeout > 0)
                LXClock::InterruptibleSleep(r.deadline, r.controlAgent, LXDuration{waitPerTimeout});
            r.SetResult(kSocketTimedOut, 0, false);
            return r.Emit();
        }
        const Int64 n = std::max<Int64>(0, std::min(r.requested, length - cursor));
        auto* frames = static_cast<int32_t*>(r.buffer.address);
        for (Int64 i = 0; i < n; ++i) {
            frames[2 * i] = static_cast<int32_t>(cursor + i);
            frames[2 * i + 1] = -static_cast<int32_t>(cursor + i);
            if (tagEvery > 0 && (cursor + i) % tagEvery == 0)
                r.sidebandList->Insert(CSidebandElement(new Tag(cursor + i), cursor + i));
        }
        cursor += n;
        r.SetResult(0, n, false);
        return r.Emit();
    }
};

// Records the first int of every frame written, the write positions and side-band positions.
class RecordingSink : public CDataPushSocket {
public:
    RecordingSink() : CDataPushSocket(Frames8()) {}

    std::vector<int32_t> frames;
    std::vector<Int64> writePositions;
    std::vector<Int64> bandPositions;
    std::vector<int32_t> auxTypes;
    std::vector<void*> auxParameters;
    Int64 takeAtMost = -1;
    int flushes = 0;
    const void* lastBuffer = nullptr;

protected:
    Int64 DoWrite(const CSocketWriteRequest& w) override
    {
        Int64 n = w.requested;
        if (takeAtMost >= 0)
            n = std::min(n, takeAtMost);
        const auto* data = static_cast<const int32_t*>(w.buffer.address);
        for (Int64 i = 0; i < n; ++i)
            frames.push_back(data[2 * i]);
        lastBuffer = w.buffer.address;
        writePositions.push_back(w.position);
        for (const CSidebandListItem* node = w.sidebandList->GetHead(); node != nullptr; node = node->next.get())
            bandPositions.push_back(node->element.position);
        auxTypes.push_back(static_cast<int32_t>(w.auxType));
        auxParameters.push_back(w.auxParameter);
        w.SetResult(0, n, false);
        return w.Emit();
    }
    int32_t DoFlush(bool) override
    {
        ++flushes;
        return 0;
    }
};

inline std::vector<int32_t> Iota(int32_t from, int32_t to)
{
    std::vector<int32_t> values;
    for (int32_t i = from; i < to; ++i)
        values.push_back(i);
    return values;
}

}  // namespace sockettest
