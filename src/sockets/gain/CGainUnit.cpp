/*
 * Applies the product of several gain units to a buffer of samples, with gains that may ramp per
 * channel. FadeBuffer cuts the buffer into runs: PrepareRun on each unit sets the steps and
 * shortens the run to the nearest ramp end, then ProcessRun multiplies each unit into the shared
 * totals and moves its current gain on, and the fade kernel does the samples. All units must be
 * prepared before the first is processed, because the run length is settled only after the last.
 * At frame i of a run a channel's gain is (start + i x increment) x factor^i.
 */
#include "sockets/gain/CGainUnit.h"

#include "sample-formats/types/CSoundTraits.h"
#include "sample-loops/USoundLoops.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxUnits = 256;

// The fade kernels' format code for a sample type id, 0 when they do not take it.
int FadeFormat(int32_t typeId)
{
    switch (typeId) {
    case 6:
        return 1;
    case 2:
        return 2;
    case 14:
        return 3;
    default:
        return 0;
    }
}

// Whole frames of a ramp; a value without an integer form (a rate that does not move) counts
// as none, so the gain snaps to its target.
int64_t RampFrames(double n)
{
    if (!std::isfinite(n) || !(n >= 1.0))
        return 0;
    // The fraction is dropped: 2.7 gives a run of 2, and the 0.7 left counts as no ramp on the
    // next pass, where the gain snaps to its target.
    return n >= 2147483647.0 ? 2147483647 : static_cast<int64_t>(n);
}

}  // namespace

void CAccumulatedGains::Reset()
{
    for (int k = 0; k < 8; ++k) {
        start[k] = 1.0;
        factor[k] = 1.0;
        increment[k] = 0.0;
    }
}

// Current equals target, so a new unit does not ramp. Under the exponential law a rate of 1 never
// moves, so a new volume applies at once; under the linear law it moves the gain by 1 per second.
CGainUnit::CGainUnit(double gain)
{
    for (int k = 0; k < kMaxChannels; ++k) {
        target[k] = gain;
        current[k] = gain;
        rate[k] = 1.0;
        step[k] = 1.0;
    }
}

void CGainUnit::ChangeVolume(double volumeDB, double rateDB, bool linearRamp)
{
    ChangeChannelVolumes(&volumeDB, 1, rateDB, linearRamp);
}

void CGainUnit::ChangeChannelVolumes(const double* volumesDB, int volumeChannels, double rateDB, bool linearRamp)
{
    const int count = std::max(volumeChannels, 1);
    for (int k = 0; k < kMaxChannels; ++k) {
        // Fewer volumes than channels repeat: two go to channels 0, 1, 0, 1 and so on. At least
        // one volume must be there, even for a count of 0.
        const double v = volumesDB[k % count];
        target[k] = v == 0.0 ? 1.0 : std::pow(10.0, v * 0.1);
    }
    // A rate of 0 dB or less keeps the rate already set. 20 dB gives r = 100: a factor of 100 per
    // second, or a gain change of 100 per second when linear.
    if (rateDB > 0.0) {
        const double r = std::pow(10.0, rateDB * 0.1);
        for (double& each : rate)
            each = r;
    }
    linear = linearRamp ? 1 : 0;
}

// Shortens runLength to the shortest ramp left, so no channel passes its target within the run;
// units called in turn narrow the same value. A channel with less than one frame to go takes its
// target at once. Returns whether a channel still ramps.
bool CGainUnit::PrepareRun(int channels, double floor, int& runLength, int sampleRate)
{
    bool ramps = false;
    const double frameRate = sampleRate > 0 ? static_cast<double>(sampleRate) : 1.0;
    for (int k = 0; k < channels && k < kMaxChannels; ++k) {
        double s;
        double n = 0.0;
        if (linear != 0) {
            step[k] = 0.0;
            s = 0.0;
            const double d = std::max(0.0, target[k]) - std::max(0.0, current[k]);
            if (d > 1e-10 || d < -1e-10) {
                // The rate has to point towards the target; otherwise n would be negative, count
                // as no ramp, and the gain would jump.
                if ((d >= 0.0) != (rate[k] >= 0.0))
                    rate[k] = -rate[k];
                s = rate[k] / frameRate;
                n = d / s;
            }
        } else {
            step[k] = 1.0;
            s = 1.0;
            // The floor stands in for gains below it, since no factor leads to or from 0. With
            // floor 0.001 and target 0 the ramp runs down to 0.001, then current snaps to 0.
            const double q = std::max(floor, target[k]) / std::max(floor, current[k]);
            if (q > 1.0000000001 || q < 0.9999999999) {
                if ((q >= 1.0) != (rate[k] >= 1.0) && rate[k] > 0.0)
                    rate[k] = 1.0 / rate[k];
                s = std::pow(rate[k], 1.0 / frameRate);
                // From gain 1 to 10 at a rate of 100 and 48000 frames per second, n is log 10 /
                // (log 100 / 48000), about 24000 frames.
                n = std::log(q) / std::log(s);
            }
        }
        const int64_t frames = RampFrames(n);
        if (frames >= 1) {
            runLength = static_cast<int>(std::min<int64_t>(runLength, frames));
            step[k] = s;
            ramps = true;
        } else {
            current[k] = target[k];
        }
    }
    return ramps;
}

