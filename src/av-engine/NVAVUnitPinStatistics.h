// Counters of one unit pin: frames, bytes, gaps between time stamps and the time they lost.
//
// Threads: updated by the thread that sends frames into the pin (an audio thread among them);
// Dump and Reset from the unit's control thread. The fields are relaxed atomics, read and reset
// without a lock: a reset that meets an update may keep that one frame's counts.
#pragma once

#include "device-support/NVAVTime.h"

#include <atomic>
#include <cstdint>
#include <memory>

class NVAVMediaBuffer;

class NVAVUnitPinStatistics {
public:
    // Counts the frame; a time stamp more than 1 us away from the expected one counts a gap and
    // adds the difference (expected minus actual) to the lost time.
    void AnalyzeFrame(const std::shared_ptr<NVAVMediaBuffer>& buffer);
    // Lost time restarts at -1 us; the last time stamp stays.
    void Reset();
    // "| In   0 | Frames: ..." once data has been seen.
    void Dump(int32_t pinIndex, bool input) const;
    NVAVTimestamp GetLastTimestamp() const { return NVAVTimestamp(m_lastTimestampUs.load(std::memory_order_relaxed)); }

    std::atomic<int64_t> frames{0};
    std::atomic<int64_t> bytes{0};
    std::atomic<int64_t> gaps{0};
    std::atomic<int64_t> lostTimeUs{0};
    std::atomic<bool> hasData{false};

private:
    std::atomic<int64_t> m_expectedTimestampUs{-1};
    std::atomic<int64_t> m_lastTimestampUs{-1};
};
