// The speech-enhancement effect "Vocara": a version-3 Audio Unit class registered for this
// process only ('aufx'/'Dnse'/'NORV'). It pulls its input, lets the speech-enhancement library
// remove the noise in place and passes the samples on. Parameters: "enhancementStrength"
// (address 0, 0 to 1, initially 0.985) and "bypass" (address 1).
// Threads: construction, buses, formats and render resources on the controlling thread (the
// graph's); the render block on the output device's IO thread; the parameters and the bypass
// and strength properties from any thread (plain atomic values, read by every render).
#pragma once

#include "audio-toolbox/AUAudioUnit.h"

#include <atomic>
#include <memory>

struct SpeechEnhancementModel;

// Registers the class under "Vocara", version 1, once per process; later calls return at once.
// Threads: any thread.
void registerDenoiseAudioUnit();
AudioComponentDescription DenoiseAudioUnitComponentDescription();

class NVTSDenoiseAudioUnit : public AUAudioUnit {
public:
    static constexpr AUParameterAddress kStrengthAddress = 0;
    static constexpr AUParameterAddress kBypassAddress = 1;

    NVTSDenoiseAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                         OSStatus* outError);
    ~NVTSDenoiseAudioUnit() override;

    AUAudioUnitBusArray* inputBusses() override { return mInputBusArray.get(); }
    AUAudioUnitBusArray* outputBusses() override { return mOutputBusArray.get(); }
    AUAudioUnitBus* outputBus() const { return mOutputBus.get(); }

    // Fails with kAudioUnitErr_FailedInitialization when the buses' channel counts differ;
    // otherwise sizes the input buffer and replaces the speech model.
    bool allocateRenderResources(OSStatus* outError) override;
    AUInternalRenderBlock internalRenderBlock() override;
    // Both buses: 44100, 48000 or 96000 Hz, stereo, non-interleaved 32-bit float.
    bool shouldChangeToFormat(const AVAudioFormat& format, AUAudioUnitBus* bus) override;

    bool bypass() const { return mBypass.load(std::memory_order_relaxed); }
    void setBypass(bool bypass) { mBypass.store(bypass, std::memory_order_relaxed); }
    float enhancementStrength() const { return mEnhancementStrength.load(std::memory_order_relaxed); }
    void setEnhancementStrength(float strength) { mEnhancementStrength.store(strength, std::memory_order_relaxed); }

private:
    // The input side the render block pulls into, made at allocation.
    struct InputBus {
        std::unique_ptr<AUAudioUnitBus> bus;
        AUAudioFrameCount maxFrames = 0;
        std::unique_ptr<AVAudioPCMBuffer> pcmBuffer;
        const AudioBufferList* originalAudioBufferList = nullptr;  // the PCM buffer's own
        std::unique_ptr<UInt8[]> mutableListStorage;
        AudioBufferList* mutableAudioBufferList = nullptr;  // same shape, handed to the pull
    };

    AUAudioUnitStatus render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, AUAudioFrameCount frames,
                             AudioBufferList* output, const AURenderPullInputBlock& pullInput);

    InputBus mInputBus;
    std::atomic<SpeechEnhancementModel*> mModel{nullptr};
    std::atomic<bool> mBypass{false};
    std::atomic<float> mEnhancementStrength{0.985f};
    std::unique_ptr<AUAudioUnitBus> mOutputBus;
    std::unique_ptr<AUAudioUnitBusArray> mInputBusArray;
    std::unique_ptr<AUAudioUnitBusArray> mOutputBusArray;
};
