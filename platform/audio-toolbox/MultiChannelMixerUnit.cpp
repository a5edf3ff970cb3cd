/*
 * Mixes the enabled input buses of an audio unit into one output and, on request, measures average
 * power per channel. In a render cycle each source is pulled, turned into float planes in mBus,
 * scaled and added to mSum, which is then scaled and written in the output's format. Meter
 * readings pass from the render to other threads through one fixed array of atomics, a row per
 * bus. Metering runs on a lease counted in frames: reading a meter renews it, rendering uses it
 * up, and once it is spent the render stops measuring until the next read.
 */
#include "audio-toolbox/MultiChannelMixerUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace AudioToolboxInternal {

namespace {
// In float with eight partial sums (the compiler keeps them in one vector register): over a
// cycle's frames the error stays far below the hundredth of a dB a meter shows.
float averagePowerDb(const float* x, UInt32 frames) {
    // No frames would mean a division by zero below, so an empty cycle counts as silence.
    if (frames == 0) return MultiChannelMixerUnit::kMeterFloor;
    float partial[8] = {};
    UInt32 i = 0;
    // Whole groups of eight go through the partial sums and the loop after it takes the rest: of
    // 20 frames, 16 are summed here and 4 there.
    for (; i + 8 <= frames; i += 8)
        for (int k = 0; k < 8; ++k) partial[k] += x[i + k] * x[i + k];
    float sum = 0;
    for (; i < frames; ++i) sum += x[i] * x[i];
    for (float p : partial) sum += p;
    const float mean = sum / float(frames);
    // Written as a negation so that a NaN mean gives the floor too, and log10 never sees zero. A
    // steady 0.1 has a mean of 0.01 and reads -20 dB.
    if (!(mean > 0)) return MultiChannelMixerUnit::kMeterFloor;
    return std::max(MultiChannelMixerUnit::kMeterFloor, 10.0f * std::log10(mean));
}
}  // namespace

AudioUnitBase* MultiChannelMixerUnit::create(Component* component) { return new MultiChannelMixerUnit(component); }

// Starts with eight inputs and one output. The meter array has a row of kMaxChannels for each of
// the kMaxBuses inputs and a last row for the output. It is filled with the floor because a 0
// would read as 0 dB, which is full scale.
MultiChannelMixerUnit::MultiChannelMixerUnit(Component* component)
    : AudioUnitBase(component, 8, 1), mMeters(new std::atomic<float>[size_t(kMaxBuses + 1) * kMaxChannels]) {
    for (size_t i = 0; i < size_t(kMaxBuses + 1) * kMaxChannels; ++i) mMeters[i].store(kMeterFloor);
    // Volume is declared twice under one ID; the scope tells the bus volume from the output
    // volume.
    declareParameters({
        {kMultiChannelMixerParam_Volume, kAudioUnitScope_Input, "Volume", 0.0f, 1.0f, 1.0f, kAudioUnitParameterUnit_LinearGain},
        {kMultiChannelMixerParam_Enable, kAudioUnitScope_Input, "Enable", 0.0f, 1.0f, 1.0f, kAudioUnitParameterUnit_Boolean},
        {kMultiChannelMixerParam_Volume, kAudioUnitScope_Output, "Volume", 0.0f, 1.0f, 1.0f, kAudioUnitParameterUnit_LinearGain},
    });
}

// Sizes the scratch buffers for the largest cycle, so that rendering need not allocate. mBus takes
// kMaxChannels because buses with different channel counts share it; mSum needs only the output's
// channels.
OSStatus MultiChannelMixerUnit::onInitialize() {
    const UInt32 outChannels = mOutputFormats[0].mChannelsPerFrame;
    mBus.allocate(kMaxChannels, maxFrames());
    mSum.allocate(outChannels, maxFrames());
    // The meter array has rows for kMaxBuses inputs. A further bus would write its meters into the
    // output's row or past the end.
    if (inputCount() > kMaxBuses) return kAudioUnitErr_InvalidPropertyValue;
    clearMeters();
    mMetersLive = false;
    return noErr;
}

void MultiChannelMixerUnit::clearMeters() {
    for (size_t i = 0; i < size_t(kMaxBuses + 1) * kMaxChannels; ++i)
        mMeters[i].store(kMeterFloor, std::memory_order_relaxed);
}

