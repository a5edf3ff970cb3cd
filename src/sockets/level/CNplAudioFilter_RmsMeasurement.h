// Mean square over a sliding window of squared samples (all channels alike), kept as a
// running sum. Samples pass unchanged.
//
// Threads: Apply on the measuring thread; GetMeanSquare anywhere (under the filter's lock).
#pragma once

#include "sockets/level/CNplAudioFormat.h"

#include "portable-core/threads/CNplThreadMutex.h"
#include "sample-formats/filters/CSampleFunnelFilter.h"

#include <deque>

class CNplAudioFilter_RmsMeasurement : public CSampleFunnelFilter {
public:
    // windowMs x sample rate / 1000 squared samples (at least 1 is held).
    CNplAudioFilter_RmsMeasurement(int windowMs, const CNplAudioFormat& format);
    ~CNplAudioFilter_RmsMeasurement() override;

    double Apply(double sample) override;
    // Sum / values held; 0 when none.
    double GetMeanSquare();

protected:
    CNplAudioFormat m_format;

private:
    int32_t m_windowMs;
    int32_t m_windowLength;
    double m_sum = 0.0;
    std::deque<double> m_squares;
    CNplThreadMutex m_lock;
};
