/*
 * Keeps a pin's running totals and detects breaks in its stream by predicting a frame's time stamp
 * from the end of an earlier one. The sending thread feeds the counters, while printing and
 * resetting work on the same atomics without stopping it.
 */
#include "av-engine/NVAVUnitPinStatistics.h"

#include "av-engine/NVAVMediaBuffer.h"
#include "portable-core/log/DebugPrint.h"

NPL_DBG_MODULE("NVAVUnit");

void NVAVUnitPinStatistics::AnalyzeFrame(const std::shared_ptr<NVAVMediaBuffer>& buffer)
{
    if (!buffer)
        return;
    // One sending thread updates: plain loads and stores, no read-modify-write needed.
    constexpr auto relaxed = std::memory_order_relaxed;
    frames.store(frames.load(relaxed) + 1, relaxed);
    bytes.store(bytes.load(relaxed) + buffer->GetUsedBufferSize(), relaxed);
    const int64_t stamp = buffer->timestamp.Microseconds();
    // A frame without a duration is counted but not checked, and the expected stamp stays as it
    // was.
    if (buffer->duration.Microseconds() > 0) {
        const int64_t expected = m_expectedTimestampUs.load(relaxed);
        if (expected >= 0) {
            // A frame at 1000 us lasting 10000 us expects 11000 next; a stamp of 21000 gives d =
            // -10000, so skipped time is negative and overlap positive.
            const int64_t d = expected - stamp;
            if (d < -1 || d > 1) {
                gaps.store(gaps.load(relaxed) + 1, relaxed);
                lostTimeUs.store(lostTimeUs.load(relaxed) + d, relaxed);
            }
        }
        m_expectedTimestampUs.store(stamp + buffer->duration.Microseconds(), relaxed);
    }
    m_lastTimestampUs.store(stamp, relaxed);
    hasData.store(true, relaxed);
}

void NVAVUnitPinStatistics::Reset()
{
    frames = 0;
    bytes = 0;
    gaps = 0;
    lostTimeUs = -1;
    hasData = false;
    // A negative value means no expectation, so the first frame after a reset can't count as a
    // gap.
    m_expectedTimestampUs = -1;
}

void NVAVUnitPinStatistics::Dump(int32_t pinIndex, bool input) const
{
    if (!hasData)
        return;
    NPL_INF("| %3s %2d | Frames: %8lld | Bytes: %20lld | Gaps: %8lld | Lost: %+.03f sec |\n", input ? "In" : "Out",
            pinIndex, static_cast<long long>(frames.load()), static_cast<long long>(bytes.load()),
            static_cast<long long>(gaps.load()), static_cast<double>(lostTimeUs.load()) / 1000000.0);
}
