// One input slot of a mix's graph and the device record it uses. A slot carries a device input
// (its own input unit captures into a CARingBuffer) or an application input (the capture layer
// delivers into an NVTSSimpleRingBuffer). The graph owns nine slots by value; a slot is free
// when mBus is -1.
// Threads: the thread that builds or changes the graph (the main thread), except where noted.
#pragma once

#include "audio-toolbox/AudioUnit.h"
#include "core-audio/AudioHardware.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CARingBuffer;
class NVTSAudioEngineGraph;
class NVTSAudioEngineGraphNode;
class NVTSFilterConfiguration;
class NVTSSimpleRingBuffer;

// Marks the device of an application input.
inline constexpr UInt32 kAppInputDeviceID = 9999;

struct AudioDevice {
    // Stores the id and direction and reads safety offset and buffer size in that direction.
    // '!dev' for id 0; the application id reads nothing. Failed reads are logged only.
    OSStatus init(AudioDeviceID deviceID, bool isInput);

    UInt32 mDeviceID = 0;
    bool mIsInput = false;
    UInt32 mSafetyOffset = 0;
    UInt32 mBufferSizeFrames = 0;
};

class NVTSAudioEngineGraphInput {
public:
    NVTSAudioEngineGraphInput();
    ~NVTSAudioEngineGraphInput();
    NVTSAudioEngineGraphInput(const NVTSAudioEngineGraphInput&) = delete;
    NVTSAudioEngineGraphInput& operator=(const NVTSAudioEngineGraphInput&) = delete;

    // Frees rings and buffers, unregisters callbacks and listeners and marks the slot free. The
    // input unit, nodes and configurations stay for the next filling.
    void cleanup();

    // The stream listener on the device's input streams (none for id 0 or an application input);
    // adding it again while it is on does nothing.
    OSStatus AddDeviceListener();
    OSStatus RemoveDeviceListener();

    // Logged property helpers; an empty label logs nothing on success.
    static OSStatus GetUnitStreamFormat(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element,
                                        AudioStreamBasicDescription& description, const std::string& label);
    static OSStatus SetUnitStreamFormat(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element,
                                        const AudioStreamBasicDescription& description);
    static OSStatus GetDeviceSampleRate(AudioDeviceID deviceID, Float64& sampleRate, const std::string& label);

    // Formats, input buffers and the device ring for this slot against the graph's output; for an
    // application input, its ring (the output's buffer size x 1000 frames, at most 960,000).
    OSStatus setupBuffers(const std::shared_ptr<NVTSAudioEngineGraphNode>& outputNode, const AudioDevice& outputDevice,
                          const std::string& outputID);
    // Applies a captured block's rate to the varispeed and converter (nothing when unchanged).
    OSStatus SetSampleRateForAudioUnits(Float64 sampleRate);
    // The converter delivers the mix's format (the output node's input), so that a source at
    // the mix's rate passes through it.
    void setConverterOutputToMix(const std::shared_ptr<NVTSAudioEngineGraphNode>& outputNode);

    // First match in vector order; empty when none.
    std::shared_ptr<NVTSFilterConfiguration> GetFilterConfigurationWithID(const std::string& filterID) const;
    std::shared_ptr<NVTSFilterConfiguration> GetFilterConfigurationWithPluginID(const std::string& pluginID) const;
    std::shared_ptr<NVTSFilterConfiguration> GetDefaultFilterConfigurationWithPluginID(const std::string& pluginID) const;
    std::shared_ptr<NVTSAudioEngineGraphNode> GetGraphNodeForFilterConfigID(const std::string& filterID) const;
    std::shared_ptr<NVTSAudioEngineGraphNode> GetGraphNodeForPluginID(const std::string& pluginID) const;

    // The slot's lines of the graph's diagram text. The second text is not used.
    std::string GetD2Description(const std::string& prefix, const std::string& unused, int bus,
                                 const std::string& outputName, const NVTSAudioEngineGraphNode& outputNode,
                                 float gain) const;

