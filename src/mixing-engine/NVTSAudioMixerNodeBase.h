// The node of one input in one mix: gain, mute, the two meter values and the mixer-node slot
// (-1 for the mixer base's placeholders of free slots).
// Threads: GUI thread, except the meter values: written by the level thread, read anywhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class NVTSInputConfiguration;
class NVTSOutputConfiguration;

class NVTSAudioMixerNodeBase {
public:
    // Gain and mute from the input's settings for the mix; the output is not used.
    NVTSAudioMixerNodeBase(std::shared_ptr<NVTSInputConfiguration> input,
                           std::shared_ptr<NVTSOutputConfiguration> output, const std::string& mixerID);
    virtual ~NVTSAudioMixerNodeBase() = default;

    virtual double GetVULevelChannel1() const { return mVULevelChannel1.load(std::memory_order_relaxed); }
    virtual double GetVULevelChannel2() const { return mVULevelChannel2.load(std::memory_order_relaxed); }
    // Channel 0 or 1; any other changes nothing.
    virtual void SetVULevel(double decibels, int32_t channel);
    virtual int32_t GetSlotIndex() const { return mSlotIndex; }
    virtual void SetSlotIndex(int32_t slotIndex) { mSlotIndex = slotIndex; }

    void SetGain(double gain) { mGain = gain; }
    double GetGain() const { return mGain; }
    void SetMute(bool mute) { mMute = mute; }
    bool GetMute() const { return mMute; }

    int32_t mItemType = 0;
    double mGain = 1.0;
    bool mMute = false;
    int32_t mSlotIndex = -1;
    std::atomic<double> mVULevelChannel1{0.0};
    std::atomic<double> mVULevelChannel2{0.0};
    std::string mIdentifier;
};