// Needs a PrepareRun before it: the step is used once and put back to neutral, while current moves
// to its value at the end of the run.
void CGainUnit::ProcessRun(CAccumulatedGains& gains, int channels, double floor, int runLength)
{
    for (int k = 0; k < channels && k < kMaxChannels; ++k) {
        if (linear != 0) {
            const double e = std::max(0.0, current[k]);
            if (step[k] != 0.0) {
                // (S + iI)(e + is) keeps its first-order term; exact while one unit ramps linearly.
                gains.increment[k] = gains.increment[k] * e + gains.start[k] * step[k];
                current[k] = step[k] * runLength + e;
                step[k] = 0.0;
            } else {
                gains.increment[k] *= e;
            }
            // Has to follow the increment, which needs the product of the earlier units without
            // this one: start 0.5 and step 0.001 add 0.0005 per frame.
            gains.start[k] *= e;
        } else {
            // At or below the floor a rising ramp starts from the floor, and a gain that does not
            // rise is silent.
            const double e = current[k] > floor ? current[k] : (step[k] > 1.0 ? floor : 0.0);
            if (step[k] != 1.0) {
                gains.factor[k] *= step[k];
                current[k] = e * std::pow(step[k], runLength);
                step[k] = 1.0;
            }
            gains.start[k] *= e;
            gains.increment[k] *= e;
        }
    }
}

bool CGainUnit::FadeBuffer(void* destination, const void* source, bool limit, int frames, const CSoundTraits& traits,
                           CGainUnit* const* units, int unitCount, double limitThreshold, double floor)
{
    const int format = FadeFormat(traits.GetSampleType().GetId());
    const int channels = traits.GetChannels();
    // Format code 1 is taken with or without the limiter, codes 2 and 3 only with it. The refusal
    // comes before a unit or sample is touched.
    if (format == 0 || (format != 1 && !limit) || channels < 1 || channels > kMaxChannels)
        return false;
    if (frames < 1)
        return true;
    const int count = std::clamp(unitCount, 0, kMaxUnits);
    const int frameBytes = traits.GetSampleType().GetSize() * channels;

    USLFadePars pars{};
    pars.limitThreshold = limitThreshold;
    // Needs a threshold other than 1; 0.75 gives 4.
    pars.limitKnee = 1.0 / (1.0 - limitThreshold);
    pars.limitUnity = 1.0;
    pars.channelCount = channels;
    pars.sampleFormat = format;

    auto* out = static_cast<uint8_t*>(destination);
    const auto* in = static_cast<const uint8_t*>(source);
    int left = frames;
    while (left > 0) {
        // Starts with all that is left, and the units can only shorten it, to no less than one
        // frame, so the loop moves on. A ramp ending after 300 of 1000 frames gives runs of 300
        // and 700.
        int run = left;
        for (int u = 0; u < count; ++u)
            units[u]->PrepareRun(channels, floor, run, traits.GetSampleRate());
        CAccumulatedGains gains;
        gains.Reset();
        for (int u = 0; u < count; ++u)
            units[u]->ProcessRun(gains, channels, floor, run);

        bool unity = true;
        bool exponential = true;  // every channel follows start x factor^i
        bool linearLaw = true;    // every channel follows start + i x increment
        for (int k = 0; k < channels; ++k) {
            if (gains.start[k] != 1.0 || gains.factor[k] != 1.0 || gains.increment[k] != 0.0)
                unity = false;
            if (gains.increment[k] != 0.0)
                exponential = false;
            if (gains.factor[k] != 1.0)
                linearLaw = false;
        }
        const uint32_t limiter = limit ? kUSLFadeLimiter : 0u;
        // With a source the samples must still be copied, and with the limiter still limited, so
        // only unity in place is skipped.
        if (unity && source == nullptr && !limit) {
            // Unity in place: nothing to do.
        } else if (exponential || linearLaw) {
            // The eight slots repeat the channels, so stereo fills them 0, 1, 0, 1 and so on. When
            // no channel ramps both laws hold, and the exponential one is used with factor 1.
            for (int j = 0; j < 8; ++j) {
                pars.gain[j] = gains.start[j % channels];
                pars.ramp[j] = exponential ? gains.factor[j % channels] : gains.increment[j % channels];
            }
            pars.source = in;
            pars.destination = out;
            pars.frameCount = run;
            pars.flags = limiter | (exponential ? 0u : kUSLFadeLinear);
            USoundLoops::FastFade(&pars);
        } else {
            // Channels follow different laws: each frame at its exact per-channel gains.
            double linearPart[8];
            double power[8];
            for (int k = 0; k < channels; ++k) {
                linearPart[k] = gains.start[k];
                power[k] = 1.0;
            }
            pars.flags = limiter;
            pars.frameCount = 1;
            for (int i = 0; i < run; ++i) {
                for (int j = 0; j < 8; ++j) {
                    const int k = j % channels;
                    pars.gain[j] = linearPart[k] * power[k];
                    pars.ramp[j] = 1.0;
                }
                pars.source = in != nullptr ? in + static_cast<int64_t>(i) * frameBytes : nullptr;
                pars.destination = out + static_cast<int64_t>(i) * frameBytes;
                USoundLoops::FastFade(&pars);
                // Moved on after the kernel call, so frame 0 gets the start gains.
                for (int k = 0; k < channels; ++k) {
                    linearPart[k] += gains.increment[k];
                    power[k] *= gains.factor[k];
                }
            }
        }
        out += static_cast<int64_t>(run) * frameBytes;
        // A null source stays null, which keeps the later runs in place too.
        if (in != nullptr)
            in += static_cast<int64_t>(run) * frameBytes;
        left -= run;
    }
    return true;
}
