/*
 * Turns meter readings into the gain of one section. Update takes the loudest channel's level,
 * averages it through m_tracker when a window is set, and lets Decide switch the section on or
 * off. SetGains then runs even if no decision was made, so a section that is on keeps following
 * m_currentLevel.
 */
#include "socket-templates/gain/CAutomaticGainControlUnit.h"

#include "sockets/mixdown/CAmplitudeMeterSet.h"

#include "portable-core/log/DebugPrint.h"

#include <algorithm>
#include <cmath>

NPL_DBG_MODULE("AutomaticGainControl");

namespace {

// A negative window means no averaging and needs a single bucket; a window of 0 also gets one. The
// cap of 1 << 24 is tested on the double, before the cast could overflow.
int32_t BucketCount(double window)
{
    if (window < 0.0)
        return 1;
    const double buckets = std::ceil(window * CAutomaticGainControlUnit::kBucketsPerSecond);
    return buckets >= 1 << 24 ? 1 << 24 : std::max(1, static_cast<int32_t>(buckets));
}

}  // namespace

CAutomaticGainControlUnit::CAutomaticGainControlUnit(const CGainControlSection& section)
    : m_section(section), m_gain(1.0), m_tracker(BucketCount(section.window), 1.0)
{
}

void CAutomaticGainControlUnit::Update(const CAmplitudeMeterSet& meters)
{
    // Channel 0 stands for all channels here; with nothing metered, the state and gains stay as
    // they are.
    const int32_t n = meters.GetMeter(0).sampleCount;
    if (n <= 0)
        return;
    const bool rms = (m_section.flags & CGainControlSection::kRMS) != 0;
    double level = 0.0;
    for (int c = 0; c < meters.GetChannels(); ++c) {
        const CAmplitudeMeter& meter = meters.GetMeter(c);
        level = std::max(level, rms ? meter.GetRMSAmp() : static_cast<double>(meter.peak));
    }
    // A gated level is kept out of the average. Without a window it updates m_currentLevel but
    // cannot switch the section.
    const bool gated = (m_section.flags & CGainControlSection::kGate) != 0 && level < m_section.gateLevel;
    bool decide;
    if (m_section.window < 0.0) {
        m_currentLevel = level;
        decide = !gated;
    } else {
        const bool added = !gated;
        if (added) {
            const double rate = meters.GetSampleRate() > 0 ? meters.GetSampleRate() : 1;
            // The weight is the segment's duration in buckets: 480 samples at 48000 Hz weigh a
            // hundredth of kBucketsPerSecond. An unknown sample rate counts as 1 to avoid dividing
            // by zero.
            m_tracker.Add(n / rate * kBucketsPerSecond, level);
            m_lastLevel = level;
        }
        m_currentLevel = m_tracker.GetCurrentAverage();
        const double total = m_tracker.GetTotalWeight();
        // Until the window has filled, kWaitForWindow blocks decisions; without that flag, some
        // measured weight is enough.
        if (total / kBucketsPerSecond >= m_section.window)
            decide = true;
        else if ((m_section.flags & CGainControlSection::kWaitForWindow) != 0)
            decide = false;
        else
            decide = added || total > 0.0;
    }
    if (decide)
        Decide(m_currentLevel);
    SetGains();
}

void CAutomaticGainControlUnit::Decide(double level)
{
    const bool boost = (m_section.flags & CGainControlSection::kBoost) != 0;
    int32_t state = m_state;
    // Two thresholds keep the section from flickering. Without kBoost, A at 0.5 and B at 0.25
    // switch it on above 0.5 and off at 0.25 or below, so 0.3 changes nothing. With kBoost it goes
    // on below B and off at A or above.
    if (m_state != 0)
        state = (boost ? level >= m_section.thresholdA : level <= m_section.thresholdB) ? 0 : 1;
    else
        state = (boost ? level < m_section.thresholdB : level > m_section.thresholdA) ? 1 : 0;
    if (state == m_state)
        return;
    m_state = state;
    const double factor = m_section.factor;
    const char* verb = factor > 1.0    ? "amplifies by "
                       : factor < 1.0  ? "deamplifies by "
                       : boost         ? "amplifies to "
                                       : "deamplifies to ";
    NPL_DBG("AGC: %s section @ %.1fdB %s (%s%.1fdB, %.2fsec window, 0x%x flags)\n", state ? "Enabling" : "Disabling",
            10.0 * std::log10(m_section.targetLevel), (m_section.flags & CGainControlSection::kRMS) ? "RMS" : "Peak",
            verb, 10.0 * std::log10(factor == 1.0 ? m_section.targetLevel : factor), m_section.window,
            m_section.flags);
}

void CAutomaticGainControlUnit::SetGains()
{
    double gain = 1.0;
    double rate = m_section.rateOff;
    if (m_state != 0) {
        rate = m_section.rateOn;
        // A factor of exactly 1.0 selects the target level instead: a target of 0.5 and a current
        // level of 0.25 give a gain of 2.
        if (m_section.factor != 1.0)
            gain = m_section.factor;
        else if (m_currentLevel > kLevelFloor)
            gain = m_section.targetLevel / m_currentLevel;
        else
            gain = m_gain.target[0];  // no finite gain for silence: keep the last one
    }
    // Every channel gets the same gain, which keeps their balance and lets target[0] stand for the
    // last gain above.
    for (int k = 0; k < CGainUnit::kMaxChannels; ++k) {
        m_gain.target[k] = gain;
        m_gain.rate[k] = rate;
    }
}
