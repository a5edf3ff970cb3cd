/*
 * Simulates an effect that changes nothing but time: the input comes out delayed by the latency in
 * its spec, and the latency and channel configurations of that spec are reported as properties.
 * onInitialize() turns the latency into frames and sizes a ring per channel, which renderOutput()
 * reads and refills in place. The ring and mDelayIndex carry over from one slice to the next until
 * reset() or another initialization clears them.
 */
#include "audio-toolbox/SimulatedEffectUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace AudioToolboxInternal {

SimulatedEffectUnit::SimulatedEffectUnit(Component* component, const AudioToolboxSimulation::EffectSpec& spec)
    : AudioUnitBase(component, 1, 1), mSpec(spec) {
    if (mSpec.maxFramesPerSlice > 0) setMaxFrames(mSpec.maxFramesPerSlice);
}

OSStatus SimulatedEffectUnit::onInitialize() {
    const UInt32 channels = mOutputFormats[0].mChannelsPerFrame;
    mPlanar.allocate(channels, maxFrames());
    // Rounded to whole frames, with a negative latency taken as none: 0.01 s at 48000 gives 480.
    mDelayFrames = UInt32(std::lround(std::max(0.0, mSpec.latencySeconds) * mOutputFormats[0].mSampleRate));
    // One frame is the least allocated, even when there is no delay and rendering leaves the ring
    // alone.
    mDelay.allocate(channels, std::max<UInt32>(mDelayFrames, 1));
    mDelay.clear(mDelay.capacity());
    mDelayIndex = 0;
    return noErr;
}

OSStatus SimulatedEffectUnit::reset() {
    // Rendering changes the same ring and index, so both are cleared while the gate is held.
    acquireGate();
    mDelay.clear(mDelay.capacity());
    mDelayIndex = 0;
    releaseGate();
    return noErr;
}

OSStatus SimulatedEffectUnit::renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32,
                                           UInt32 frames, AudioBufferList* out) {
    AudioBufferList* list = mInputBuffers[0].list(frames);
    const OSStatus status = pullInput(0, flags, time, frames, list);
    if (status != noErr) return status;
    const UInt32 channels = mOutputFormats[0].mChannelsPerFrame;
    readPlanar(mInputFormats[0], list, frames, mPlanar.planes(), channels);
    if (mDelayFrames > 0) {
        // A ring of the last mDelayFrames input frames: each output frame is the one it replaces.
        for (UInt32 c = 0; c < channels; ++c) {
            float* x = mPlanar.plane(c);
            float* held = mDelay.plane(c);
            // Each channel starts from the same slot; the shared index moves on after the last
            // channel.
            UInt32 slot = mDelayIndex;
            for (UInt32 i = 0; i < frames; ++i) {
                // The old sample must be read before the new one takes its slot. With a delay of 3
                // and an empty ring, the input 1 2 3 4 5 comes out as 0 0 0 1 2.
                const float y = held[slot];
                held[slot] = x[i];
                x[i] = y;
                if (++slot == mDelayFrames) slot = 0;
            }
        }
        // Five frames from index 0 with a delay of 3 leave the index at 2, where the loops
        // stopped. The 64-bit sum cannot wrap before the remainder is taken.
        mDelayIndex = UInt32((mDelayIndex + UInt64(frames)) % mDelayFrames);
    }
    writePlanar(mPlanar.planes(), channels, mOutputFormats[0], out, frames);
    return noErr;
}

OSStatus SimulatedEffectUnit::getUnitProperty(AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement, void* data,
                                              UInt32* size, Boolean* writable) {
    const UInt32 need = UInt32(mSpec.channelConfigurations.size() * sizeof(AUChannelInfo));
    if (id == kAudioUnitProperty_Latency) {
        if (data == nullptr) {
            *size = sizeof(Float64);
            return noErr;
        }
        if (*size < sizeof(Float64)) return kAudio_ParamError;
        const Float64 latency = mSpec.latencySeconds;
        std::memcpy(data, &latency, sizeof latency);
        *size = sizeof latency;
        return noErr;
    }
    // An effect without listed configurations answers as if it lacked the property, not with an
    // empty list.
    if (id != kAudioUnitProperty_SupportedNumChannels || need == 0) return kAudioUnitErr_InvalidProperty;
    if (data == nullptr) {
        *size = need;
        if (writable) *writable = false;
        return noErr;
    }
    // As many entries as fit.
    const UInt32 n = std::min<UInt32>(*size / sizeof(AUChannelInfo), UInt32(mSpec.channelConfigurations.size()));
    auto* entries = static_cast<AUChannelInfo*>(data);
    for (UInt32 i = 0; i < n; ++i)
        entries[i] = {mSpec.channelConfigurations[i].first, mSpec.channelConfigurations[i].second};
    *size = n * sizeof(AUChannelInfo);
    return noErr;
}

}  // namespace AudioToolboxInternal
