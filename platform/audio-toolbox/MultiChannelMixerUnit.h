#pragma once
// Internal: the multichannel mixer ('aumx'/'mcmx'/'appl'). Input buses (8 at start, settable
// before initialisation) are summed with their bus volume into one output bus, then scaled by
// the output volume. With metering on, the average power of each channel of a cycle is kept in
// decibels (silence at -120 dB): before the bus volume for inputs (1000 + channel), after the
// output volume for the output (3000 + channel). A mono bus feeds every output channel.
// Metering costs nothing while it is off; switching it costs a render no wait (an atomic).

#include "audio-toolbox/AudioUnitBase.h"

#include <atomic>
#include <memory>

namespace AudioToolboxInternal {

class MultiChannelMixerUnit final : public AudioUnitBase {
public:
    static AudioUnitBase* create(Component* component);
    explicit MultiChannelMixerUnit(Component* component);

    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue* value) override;
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value) override;

    static constexpr float kMeterFloor = -120.0f;

protected:
    OSStatus onInitialize() override;
    void onUninitialize() override;
    OSStatus renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32 bus, UInt32 frames,
                          AudioBufferList* out) override;
    OSStatus getUnitProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                             UInt32* size, Boolean* writable) override;
    OSStatus setUngatedProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                const void* data, UInt32 size) override;
    bool elementCountWritable(AudioUnitScope scope) const override { return scope == kAudioUnitScope_Input; }

private:
    std::atomic<bool> mMetering{false};
    PlanarBuffer mBus;  // one bus in float
    PlanarBuffer mSum;
    // Meters: kMaxBuses inputs x kMaxChannels, then the output's channels. Atomics read by any
    // thread, made once so that a reader never meets a reallocation.
    static constexpr UInt32 kMaxBuses = 64;
    std::unique_ptr<std::atomic<float>[]> mMeters;
};

}  // namespace AudioToolboxInternal
