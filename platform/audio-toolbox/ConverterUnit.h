#pragma once
// Internal: the format converter ('aufc'/'conv'/'appl'): sample rate (libsamplerate), channel
// count (a mono input feeds every output channel), interleaving and sample type. With equal
// rates it copies, so float audio passes bit-exact. The varispeed unit adds a playback rate; the
// time-pitch unit ('aufc'/'tmpt'/'appl') a rate that changes the duration (parameter 0: 2 plays
// twice as fast, giving half the frames). It keeps no pitch: it resamples, as varispeed does.

#include "audio-toolbox/AudioUnitBase.h"
#include "audio-toolbox/Resampler.h"

namespace AudioToolboxInternal {

class ConverterUnit : public AudioUnitBase {
public:
    static AudioUnitBase* create(Component* component);
    explicit ConverterUnit(Component* component);
    OSStatus reset() override;

protected:
    // The playback rate: 1 for the plain converter.
    virtual float speed() const { return 1.0f; }

    OSStatus onInitialize() override;
    void onUninitialize() override;
    OSStatus renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32 bus, UInt32 frames,
                          AudioBufferList* out) override;

private:
    static bool pullSlice(void* context, float* interleaved, UInt32 frames);

    Resampler mResampler;
    PlanarBuffer mPlanar;
    std::vector<float> mInterleaved;
    bool mResampling = false;
    AudioTimeStamp mPullTime{};
    Float64 mInputSampleTime = 0;
    AudioUnitRenderActionFlags* mPullFlags = nullptr;
};

class VarispeedUnit final : public ConverterUnit {
public:
    static AudioUnitBase* create(Component* component);
    explicit VarispeedUnit(Component* component);

protected:
    float speed() const override { return parameterValue(kVarispeedParam_PlaybackRate, kAudioUnitScope_Global, 0); }
};

class TimePitchUnit final : public ConverterUnit {
public:
    static AudioUnitBase* create(Component* component);
    explicit TimePitchUnit(Component* component);

protected:
    float speed() const override { return parameterValue(kTimePitchParam_Rate, kAudioUnitScope_Global, 0); }
};

}  // namespace AudioToolboxInternal