    std::string mInputID;
    AudioDevice mInputDevice;
    AudioUnit mInputUnit = nullptr;
    AudioBufferList* mInputBuffer = nullptr;
    UInt32 mInputBufferBytes = 0;  // room of each of mInputBuffer's buffers
    std::shared_ptr<NVTSAudioEngineGraphNode> mVarispeedNode;
    std::shared_ptr<NVTSAudioEngineGraphNode> mConverterNode;
    std::shared_ptr<NVTSAudioEngineGraphNode> mDenoiseNode;
    std::vector<std::shared_ptr<NVTSAudioEngineGraphNode>> mFilterNodes;
    CARingBuffer* mRingBuffer = nullptr;
    // The application ring is made at set-up, before the capture and render callbacks can reach
    // the slot, and deleted under the mutex at cleanup, after both are gone: the callbacks use it
    // without the lock.
    std::mutex mMutex;
    NVTSSimpleRingBuffer* mAppRingBuffer = nullptr;
    std::atomic<Float64> mAppSampleRate{0};  // rate of the first captured block (capture thread)
    bool mIsAppInput = false;
    std::atomic<Float64> mFirstInputTime{-1};  // written by the input IO thread, read by the render
    Float64 mFirstOutputTime = -1;
    Float64 mInToOutSampleOffset = 0;
    // The render thread's cycle bookkeeping (outputProc): the output cycle's host time, frames
    // read while a cycle's length is measured, the read position at the cycle's start, the lead
    // of the input's clock over it to keep, the window of lead errors (weighted by frames) and
    // the frames it spans, the rate correction and its integral part, how often the read
    // position jumped; a cycle change asks for a new anchor (mReanchor, a notice thread).
    UInt64 mCycleHostTime = 0;
    bool mInCycle = false;
    bool mMeasuring = false;
    bool mResumeMeasuring = false;  // the measure after a resume's immediate anchor
    bool mCalibrating = false;
    Float64 mAnchorFrames = 0;
    Float64 mCycleStartRead = 0;
    Float64 mTargetLead = 0;
    Float64 mExtraCushion = 0;  // an input cycle, once reading ran past the newest frame
    Float64 mAnchorInputCycle = 0;  // the input cycle the anchor read for, when longer than the output's
    Float64 mWindowError = 0;
    Float64 mWindowFrames = 0;
    UInt32 mWindowCycles = 0;
    Float64 mWindowMinCushion = 0;  // the least the ring held beyond a cycle's reading in the window
    Float64 mCycleStartNewest = 0;  // the newest captured frame as the cycle began
    Float64 mCalibratedCushion = 0; // the window's least cushion when the lead to keep was set
    Float64 mAnchorInput = 0;   // the input's clock and newest captured frame at the anchor
    Float64 mAnchorNewest = 0;
    bool mClockTrusted = false;
    Float64 mRateCorrection = 0;
    Float64 mRateIntegral = 0;
    std::atomic<bool> mReanchor{false};
    // The input IO thread's count of a capture cycle's frames (its slices share a host time);
    // the render thread reads the host time too.
    std::atomic<UInt64> mInputCycleHostTime{0};
    UInt32 mInputCycleAccumulated = 0;
    std::atomic<UInt32> mInputCycleFrames{0};
    std::atomic<UInt32> mInputCycles{0};  // capture cycles begun
    UInt32 mMeasuredInputCycles = 0;      // the capture cycle a new anchor waits for (render thread)
    UInt32 mAnchorWaitCycles = 0;
    UInt32 mInputCyclesSeen = 0;         // mInputCycles as the last output cycle began
    bool mCycleAfterInput = false;       // the output cycle under way began after an input cycle
    Float64 mFramesSinceInput = 0;       // read since the output cycle that followed the last input cycle
    bool mLateRead = false;              // a read past the newest frame, in mLateInputCycle, not yet judged
    UInt32 mLateInputCycle = 0;
    Float64 mReadEnd = -1;               // the output time the last read ended at
    std::atomic<UInt32> mReadJumps{0};
    bool mInputAway = false;  // the input's clock did not run at an output cycle since (render thread)
    // Back to before the first captured cycle: the next output cycles anchor the read anew.
    void resetReadState();
    Float64 mSampleRate = 0;
    bool mAppReadAligned = false;
    SInt32 mBufferErrorCount = 0;
    SInt32 mBus = -1;
    NVTSAudioEngineGraph* mOwner = nullptr;
    std::vector<std::shared_ptr<NVTSFilterConfiguration>> mFilterConfigurations;
    std::vector<std::shared_ptr<NVTSFilterConfiguration>> mDefaultFilterConfigurations;
    AudioStreamBasicDescription mStreamFormat{};
    bool mDeviceListenerAdded = false;
};

// The stream listener: a physical-format change on an input stream asks the owning graph for
// one rebuild. Called on a CoreAudio notification thread; clientData is the slot.
OSStatus streamListenerProc(AudioObjectID objectID, UInt32 addressCount, const AudioObjectPropertyAddress* addresses,
                            void* clientData);
