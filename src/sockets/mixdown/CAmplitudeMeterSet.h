// Per-channel amplitude meters over interleaved int16, swapped int16 or float frames, with
// clip bursts counted per period of frames. Whole periods of up to 8 channels go through the
// accumulation kernels, which count a burst per channel; the frames after them go one by one,
// with one burst counter for all channels of a period.
//
// Threads: one thread at a time (the measuring socket's or the gain control's).
#pragma once

#include "sockets/data/CFramePointer.h"
#include "sockets/core/Int64.h"
#include "sockets/mixdown/CAmplitudeMeter.h"

#include "sample-formats/types/CSoundTraits.h"

#include <memory>

class CAmplitudeMeterSet : public CSoundTraits {
public:
    // One meter per channel (none for a count below 1); period frames per clip-counting period
    // (below 1 counts as 1).
    CAmplitudeMeterSet(const CSoundTraits& traits, int32_t period);
    ~CAmplitudeMeterSet();

    // Adds count frames; nothing happens for non-raw frames, a null address or count < 1.
    // A 16-bit sample is clipped at either full-scale value (32767 or -32768).
    void Accumulate(const CFrameConstPointer& frames, Int64 count);

    CAmplitudeMeter& GetMeter(int channel) { return m_meters[channel]; }
    const CAmplitudeMeter& GetMeter(int channel) const { return m_meters[channel]; }
    int32_t GetPeriod() const { return m_period; }

private:
    // Whole periods through the accumulation kernels (up to 8 channels); returns the frames done.
    Int64 AccumulatePeriods(const void* address, Int64 count);

    std::unique_ptr<CAmplitudeMeter[]> m_meters;
    int32_t m_period;
};
