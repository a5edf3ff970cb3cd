// Per-channel gains (up to 8 channels) that ramp from their current value towards a target,
// exponentially (a factor per second) or linearly (a step per second), and FadeBuffer, which
// applies the product of several units to interleaved samples in runs that each follow one
// smooth ramp per channel.
//
// Threads: a unit is a plain structure; its owner serialises changes (ChangeVolume) with
// FadeBuffer. FadeBuffer runs on the audio thread: it allocates nothing and takes no lock.
#pragma once

#include <cstdint>

class CSoundTraits;

// What the units of one run amount to, per channel: gain(i) = (start + i x increment) x
// factor^i over the run's frames i. A channel with a linear and an exponential ramp (from
// different units) follows that product, which is neither law alone.
struct CAccumulatedGains {
    double start[8];
    double factor[8];
    double increment[8];

    void Reset();
};

struct CGainUnit {
    static constexpr int kMaxChannels = 8;

    double target[8];
    double rate[8];
    int32_t linear = 0;
    double current[8];
    double step[8];

    // Every target and current gain at gain, every rate 1, exponential, every step 1.
    explicit CGainUnit(double gain = 1.0);

    // The volume change rule: target 10^(dB / 10) (exactly 1 for 0 dB) on all channels; rates
    // 10^(rate / 10) when rate > 0, else unchanged; the linear flag taken over.
    void ChangeVolume(double volumeDB, double rateDB, bool linearRamp);
    // The same per channel: channel k takes volumesDB[k modulo volumeChannels].
    void ChangeChannelVolumes(const double* volumesDB, int volumeChannels, double rateDB, bool linearRamp);

    // Plans this unit's ramps for the next run and shortens runLength to the frames over which
    // they stay smooth; a ramp less than one frame from its target snaps to it. True when some
    // channel ramps.
    bool PrepareRun(int channels, double floor, int& runLength, int sampleRate);
    // Adds this unit to the run's gains and moves the current gains to the run's end.
    void ProcessRun(CAccumulatedGains& gains, int channels, double floor, int runLength);

    // Applies the product of the first (at most 256) units to frames of interleaved samples:
    // without a source in place (gain x destination), with one mixed (destination + gain x
    // source), soft-limited above limitThreshold when limit is set. Float always, int16 and
    // swapped int16 only with limit; 1 to 8 channels. Returns false (touching nothing) for any
    // other format or channel count.
    static bool FadeBuffer(void* destination, const void* source, bool limit, int frames, const CSoundTraits& traits,
                           CGainUnit* const* units, int unitCount, double limitThreshold, double floor);
};
