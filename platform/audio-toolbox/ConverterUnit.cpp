#include "audio-toolbox/ConverterUnit.h"

#include <algorithm>

namespace AudioToolboxInternal {

namespace {
constexpr UInt32 kSliceFrames = 512;  // input pulled per step while resampling
}

AudioUnitBase* ConverterUnit::create(Component* component) { return new ConverterUnit(component); }

ConverterUnit::ConverterUnit(Component* component) : AudioUnitBase(component, 1, 1) {}

AudioUnitBase* VarispeedUnit::create(Component* component) { return new VarispeedUnit(component); }

VarispeedUnit::VarispeedUnit(Component* component) : ConverterUnit(component) {
    declareParameters({{kVarispeedParam_PlaybackRate, kAudioUnitScope_Global, "Playback Rate", 0.25f, 4.0f, 1.0f,
                        kAudioUnitParameterUnit_Rate}});
}

AudioUnitBase* TimePitchUnit::create(Component* component) { return new TimePitchUnit(component); }

TimePitchUnit::TimePitchUnit(Component* component) : ConverterUnit(component) {
    declareParameters({{kTimePitchParam_Rate, kAudioUnitScope_Global, "Rate", 1.0f / 32.0f, 32.0f, 1.0f,
                        kAudioUnitParameterUnit_Rate}});
}

OSStatus ConverterUnit::onInitialize() {
    const UInt32 channels = mOutputFormats[0].mChannelsPerFrame;
    const UInt32 slice = std::min(kSliceFrames, maxFrames());
    mPlanar.allocate(channels, maxFrames());
    mInterleaved.assign(size_t(channels) * maxFrames(), 0.0f);
    if (!mResampler.prepare(channels, slice, &ConverterUnit::pullSlice, this)) return kAudioUnitErr_FailedInitialization;
    mResampling = false;
    return noErr;
}

void ConverterUnit::onUninitialize() { mResampler.release(); }

OSStatus ConverterUnit::reset() {
    acquireGate();
    mResampler.reset();
    mResampling = false;
    releaseGate();
    return noErr;
}

bool ConverterUnit::pullSlice(void* context, float* interleaved, UInt32 frames) {
    auto* self = static_cast<ConverterUnit*>(context);
    AudioTimeStamp time = self->mPullTime;
    time.mSampleTime = self->mInputSampleTime;
    self->mInputSampleTime += frames;
    AudioBufferList* list = self->mInputBuffers[0].list(frames);
    if (self->pullInput(0, self->mPullFlags, time, frames, list) != noErr) return false;
    readInterleaved(self->mInputFormats[0], list, frames, interleaved, self->mOutputFormats[0].mChannelsPerFrame);
    return true;
}

OSStatus ConverterUnit::renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32,
                                     UInt32 frames, AudioBufferList* out) {
    const AudioStreamBasicDescription& in = mInputFormats[0];
    const AudioStreamBasicDescription& outFormat = mOutputFormats[0];
    const UInt32 channels = outFormat.mChannelsPerFrame;
    const float rate = speed();
    if (in.mSampleRate == outFormat.mSampleRate && rate == 1.0f) {
        mResampling = false;
        AudioBufferList* list = mInputBuffers[0].list(frames);
        const OSStatus status = pullInput(0, flags, time, frames, list);
        if (status != noErr) return status;
        readPlanar(in, list, frames, mPlanar.planes(), channels);
        writePlanar(mPlanar.planes(), channels, outFormat, out, frames);
        return noErr;
    }
    if (!mResampling) {
        mResampler.reset();
        mResampling = true;
        mInputSampleTime = time.mSampleTime;
    }
    mPullTime = time;
    mPullFlags = flags;
    const double ratio = outFormat.mSampleRate / (in.mSampleRate * double(rate > 0 ? rate : 1.0f));
    mResampler.read(ratio, mInterleaved.data(), frames);
    writeInterleaved(mInterleaved.data(), channels, outFormat, out, frames);
    return noErr;
}

}  // namespace AudioToolboxInternal
