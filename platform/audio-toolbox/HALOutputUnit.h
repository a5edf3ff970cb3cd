#pragma once
// Internal: the hardware unit ('auou'/'ahal'/'appl'). Element 0 plays on the current device:
// its input scope is the client's format, its output scope the device's. Element 1 captures:
// its input scope is the device's format, its output scope the client's (at the device's rate).
// Started, it runs an IO proc on the device's IO thread: captured frames go to the input
// callback, which takes them with AudioUnitRender on element 1; then element 0 pulls its input
// (converted to the device's rate and channels) and plays it at kHALOutputParam_Volume. A device
// cycle of up to kMaxDeviceFrames frames is handed on in slices of at most the unit's
// MaximumFramesPerSlice, both ways. The device side follows the device's nominal rate, also
// while running.

#include "audio-toolbox/AudioUnitBase.h"
#include "audio-toolbox/Resampler.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

namespace AudioToolboxInternal {

class HALOutputUnit final : public AudioUnitBase {
public:
    static constexpr UInt32 kMaxDeviceFrames = 8192;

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
    OSStatus ioCycle(const AudioTimeStamp* now, const AudioBufferList* input, const AudioTimeStamp* inputTime,
                     AudioBufferList* output, const AudioTimeStamp* outputTime);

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
    static OSStatus rateChanged(AudioObjectID device, UInt32, const AudioObjectPropertyAddress*, void* data);
    void listenToRate(AudioObjectID device);
    void applyPendingRate();
    void renderSliced(const AudioTimeStamp& cycleTime, UInt32 frames, AudioBufferList* output);
    AudioObjectID effectiveDevice() const;
    void readDeviceFormats();
    OSStatus startGated();
    void stopGated();

    UInt32 mEnableInput = 0;
    UInt32 mEnableOutput = 1;
    AudioObjectID mDevice = 0;  // 0: the system default
    AudioObjectID mBoundDevice = 0;  // written under mFormatsMutex, which the rate notice reads it under
    UInt32 mStartAtZero = 1;
    AURenderCallbackStruct mInputCallback{};
    std::atomic<bool> mRunning{false};
    int mSlot = -1;
    Float64 mZeroSampleTime = -1;

    Resampler mResampler;
    PlanarBuffer mPlanar;
    std::vector<float> mInterleaved;
    std::vector<float> mCapture;  // the cycle's input frames, interleaved
    UInt32 mCaptureFrames = 0;  // of the slice the input callback takes
    UInt32 mCaptureOffset = 0;  // where that slice starts in mCapture, in frames
    AudioObjectID mRateListened = 0;
    std::atomic<Float64> mPendingRate{0};  // a device rate the notice could not apply yet
    // Held by the rate notice while it applies a rate, by the move to another device and by
    // readers of the stream formats on other threads; the IO cycle only tries it.
    std::mutex mFormatsMutex;
    static constexpr UInt32 kMaxSliceBuffers = 32;
    std::array<std::byte, offsetof(AudioBufferList, mBuffers) + kMaxSliceBuffers * sizeof(AudioBuffer)> mSliceList{};
    AudioTimeStamp mPullTime{};
    Float64 mPullSampleTime = 0;
    bool mResampling = false;

    CycleHook mHook = nullptr;
    void* mHookContext = nullptr;
    std::atomic<float> mLoad{0.0f};
};

}  // namespace AudioToolboxInternal
