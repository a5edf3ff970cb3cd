// A pull socket that measures the sound read through it and adjusts its gain section by
// section: each section watches the peak or RMS level (optionally averaged over a sliding
// window), switches on and off at two thresholds, and while on ramps its gain unit towards a
// fixed factor or towards the gain that brings the level to its target. The sections' gains
// multiply; a soft limiter guards the result. Every frame is metered once, in segments that
// end at multiples of the update interval.
//
// Threads: one thread reads; nothing is locked.
#pragma once

#include "socket-templates/gain/CAutomaticGainControlUnit.h"

#include "socket-templates/meters/TAmplitudeMeasuringSocket.h"
#include "sockets/sound/CSoundForwardPullSocket.h"

#include <memory>

class CAutomaticGainControlSocket : public TAmplitudeMeasuringSocket<CSoundForwardPullSocket> {
public:
    // Throws 0x80004003 for a null source, 0x8C000004 for more than 8 channels, an update
    // interval below 1 frame, or channels x meter period not a positive multiple of 8.
    CAutomaticGainControlSocket(const CCountedPtr<CSoundPullSocket>& source, int sectionCount,
                                const CGainControlSection* sections, int updateInterval, int meterPeriod,
                                double limitThresholdDB);
    ~CAutomaticGainControlSocket() override;

    const CAutomaticGainControlUnit& GetUnit(int index) const { return *m_units[static_cast<size_t>(index)]; }
    Int64 GetPosition() const { return m_position; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    // The frames are metered per segment in DoRead, not here.
    Int64 ForwardPeek(const CSocketWriteRequest& peek) override;

private:
    double m_limitThreshold;
    Int64 m_position = 0;
    std::unique_ptr<std::unique_ptr<CAutomaticGainControlUnit>[]> m_units;
    std::unique_ptr<CGainUnit*[]> m_gainUnits;
    int32_t m_sectionCount;
    int32_t m_updateInterval;
};
