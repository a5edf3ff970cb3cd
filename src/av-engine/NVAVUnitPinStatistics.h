// Counters of one unit pin: frames, bytes, gaps between time stamps and the time they lost.
//
// Threads: updated by the thread that sends frames into the pin; Dump and Reset from the
// unit's control thread (plain counters, read without a lock).
#pragma once

#include "device-support/NVAVTime.h"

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
    NVAVTimestamp GetLastTimestamp() const { return m_lastTimestamp; }

    int64_t frames = 0;
    int64_t bytes = 0;
    int64_t gaps = 0;
    int64_t lostTimeUs = 0;
    bool hasData = false;

private:
    NVAVTimestamp m_expectedTimestamp{-1};
    NVAVTimestamp m_lastTimestamp{-1};
};
