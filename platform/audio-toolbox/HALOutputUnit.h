#pragma once
// Internal: the hardware unit ('auou'/'ahal'/'appl'). Element 0 plays on the current device:
// its input scope is the client's format, its output scope the device's. Element 1 captures:
// its input scope is the device's format, its output scope the client's (at the device's rate).
// Started, it runs an IO proc on the device's IO thread: captured frames go to the input
// callback, which takes them with AudioUnitRender on element 1; then element 0 pulls its input
// (converted to the device's rate and channels) and plays it at kHALOutputParam_Volume.

#include "audio-toolbox/AudioUnitBase.h"
#include "audio-toolbox/Resampler.h"

#include <atomic>

namespace AudioToolboxInternal {

class HALOutputUnit final : public AudioUnitBase {
public:
    static AudioUnitBase* create(Component* component);
    explicit HALOutputUnit(Component* component);
    ~HALOutputUnit() override;

    OSStatus start() override;
    OSStatus stop() override;
    bool running() const override { return mRunning.load(); }
    void prepareForDisposal() override;

    // Run on the IO thread before each output cycle (the graph applies pending changes there).
    using CycleHook = void (*)(void* context);
    void setCycleHook(CycleHook hook, void* context);
    float cpuLoad() const { return mLoad.load(std::memory_order_relaxed); }

    // The IO proc's work; IO thread.
    OSStatus ioCycle(const AudioBufferList* input, const AudioTimeStamp* inputTime, AudioBufferList* output,
                     const AudioTimeStamp* outputTime);

protected:
    OSStatus onInitialize() override;
    void onUninitialize() override;
    OSStatus renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32 bus, UInt32 frames,
                          AudioBufferList* out) override;
    OSStatus getUnitProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                             UInt32* size, Boolean* writable) override;
    OSStatus setUnitProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                             UInt32 size) override;
    OSStatus validateFormat(AudioUnitScope scope, AudioUnitElement element,
                            const AudioStreamBasicDescription& format) override;

private:
    static bool pullSlice(void* context, float* interleaved, UInt32 frames);
    AudioObjectID effectiveDevice() const;
    void readDeviceFormats();
    OSStatus startGated();
    void stopGated();

    UInt32 mEnableInput = 0;
    UInt32 mEnableOutput = 1;
    AudioObjectID mDevice = 0;  // 0: the system default
    AudioObjectID mBoundDevice = 0;
    UInt32 mStartAtZero = 1;
    AURenderCallbackStruct mInputCallback{};
    std::atomic<bool> mRunning{false};
    int mSlot = -1;
    Float64 mZeroSampleTime = -1;

    Resampler mResampler;
    PlanarBuffer mPlanar;
    std::vector<float> mInterleaved;
    std::vector<float> mCapture;  // the cycle's input frames, interleaved
    UInt32 mCaptureFrames = 0;
    AudioTimeStamp mPullTime{};
    Float64 mPullSampleTime = 0;
    bool mResampling = false;

    CycleHook mHook = nullptr;
    void* mHookContext = nullptr;
    std::atomic<float> mLoad{0.0f};
};

}  // namespace AudioToolboxInternal
