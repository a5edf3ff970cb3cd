// Derives a ducking state from the windowed mean square: on above the threshold, off again
// after the hold time below it. Samples pass unchanged.
//
// Threads: Apply and ChangeDuckingSettings on one thread at a time (the caller serialises).
#pragma once

#include "sockets/level/CNplAudioFilter_RmsMeasurement.h"

class CNplAudioFilter_AutoDucking : public CNplAudioFilter_RmsMeasurement {
public:
    enum _DUCKING_STATE { DUCKING_OFF = 0, DUCKING_FADE_OUT = 1, DUCKING_ON = 2, WAIT_FOR_DUCKING_OFF = 3, DUCKING_FADE_IN = 4 };

    // -36 dB threshold, 1050 ms hold.
    CNplAudioFilter_AutoDucking(int windowMs, const CNplAudioFormat& format);
    ~CNplAudioFilter_AutoDucking() override;

    double Apply(double sample) override;
    void ChangeDuckingSettings(float thresholdDb, int holdMs);
    _DUCKING_STATE GetState() const { return m_state; }
    double GetThresholdPower() const { return m_thresholdPower; }
    int32_t GetHoldLength() const { return m_holdLength; }

    static const char* DuckingStateToString(_DUCKING_STATE state, bool shortForm);

private:
    double m_thresholdPower;
    int32_t m_holdLength;
    int32_t m_holdCounter = 0;
    _DUCKING_STATE m_state = DUCKING_OFF;
};
