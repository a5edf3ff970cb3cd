/*
 * Turns the loudness of a stream into a ducking state. Apply feeds each sample to the base class's
 * window, compares the resulting mean square with a threshold power and makes at most one state
 * change per sample. m_holdCounter delays the way back to off.
 */
#include "sockets/level/CNplAudioFilter_AutoDucking.h"

#include <cmath>

namespace {

// Squares the amplitude so that Apply can compare it with a mean square without taking a root: -20
// dB gives 0.1, then 0.01.
double ThresholdPower(float decibels)
{
    const double amplitude = std::pow(10.0f, decibels / 20.0f);
    return amplitude * amplitude;
}

}  // namespace

// The hold counts samples of all channels, as Apply runs once per sample: 48000 Hz stereo gives
// 50400 * 2 = 100800.
CNplAudioFilter_AutoDucking::CNplAudioFilter_AutoDucking(int windowMs, const CNplAudioFormat& format)
    : CNplAudioFilter_RmsMeasurement(windowMs, format), m_thresholdPower(ThresholdPower(-36.0f)),
      m_holdLength(format.sampleRate * 1050 / 1000 * format.channels)
{
}

CNplAudioFilter_AutoDucking::~CNplAudioFilter_AutoDucking() = default;

void CNplAudioFilter_AutoDucking::ChangeDuckingSettings(float thresholdDb, int holdMs)
{
    m_thresholdPower = ThresholdPower(thresholdDb);
    m_holdLength = holdMs * m_format.sampleRate / 1000 * m_format.channels;
    // A wait in progress starts over with the new length; the state itself stays.
    m_holdCounter = 0;
}

double CNplAudioFilter_AutoDucking::Apply(double sample)
{
    CNplAudioFilter_RmsMeasurement::Apply(sample);
    const double meanSquare = GetMeanSquare();
    const bool above = meanSquare > m_thresholdPower;
    switch (m_state) {
    case DUCKING_OFF:
        m_holdCounter = 0;
        if (above)
            m_state = DUCKING_ON;
        break;
    case DUCKING_ON:
        m_holdCounter = 0;
        if (!above)
            m_state = WAIT_FOR_DUCKING_OFF;
        break;
    // m_holdLength quiet samples are counted before the next one switches off; a mean square above
    // the threshold cancels the wait.
    case WAIT_FOR_DUCKING_OFF:
        if (above)
            m_state = DUCKING_ON;
        else if (m_holdCounter < m_holdLength)
            ++m_holdCounter;
        else
            m_state = DUCKING_OFF;
        break;
    default:
        break;
    }
    return sample;
}

const char* CNplAudioFilter_AutoDucking::DuckingStateToString(_DUCKING_STATE state, bool shortForm)
{
    // Both tables are indexed by the enum's value and must keep its order.
    static const char* const kLong[] = {"DUCKING_OFF", "DUCKING_FADE_OUT", "DUCKING_ON", "WAIT_FOR_DUCKING_OFF",
                                        "DUCKING_FADE_IN"};
    static const char* const kShort[] = {"OFF", "FADE OUT", "ON", "WAIT FOR OFF", "FADE IN"};
    const int index = static_cast<int>(state);
    if (index < 0 || index > 4)
        return "???";
    return shortForm ? kShort[index] : kLong[index];
}