// Sets the lease to kMeterLeaseSeconds worth of output frames, with 48000 Hz assumed while the
// output has no rate. It replaces what is left instead of adding to it, so frequent reads don't
// pile up time.
void MultiChannelMixerUnit::renewMeterLease() {
    const Float64 rate = mOutputFormats[0].mSampleRate > 0 ? mOutputFormats[0].mSampleRate : 48000.0;
    mMeterLease.store(SInt64(kMeterLeaseSeconds * rate), std::memory_order_relaxed);
}

// The buffers stay as they are; the next onInitialize sizes them anew.
void MultiChannelMixerUnit::onUninitialize() {}

OSStatus MultiChannelMixerUnit::renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32,
                                             UInt32 frames, AudioBufferList* out) {
    const UInt32 outChannels = mOutputFormats[0].mChannelsPerFrame;
    bool metering = mMetering.load(std::memory_order_relaxed);
    // Each measured cycle takes its frames off the lease. The last one may push it below zero:
    // with 100 left, a cycle of 512 frames is still measured and leaves -412, and the next cycle
    // finds metering off.
    if (metering && mMeterLease.load(std::memory_order_relaxed) > 0)
        mMeterLease.fetch_sub(frames, std::memory_order_relaxed);
    else
        metering = false;
    // mMetersLive remembers whether the previous cycle measured, so the meters are cleared once,
    // when measuring stops, and not in each idle cycle.
    if (metering != mMetersLive) {
        // Out of lease: no earlier period's reading is shown when reads come back.
        if (!metering) clearMeters();
        mMetersLive = metering;
    }
    mSum.clear(frames);
    // Inputs that hand their cycle to effect hosts start it first: their hosts run side by side.
    for (UInt32 b = 0; b < inputCount(); ++b)
        if (hasInputSource(b) && parameterValue(kMultiChannelMixerParam_Enable, kAudioUnitScope_Input, b) != 0.0f)
            prepareInput(b, time, frames);
    // The buses are pulled one after another, since each overwrites mBus. A bus that is
    // unconnected, disabled or failing adds nothing and has its meters set to the floor, so no old
    // reading stays behind.
    for (UInt32 b = 0; b < inputCount(); ++b) {
        std::atomic<float>* meters = metering ? &mMeters[size_t(b) * kMaxChannels] : nullptr;
        const UInt32 busChannels = mInputFormats[b].mChannelsPerFrame;
        const bool enabled = parameterValue(kMultiChannelMixerParam_Enable, kAudioUnitScope_Input, b) != 0.0f;
        if (!hasInputSource(b) || !enabled) {
            if (meters)
                for (UInt32 c = 0; c < busChannels; ++c) meters[c].store(kMeterFloor, std::memory_order_relaxed);
            continue;
        }
        AudioUnitRenderActionFlags busFlags = 0;
        // Asked for anew each cycle, because list() restores the data pointers and byte sizes that
        // a source may have changed.
        AudioBufferList* list = mInputBuffers[b].list(frames);
        if (pullInput(b, &busFlags, time, frames, list) != noErr) {
            if (meters)
                for (UInt32 c = 0; c < busChannels; ++c) meters[c].store(kMeterFloor, std::memory_order_relaxed);
            continue;  // a failing input is left out of the mix
        }
        readPlanar(mInputFormats[b], list, frames, mBus.planes(), busChannels);
        // Measured before the gain is applied, so a bus turned down to 0 still shows its level.
        if (meters)
            for (UInt32 c = 0; c < busChannels; ++c)
                meters[c].store(averagePowerDb(mBus.plane(c), frames), std::memory_order_relaxed);
        const float gain = parameterValue(kMultiChannelMixerParam_Volume, kAudioUnitScope_Input, b);
        for (UInt32 c = 0; c < outChannels; ++c) {
            // A mono bus supplies its channel 0 to each output channel. Otherwise channels match
            // by number: a stereo bus leaves outputs 2 and 3 of a four-channel output alone, and
            // on a mono output only its channel 0 is heard.
            const UInt32 source = busChannels == 1 ? 0 : c;
            if (source >= busChannels) continue;
            const float* x = mBus.plane(source);
            float* y = mSum.plane(c);
            for (UInt32 i = 0; i < frames; ++i) y[i] += x[i] * gain;
        }
    }
    const float outGain = parameterValue(kMultiChannelMixerParam_Volume, kAudioUnitScope_Output, 0);
    for (UInt32 c = 0; c < outChannels; ++c) {
        float* y = mSum.plane(c);
        // At unity the multiplication would change nothing, so it is skipped.
        if (outGain != 1.0f)
            for (UInt32 i = 0; i < frames; ++i) y[i] *= outGain;
        if (metering)
            mMeters[size_t(kMaxBuses) * kMaxChannels + c].store(averagePowerDb(y, frames), std::memory_order_relaxed);
    }
    writePlanar(mSum.planes(), outChannels, mOutputFormats[0], out, frames);
    (void)flags;
    return noErr;
}

