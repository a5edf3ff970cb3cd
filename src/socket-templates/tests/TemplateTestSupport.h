// Sources, sinks and a logger for the socket-template tests: data frames are one int32 that
// holds the frame's stream position.
#pragma once

#include "sockets/core/CDataPullSocket.h"
#include "sockets/core/CDataPushSocket.h"
#include "sockets/core/SocketResults.h"
#include "sockets/sideband/CBitstreamTag.h"
#include "sockets/time/LXDuration.h"

#include "portable-core/relay/CRelayLogger.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace templatetest {

inline const LXDuration kSecond{1'000'000'000};

inline CDataTraits Frames4()
{
    return CDataTraits::Raw(4);
}

// Frame p holds p. Reads at an explicit position start there, sequential reads at the cursor.
// A side band at every listed stream position (relative to the read's first frame when the read
// is sequential). answer replaces the success result (0x8C000007, say), at most partialFrames
// frames per read when that is not negative.
class PositionSource : public CDataPullSocket {
public:
    explicit PositionSource(Int64 length = 1'000'000) : CDataPullSocket(Frames4()), length(length) {}

    Int64 length;
    Int64 cursor = 0;
    std::vector<Int64> tagPositions;
    int32_t answer = 0;
    Int64 partialFrames = -1;
    std::vector<std::pair<Int64, Int64>> reads;  // (position asked, frames asked)
    std::vector<int32_t> auxTypes;

protected:
    Int64 DoGetFrameCount() const override { return length; }
    Int64 DoRead(const CSocketReadRequest& r) override
    {
        reads.emplace_back(r.position, r.requested);
        auxTypes.push_back(static_cast<int32_t>(r.auxType));
        const bool sequential = r.position == kInt64Unknown || r.position == kInt64Default;
        const Int64 from = sequential ? cursor : r.position;
        Int64 n = std::max<Int64>(0, std::min(r.requested, length - from));
        if (partialFrames >= 0)
            n = std::min(n, partialFrames);
        auto* frames = static_cast<int32_t*>(r.buffer.address);
        for (Int64 i = 0; i < n; ++i)
            frames[i] = static_cast<int32_t>(from + i);
        for (Int64 t : tagPositions)
            if (t >= from && t < from + n)
                r.sidebandList->Insert(CSidebandElement(new CBitstreamTag, sequential ? t - from : t));
        cursor = from + n;
        r.SetResult(answer, n, false);
        return r.Emit();
    }
};

// Keeps the values written; takes at most takeAtMost frames per write, fails every write with
// failWith when that is not 0.
class ValueSink : public CDataPushSocket {
public:
    explicit ValueSink(const CDataTraits& traits = Frames4()) : CDataPushSocket(traits) {}

    std::vector<int32_t> values;
    std::vector<Int64> positions;
    Int64 takeAtMost = -1;
    int32_t failWith = 0;
    int writes = 0;
    int flushes = 0;

protected:
    Int64 DoWrite(const CSocketWriteRequest& w) override
    {
        ++writes;
        positions.push_back(w.position);
        if (failWith != 0) {
            w.SetResult(failWith, 0, false);
            return w.Emit();
        }
        Int64 n = takeAtMost >= 0 ? std::min(w.requested, takeAtMost) : w.requested;
        if (GetFrameSize() == 4)
            for (Int64 i = 0; i < n; ++i)
                values.push_back(static_cast<const int32_t*>(w.buffer.address)[i]);
        w.SetResult(0, n, false);
        return w.Emit();
    }
    int32_t DoFlush(bool) override
    {
        ++flushes;
        return 0;
    }
};

// Keeps every line with its level and tag.
class LineLogger : public CRelayLogger {
public:
    struct Line {
        int level;
        std::string tag;
        std::string text;
    };
    mutable std::vector<Line> lines;

    int WriteLogBytes(const char* tag, CRelayLogLevel level, const char* bytes, int length) const override
    {
        lines.push_back({level, tag != nullptr ? tag : "", std::string(bytes, static_cast<size_t>(length))});
        return length;
    }
};

struct ReadOutcome {
    Int64 n = 0;
    int32_t result = 0;
    std::vector<int32_t> values;  // the buffer; -1 where nothing was written
    std::vector<Int64> bands;     // side-band positions
};

inline ReadOutcome ReadFrom(CDataPullSocket& socket, Int64 count, Int64 position = kInt64Unknown,
                            CSocketRequest::AuxParType aux = CSocketRequest::kAuxNone)
{
    ReadOutcome out;
    out.values.assign(static_cast<size_t>(std::max<Int64>(count, 1)), -1);
    CSidebandList bands;
    CSocketReadRequest request(CFramePointer(socket.GetDataTraits(), out.values.data()), count, &bands, 0, position);
    request.auxType = aux;
    out.n = socket.Read(request);
    out.result = request.result;
    out.values.resize(static_cast<size_t>(std::max<Int64>(count, 0)));
    for (const CSidebandListItem* node = bands.GetHead(); node != nullptr; node = node->next.get())
        out.bands.push_back(node->element.position);
    return out;
}

inline std::vector<int32_t> Range(int32_t from, int32_t to)
{
    std::vector<int32_t> values;
    for (int32_t i = from; i < to; ++i)
        values.push_back(i);
    return values;
}

}  // namespace templatetest