// Answers the meter IDs here and leaves the others to the base class. The channel is the distance
// from the start of its range, so kMultiChannelMixerParam_PreAveragePower + 1 is channel 1 of the
// input bus named by element.
OSStatus MultiChannelMixerUnit::getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                             AudioUnitParameterValue* value) {
    const bool pre = id >= kMultiChannelMixerParam_PreAveragePower && id < kMultiChannelMixerParam_PreAveragePower + kMaxChannels;
    const bool post = id >= kMultiChannelMixerParam_PostAveragePower && id < kMultiChannelMixerParam_PostAveragePower + kMaxChannels;
    if (!pre && !post) return AudioUnitBase::getParameter(id, scope, element, value);
    if (value == nullptr) return kAudio_ParamError;
    // A meter that cannot be read is an error, never a value that looks like a reading.
    if (!mMetering.load() || !initialized()) return kAudioUnitErr_PropertyNotInUse;
    // Renewed before the scope and element are checked, so a read refused below still prolongs the
    // lease. After a pause the first read may return the floor, because measuring resumes with the
    // next cycle.
    renewMeterLease();
    if (pre) {
        const UInt32 channel = id - kMultiChannelMixerParam_PreAveragePower;
        if (scope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
        if (element >= inputCount() || element >= kMaxBuses) return kAudioUnitErr_InvalidElement;
        if (channel >= mInputFormats[element].mChannelsPerFrame) return kAudioUnitErr_InvalidParameter;
        *value = mMeters[size_t(element) * kMaxChannels + channel].load(std::memory_order_relaxed);
        return noErr;
    }
    const UInt32 channel = id - kMultiChannelMixerParam_PostAveragePower;
    if (scope != kAudioUnitScope_Output) return kAudioUnitErr_InvalidScope;
    if (element != 0) return kAudioUnitErr_InvalidElement;
    if (channel >= mOutputFormats[0].mChannelsPerFrame) return kAudioUnitErr_InvalidParameter;
    *value = mMeters[size_t(kMaxBuses) * kMaxChannels + channel].load(std::memory_order_relaxed);
    return noErr;
}

OSStatus MultiChannelMixerUnit::setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                             AudioUnitParameterValue value) {
    // Refuses every ID from the first meter range upwards, which covers both ranges: meters can
    // only be read.
    if (id >= kMultiChannelMixerParam_PreAveragePower) return kAudioUnitErr_PropertyNotWritable;
    return AudioUnitBase::setParameter(id, scope, element, value);
}

OSStatus MultiChannelMixerUnit::getUnitProperty(AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement, void* data,
                                                UInt32* size, Boolean* writable) {
    if (id != kAudioUnitProperty_MeteringMode) return kAudioUnitErr_InvalidProperty;
    // Without a data pointer this is a size query: it reports four bytes and that the property can
    // be written.
    if (data == nullptr) {
        *size = 4;
        if (writable) *writable = true;
        return noErr;
    }
    if (*size < 4) return kAudio_ParamError;
    const UInt32 on = mMetering.load() ? 1 : 0;
    std::memcpy(data, &on, 4);
    *size = 4;
    return noErr;
}

OSStatus MultiChannelMixerUnit::setUngatedProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                                   AudioUnitElement element, const void* data, UInt32 size) {
    if (id != kAudioUnitProperty_MeteringMode) return kAudioUnitErr_InvalidProperty;
    if (data == nullptr || size < 4) return kAudio_ParamError;
    // Only the input and output scopes have their element checked; the setting is the same for the
    // whole unit.
    if ((scope == kAudioUnitScope_Input && element >= inputCount()) ||
        (scope == kAudioUnitScope_Output && element >= outputCount()))
        return kAudioUnitErr_InvalidElement;
    UInt32 on;
    std::memcpy(&on, data, 4);
    // Metering is kept for the whole unit; any element's setting turns it on or off. Switched on,
    // it shows no earlier period's reading.
    if (on != 0) {
        renewMeterLease();
        // Clears only on the change from off to on. Switching on again while metering runs keeps
        // the current readings and just renews the lease.
        if (!mMetering.exchange(true)) clearMeters();
    }
    // The old readings are not cleared here: getParameter refuses to read while metering is off,
    // and the next cycle clears them.
    if (on == 0) mMetering.store(false);
    return noErr;
}

}  // namespace AudioToolboxInternal
